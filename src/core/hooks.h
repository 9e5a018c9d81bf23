// The points at which the interpreter core hands over to the subsystems above it.
// The core calls these and knows nothing of what fills them; the runtime layer
// connects them once before the first run. An unset hook does nothing.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/commands.h"
#include "core/state.h"

namespace zor::core {

struct Hooks {
    // Command tables of the library, merged after the core's own, in this order,
    // and the merged lookup built from both (see connect_library).
    std::vector<const CommandTable*> library;
    std::unordered_map<std::string, Handler> commands;
    // Releases resource `number` of a resource kind (IMG, MESH, SOUND, ...).
    void (*release_resource[kKindCount])(int number) = {};
    // The quit sequence's library shut-down (audio, network, fonts, remotes, SDL),
    // run after its wait and before the run ends.
    void (*shutdown)() = nullptr;
    // Restores every subsystem's start-up state (start-up and the test harness).
    void (*reset_subsystems)() = nullptr;
};

// The process's hooks. Filled by the runtime layer; read by the core.
Hooks& hooks();

}  // namespace zor::core
