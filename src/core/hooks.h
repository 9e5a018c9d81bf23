// The points at which the interpreter core hands over to the subsystems above it.
// The core calls these and knows nothing of what fills them; the runtime layer
// connects them once before the first run. An unset hook does nothing.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/commands.h"
#include "core/state.h"

union SDL_Event;

namespace zor::core {

// The working resolution and the global viewport (window pixels, y from the top).
struct ViewSizes {
    int work_w = 0, work_h = 0;
    int left = 0, top = 0, width = 0, height = 0;
};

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

    // Between subsystems; the runtime layer connects each to its provider.
    // The event pump (CLEAR, CHECK_EVENTS, the network's waits).
    void (*event_pump)() = nullptr;
    // The display's sizes that the mouse is mapped with.
    ViewSizes (*view_sizes)() = nullptr;
    // Network kit events that the pump hands on, in queue order, and the network's
    // step after the queue is empty.
    void (*network_event)(const SDL_Event& event) = nullptr;
    void (*network_pump_end)() = nullptr;
    // Whether button `mask` of Wii remote `remote` is pressed; unset means no remote
    // is connected.
    bool (*remote_button)(int remote, int mask) = nullptr;
    // The Wii remotes' shut-down (LEDs and rumble off, devices closed), which the error
    // routine and the end of the script run before the quit sequence.
    void (*remote_shutdown)() = nullptr;
    // SET_MOUSE_POINTER: the pointer image (texture, drawn size, tint) that RENDER draws
    // in place of the system pointer.
    void (*set_pointer_image)(unsigned texture, int width, int height,
                              const float tint[4]) = nullptr;
    // Whether loops run from their compiled form; the differential tests and the fuzz
    // target turn it off to run the same script by the text path alone.
    bool compiled_loops = true;
    // Whether procedure calls bind their arguments from what an earlier call of the same
    // tag read (see CallSite); turned off the same way for the comparisons.
    bool call_sites = true;
};

// The process's hooks. Filled by the runtime layer; read by the core.
Hooks& hooks();

}  // namespace zor::core
