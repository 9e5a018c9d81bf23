// The core's start-up steps and the main loop; the runtime layer runs the whole
// process around them.
#pragma once

#include <string>
#include <vector>

namespace zor::core {

// Creates the data directory "zortemp" (warnings on standard error).
void create_data_directory();

// Steps run once the source is loaded: label prescan, tables emptied, random seed,
// outermost scope.
void prepare_run();

// Executes tags until the read position reaches the end of the source.
void main_loop();

}  // namespace zor::core
