// The glow and the motion blur: the global viewport is copied into the screen-copy
// texture and the copy is drawn back as textured quads in the 2D drawing mode. Both
// act only on drawn frames.
#include "render/effects.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/reader.h"
#include "core/state.h"
#include "render/colour.h"
#include "render/display.h"
#include "render/images.h"
#include "render/lists.h"
#include "render/state.h"

namespace zor::render {

namespace {

const auto& params() {
    return core::state().rd.params;
}

// A count parameter truncated, NaN as 0, within 0 ... kMaxEffectCopies (clamped as a
// long, so that no negative count wraps round to a positive int).
int copies_of(double v) {
    long n = core::trunc_to_long(v);
    return static_cast<int>(std::clamp<long>(n, 0, kMaxEffectCopies));
}

int power_of_two_at_least(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

// What the copy covers in the screen-copy texture: the viewport's share of it.
struct Copy {
    float s = 0, t = 0;
};

// Copies the global viewport into the screen-copy texture, first growing the texture
// to the next power of two when the viewport is larger than it (within the GL's largest
// texture; a viewport larger than that is copied in part).
Copy copy_screen() {
    const Display& d = display();
    Effects& e = effects();
    if (e.copy_width == 0) e.copy_width = e.copy_height = kScreenCopySize;
    const Viewport& v = d.viewport;
    int vw = std::max(v.width, 0), vh = std::max(v.height, 0);
    glBindTexture(GL_TEXTURE_2D, d.screen_copy);
    if (vw > e.copy_width || vh > e.copy_height) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
        int w = std::min(power_of_two_at_least(std::max(vw, e.copy_width)), int(most));
        int h = std::min(power_of_two_at_least(std::max(vh, e.copy_height)), int(most));
        if (w > e.copy_width || h > e.copy_height) {
            // Grown outside any list being recorded, so that the copy below (recorded
            // or not) and any copy made directly later find the texture at its new size.
            const GLuint texture = d.screen_copy;
            outside_list(texture, [texture, w, h] {
                glBindTexture(GL_TEXTURE_2D, texture);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            });
            e.copy_width = w;
            e.copy_height = h;
        }
    }
    int cw = std::min(vw, e.copy_width), ch = std::min(vh, e.copy_height);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, v.x, d.window_height - v.y - v.height, cw, ch);
    return Copy{static_cast<float>(cw) / e.copy_width, static_cast<float>(ch) / e.copy_height};
}

// One copy in working-resolution coordinates (top-left origin): top-left (x, y), size
// (w, h), turned clockwise on the screen by angle degrees about the pivot
// (x + w * px / W, y + h * py / H).
void draw_copy(const Copy& c, double x, double y, double w, double h, double px, double py,
               double angle, float alpha) {
    const Display& d = display();
    double W = d.working_width, H = d.working_height;
    double pivot_x = x + w * px / W, pivot_y = H - (y + h * py / H);
    glColor4f(1, 1, 1, alpha);
    glPushMatrix();
    if (angle != 0) {
        glTranslated(pivot_x, pivot_y, 0);
        glRotated(-angle, 0, 0, 1);  // GL turns anticlockwise with y up
        glTranslated(-pivot_x, -pivot_y, 0);
    }
    double top = H - y, bottom = H - y - h;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(x, bottom);
    glTexCoord2f(c.s, 0);
    glVertex2d(x + w, bottom);
    glTexCoord2f(c.s, c.t);
    glVertex2d(x + w, top);
    glTexCoord2f(0, c.t);
    glVertex2d(x, top);
    glEnd();
    glPopMatrix();
}

// The common frame of both effects: the copy, the 2D drawing mode, texturing with the
// screen copy, draw(copy), then the state as it was.
template <typename Draw>
void screen_effect(Draw&& draw) {
    Copy c = copy_screen();
    Display& d = display();
    bool entered = !d.mode_2d;
    enter_2d();
    bool texturing = glIsEnabled(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, d.screen_copy);
    draw(c);
    if (!texturing) glDisable(GL_TEXTURE_2D);
    bind_current_texture();
    apply_current_colour();
    if (entered) leave_2d();
}

bool drawn() {
    return frame_drawn() && display().window_open;
}

void cmd_apply_light_glow() {
    core::count_check(2);
    core::value_params(2);
    int n = copies_of(params()[1]);
    double g = params()[2];
    if (n < 1 || !drawn()) return;
    screen_effect([&](const Copy& c) {
        // A spread that is not finite would place every layer nowhere: none is drawn.
        if (!std::isfinite(g)) return;
        const Display& d = display();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        for (int k = 1; k < n; ++k) {
            double s = k * g / n;
            draw_copy(c, -s / 2, -s / 2, d.working_width + s, d.working_height + s, 0, 0, 0,
                      0.25f / k);
        }
        apply_blend_mode();
    });
}

void cmd_apply_fake_motion_blur() {
    core::count_check(5);
    core::value_params(5);
    int n = copies_of(params()[1]);
    double a = params()[2], b = params()[3], zoom = params()[4], t = params()[5];
    if (n < 1 || !drawn()) return;
    screen_effect([&](const Copy& c) {
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(zoom) || !std::isfinite(t))
            return;
        const Display& d = display();
        double W = d.working_width, H = d.working_height;
        double cx = effects().blur_centre[0], cy = effects().blur_centre[1];
        for (int k = 1; k < n; ++k) {
            double f = static_cast<double>(k) / n;
            draw_copy(c, f * (a - zoom * cx / W), f * (b - zoom * cy / H), W + zoom * f,
                      H + zoom * f, cx, cy, t * f, 1.0f / (k + 1));
        }
    });
}

void cmd_set_fake_motion_blur_center() {
    core::count_check(2);
    core::value_params(2);
    if (!frame_drawn()) return;
    effects().blur_centre[0] = static_cast<float>(params()[1]);
    effects().blur_centre[1] = static_cast<float>(params()[2]);
}

const core::CommandDef kDefs[] = {
    {"APPLY_LIGHT_GLOW", cmd_apply_light_glow},
    {"APPLY_FAKE_MOTION_BLUR", cmd_apply_fake_motion_blur},
    {"SET_FAKE_MOTION_BLUR_CENTER", cmd_set_fake_motion_blur_center},
};

}  // namespace

void effects_display_opened() {
    const Display& d = display();
    effects().blur_centre[0] = d.working_width / 2.0f;
    effects().blur_centre[1] = d.working_height / 2.0f;
}

const core::CommandTable kEffectCommands = core::table_of(kDefs);

}  // namespace zor::render
