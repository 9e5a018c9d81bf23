// System and file commands, saved variables and text commands: their command tables,
// and the small run-time state of the system commands.
#pragma once

#include <cstddef>

#include "core/commands.h"

namespace zor::core {

// The longest text a command builds; a longer one is reported as an allocation failure
// ("Can't alocate memory for variable ...") instead of exhausting the host's memory.
constexpr size_t kMaxTextLength = size_t{1} << 30;

struct SystemState {
    double version = 1.2217;  // USE_ZOR_VERSION / GET_ZOR_VERSION
    int text_target = -1;     // the STRING slot the running text command fills, if any
};

SystemState& system_state();
// Restores the start-up values of SystemState.
void reset_system();

extern const CommandTable kSystemCommands;
extern const CommandTable kSavedVarCommands;
extern const CommandTable kTextCommands;

}  // namespace zor::core
