// The rendering subsystem as the runtime layer sees it: its command tables in
// dispatch order, its start-up defaults and its part of the quit sequence.
#pragma once

#include <vector>

#include "core/commands.h"

namespace zor::render {

// Every command table of the subsystem.
std::vector<const core::CommandTable*> command_tables();

// Start-up step 7's rendering part: the engine defaults of every render table, the
// working-time origin and the pacing reset. Also the test harness's reset.
void reset();

// Quit sequence: the captured frame is written, the window is let go (SDL_Quit
// follows in the runtime).
void shutdown();

}  // namespace zor::render
