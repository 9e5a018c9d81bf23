// runzor: hands the command line to the interpreter core and turns the end of the run
// into the process's exit status.
#include "core/startup.h"

int main(int argc, char** argv) { return zor::core::run_main(argc, argv); }
