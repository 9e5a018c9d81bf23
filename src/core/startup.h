// Start-up, the main loop and the end of a run.
#pragma once

#include <string>
#include <vector>

namespace zor::core {

// The whole process: start-up, the main loop, the quit sequence. Returns the exit
// status.
int run_main(int argc, char** argv);

// Creates the data directory "zortemp" (warnings on standard error).
void create_data_directory();

// Steps run once the source is loaded: label prescan, tables emptied, random seed,
// outermost scope.
void prepare_run();

// Executes tags until the read position reaches the end of the source.
void main_loop();

}  // namespace zor::core
