// Rain: textured quads falling (or rising) through a volume in front of the pending
// object transform, turned about the vertical to face the camera (RAIN and its
// settings).
#pragma once

#include <array>

#include "core/commands.h"

namespace zor::render {

constexpr int kMaxRaindrops = 1000;

enum class RainDirection { None, Falling, Rising };

// The rain's state; member initializers are the start-up values.
struct Rain {
    int count = 100;  // as set; clamped to 0 ... kMaxRaindrops where it indexes
    double size[2] = {0.02, 0.15};
    double wind[2] = {0, 0};
    std::array<std::array<double, 3>, kMaxRaindrops> drops{};  // x, y, z in the volume
    RainDirection direction = RainDirection::None;
    double width = 0, depth = 0;  // of the last RAIN, unclamped
};

Rain& rain();

extern const core::CommandTable kRainCommands;

}  // namespace zor::render
