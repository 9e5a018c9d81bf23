// Current colour and opacity, materials, the eight lights, fog and the two-sided flag.
// Other code may read colour() (current colour, opacity, fog) and call
// apply_current_colour() and switch_fog_on(); only this file's code writes the state.
#pragma once

#include "core/commands.h"

namespace zor::render {

struct Colours {
    float colour[3] = {1, 1, 1};
    float opacity = 1;
    bool fog_enabled = false;
    float fog_colour[4] = {0.5f, 0.5f, 0.5f, 1};
    float fog_start = 10, fog_end = 30;
    float fog_density = 0.05f;
    bool two_sided = true;
};

Colours& colour();

// GL colour := (current colour, opacity).
void apply_current_colour();
// GL fog on, fog hint don't care.
void switch_fog_on();
// Clamps to [0, 1]; NaN gives 0.
float clamp01(double v);

extern const core::CommandTable kColourCommands;

}  // namespace zor::render
