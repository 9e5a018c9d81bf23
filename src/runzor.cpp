// runzor: hands the command line to the runtime and turns the end of the run into the
// process's exit status.
#include "runtime/runtime.h"

int main(int argc, char** argv) { return zor::runtime::run_main(argc, argv); }
