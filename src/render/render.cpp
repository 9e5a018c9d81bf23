// The rendering subsystem's state (one instance per process), its reset to the
// start-up values and its command tables in dispatch order.
#include "render/render.h"

#include "render/camera.h"
#include "render/colour.h"
#include "render/display.h"
#include "render/effects.h"
#include "render/hooks.h"
#include "render/images.h"
#include "render/lists.h"
#include "render/mesh.h"
#include "render/pacing.h"
#include "render/primitives.h"
#include "render/rain.h"
#include "render/state.h"
#include "render/text.h"
#include "render/zones.h"

namespace zor::render {

namespace {
// Namespace-scope storage, so the state exists for the whole run; other files reach it through the
// accessors below.
RenderState g_render;
}

// These accessors return references into g_render. reset() assigns to the members in place, so a
// reference to a member stays valid across it but then reads start-up values.
RenderState& rstate() { return g_render; }
Display& display() { return g_render.display; }
Colours& colour() { return g_render.colours; }
Camera& camera() { return g_render.camera; }
ObjectTransform& object() { return g_render.object; }
Zones& zones() { return g_render.zones; }
Lists& lists() { return g_render.lists; }
Effects& effects() { return g_render.effects; }
Rain& rain() { return g_render.rain; }

// Built on the first call and held outside RenderState, so the assignments in reset() do not touch
// it.
Hooks& hooks() {
    static Hooks h;
    return h;
}

std::vector<const core::CommandTable*> command_tables() {
    return {&kDisplayCommands, &kTimingCommands, &kCameraCommands, &kCalcCommands,
            &kColourCommands, &kZoneCommands, &kImageCommands, &kTextureCommands,
            &kShapeCommands, &kPickingCommands, &kMeshCommands, &kTextCommands, &kListCommands,
            &kEffectCommands, &kRainCommands};
}

void reset() {
    reset_display();
    reset_images();
    reset_meshes();
    reset_shapes();
    // The text state is a variable of text.cpp, not a member of g_render, so it needs its own
    // call.
    reset_text();
    g_render.colours = Colours{};
    g_render.camera = Camera{};
    g_render.object = ObjectTransform{};
    g_render.zones = Zones{};
    g_render.lists = Lists{};
    g_render.effects = Effects{};
    // Drops included: 1000 x 3 doubles go back to zero, count to 100 and direction to None.
    g_render.rain = Rain{};
    // Read once, so that the working-time origin and the pacing start from the same instant.
    uint32_t now = system_clock().now();
    // Must come before the origin is stored, which it would otherwise overwrite.
    g_render.clocks = Clocks{};
    g_render.clocks.working_origin = now;
    reset_pacing(g_render.pacing, now);
}

void shutdown() { shutdown_display(); }

}  // namespace zor::render
