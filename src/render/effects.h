// The screen effects: the finished picture copied into the screen-copy texture and
// drawn back over itself several times, enlarged (APPLY_LIGHT_GLOW) or shifted, zoomed
// and turned (APPLY_FAKE_MOTION_BLUR, SET_FAKE_MOTION_BLUR_CENTER).
#pragma once

#include "core/commands.h"

namespace zor::render {

// Layers and copies beyond this many are not drawn: the 256th copy adds at most
// 1/257 of the picture, below one level of a channel, and an unbounded count would
// draw for hours.
constexpr int kMaxEffectCopies = 256;

// The effects' state; member initializers are the start-up values.
struct Effects {
    // Centre of the motion blur's zoom and turn, working-resolution coordinates; set to
    // the centre of the working resolution when the window opens.
    float blur_centre[2] = {0, 0};
    // Size of the screen-copy texture: the display makes it 1024 x 1024, and the first
    // copy of a larger viewport makes it the next power of two that covers it.
    int copy_width = 0, copy_height = 0;
};

Effects& effects();

// When the window opens: the motion-blur centre at the centre of the working area.
void effects_display_opened();

extern const core::CommandTable kEffectCommands;

}  // namespace zor::render
