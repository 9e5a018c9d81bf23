/*
 * Draws simple shapes for the tests through immediate-mode OpenGL, driven by script commands.
 * install_drawing_commands connects the runtime and then adds the handlers to its command table.
 * Each handler checks its parameter count first, and the shapes call value_params before reading
 * numbers through param. They draw only while the frame-drawn flag is on, which TEST_SKIP_FRAME
 * turns off.
 */
#include "draw_support.h"

#include <GL/gl.h>

#include <cmath>

#include "core/hooks.h"
#include "core/reader.h"
#include "core/state.h"
#include "render/camera.h"
#include "render/display.h"
#include "render/state.h"
#include "runtime/runtime.h"

namespace zor::test {

namespace {

double param(int i) {
    return core::state().rd.params[i];
}

void cmd_test_rect() {
    core::count_check(4);
    core::value_params(4);
    if (!render::frame_drawn()) return;
    render::enter_2d();
    double x = param(1), y = param(2), w = param(3), h = param(4);
    if (render::display().pixel_snapping) {
        x = std::trunc(x);
        y = std::trunc(y);
        w = std::trunc(w);
        h = std::trunc(h);
    }
    // OpenGL's y grows upward here, so the top-left origin is flipped: height 60 and y 5 give a
    // top edge at 55.
    double top = render::display().working_height - y;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glVertex2d(x, top);
    glVertex2d(x, top - h);
    glVertex2d(x + w, top - h);
    glVertex2d(x + w, top);
    glEnd();
}

void cmd_test_quad() {
    core::count_check(1);
    core::value_params(1);
    double s = param(1) / 2;
    if (render::frame_drawn()) {
        glPushMatrix();
        render::apply_object_transform();
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        glNormal3d(0, 0, 1);
        glVertex3d(-s, -s, 0);
        glVertex3d(s, -s, 0);
        glVertex3d(s, s, 0);
        glVertex3d(-s, s, 0);
        glEnd();
        glPopMatrix();
    }
    // This stays outside the frame check, so a skipped frame also uses up the pending transform
    // and it cannot leak into the next object.
    render::reset_object_transform();
}

// Makes the next frame a skipped one, as frame pacing would.
void cmd_test_skip_frame() {
    core::count_check(0);
    render::rstate().pacing.frame_drawn = false;
}

}  // namespace

void install_drawing_commands() {
    runtime::connect();
    auto& commands = core::hooks().commands;
    commands.emplace("TEST_RECT", cmd_test_rect);
    commands.emplace("TEST_QUAD", cmd_test_quad);
    commands.emplace("TEST_SKIP_FRAME", cmd_test_skip_frame);
}

}  // namespace zor::test
