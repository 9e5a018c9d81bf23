// The rendering subsystem's run-time state in one struct; member initializers are the
// start-up values and render::reset() restores them.
#pragma once

#include "render/camera.h"
#include "render/colour.h"
#include "render/display.h"
#include "render/effects.h"
#include "render/lists.h"
#include "render/pacing.h"
#include "render/rain.h"
#include "render/zones.h"

namespace zor::render {

struct RenderState {
    Display display;
    Pacing pacing;
    Clocks clocks;
    Colours colours;
    Camera camera;
    ObjectTransform object;
    Zones zones;
    Lists lists;
    Effects effects;
    Rain rain;
};

RenderState& rstate();

}  // namespace zor::render
