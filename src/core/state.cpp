// The single instance of the interpreter core's state.
#include "core/state.h"

#include "core/hooks.h"
#include "core/system.h"

namespace zor::core {

State g_state;

void reset() {
    g_state = State{};
    reset_system();
    if (auto reset_subsystems = hooks().reset_subsystems) reset_subsystems();
}

}  // namespace zor::core
