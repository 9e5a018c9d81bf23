// The single instance of the hooks between the core and the subsystems.
#include "core/hooks.h"

namespace zor::core {

Hooks& hooks() {
    // Made on first use, so a connection made during static initialisation (the test
    // harness) is never overwritten by a later constructor.
    static Hooks h;
    return h;
}

}  // namespace zor::core
