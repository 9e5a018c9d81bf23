// The single instance of the interpreter core's state.
#include "core/state.h"

#include "core/system.h"

namespace zor::core {

State g_state;

void reset() {
    g_state = State{};
    reset_system();
}

}  // namespace zor::core
