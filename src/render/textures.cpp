// Drawing images and binding textures: the image quad and the DRAW_SCALED_IMG and
// ROTATE_SCALED_IMG families, SET_TEXTURE with its mirrored forms, repeat and roll
// through the texture matrix, the background image and the mouse pointer image.
#include <GL/gl.h>

#include <cmath>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/vars.h"
#include "render/camera.h"
#include "render/colour.h"
#include "render/display.h"
#include "render/images.h"
#include "render/links.h"
#include "render/lists.h"

namespace zor::render {

namespace {

// What an IMG-or-MOVIE parameter names.
struct Picture {
    int kind;    // core::kImg or core::kMovie
    int number;  // resource number
    int state;   // the variable's slot state: a movie is empty at 0
    std::string name;
};

Picture picture_param() {
    std::string name = core::param_text(core::kModeRaw);
    core::Found f = core::img_or_movie_lookup(name);
    const core::Slot& s = core::var(f.kind, f.index);
    return Picture{f.kind, s.resource, s.rstate, name};
}

bool movie_loaded(const Picture& p) {
    return p.state != 0;
}

// The texture of a loaded IMG; an empty slot is fatal.
GLuint img_texture(const Picture& p) {
    ImageSlot& slot = image_slot(p.number);
    if (slot.state != 1) core::fatal("Error: IMG variable %s is empty\n", p.name.c_str());
    return slot.texture;
}

// A movie's frame texture when it shows a frame, else 0.
GLuint usable_movie_frame(int number) {
    MovieFrame frame;
    if (!links().movie_frame || !links().movie_frame(number, frame)) return 0;
    if (!frame.shows_frame()) return 0;
    return static_cast<GLuint>(frame.texture);
}

double snap(double v) {
    return std::trunc(v);
}

// The textured rectangle of the image quad with the texture coordinates given: s from
// s0 at the left to s1 at the right, t from t_top to t_bottom.
void textured_quad(GLuint texture, double x, double y, double w, double h, double angle, int sh,
                   int sv, double s0, double s1, double t_top, double t_bottom);

// A movie's frame as the image quad draws a picture, limited to the part of the frame
// texture that holds the frame: s over [0, S], t over [0, -T] (the frame's rows sit at
// the top of the texture, reached through the repeat wrap). A mirrored sign takes the
// same region from its other end, so the texture matrix's negative scale mirrors it.
// Nothing is drawn before a frame was uploaded or in a status that shows none.
void frame_quad(int number, double x, double y, double w, double h, double angle, int sh, int sv) {
    MovieFrame f;
    if (!links().movie_frame || !links().movie_frame(number, f) || !f.shows_frame()) return;
    if (f.texture_width <= 0 || f.texture_height <= 0) return;
    const double S = static_cast<double>(f.frame_width) / f.texture_width;
    const double T = static_cast<double>(f.frame_height) / f.texture_height;
    textured_quad(static_cast<GLuint>(f.texture), x, y, w, h, angle, sh, sv, sh > 0 ? 0.0 : -S,
                  sh > 0 ? S : 0.0, sv > 0 ? 0.0 : T, sv > 0 ? -T : 0.0);
}

// The DRAW_SCALED_IMG and ROTATE_SCALED_IMG families.
void draw_picture(bool rotated, int sh, int sv) {
    core::count_check(rotated ? 6 : 5);
    Picture p = picture_param();
    core::value_params(rotated ? 5 : 4);
    const auto& n = core::state().rd.params;
    double angle = rotated ? n[5] : 0.0;
    if (p.kind == core::kImg) {
        GLuint texture = img_texture(p);
        if (!frame_drawn()) return;
        image_quad(texture, n[1], n[2], n[3], n[4], angle, sh, sv);
    } else {
        if (!movie_loaded(p)) core::fatal("Error: movie variable %s is empty\n", p.name.c_str());
        if (!frame_drawn()) return;
        frame_quad(p.number, n[1], n[2], n[3], n[4], angle, sh, sv);
    }
}

void cmd_draw_scaled_img() {
    draw_picture(false, 1, 1);
}
void cmd_draw_scaled_img_h_flip() {
    draw_picture(false, -1, 1);
}
void cmd_draw_scaled_img_v_flip() {
    draw_picture(false, 1, -1);
}
void cmd_draw_scaled_img_vh_flip() {
    draw_picture(false, -1, -1);
}
void cmd_rotate_scaled_img() {
    draw_picture(true, 1, 1);
}
void cmd_rotate_scaled_img_h_flip() {
    draw_picture(true, -1, 1);
}
void cmd_rotate_scaled_img_v_flip() {
    draw_picture(true, 1, -1);
}
void cmd_rotate_scaled_img_vh_flip() {
    draw_picture(true, -1, -1);
}

// SET_TEXTURE and its mirrored forms: mirror_h / mirror_v make that factor negative,
// plain SET_TEXTURE makes both positive, a mirrored form keeps the other axis.
void set_texture(bool plain, bool mirror_h, bool mirror_v) {
    core::count_check(1);
    Picture p = picture_param();
    GLuint texture = 0;
    if (p.kind == core::kImg) {
        texture = img_texture(p);
    } else {
        if (!movie_loaded(p)) core::fatal("Error: MOVIE variable %s is empty\n", p.name.c_str());
        texture = usable_movie_frame(p.number);
        if (!texture) return;
    }
    ImageState& st = image_state();
    if (recording_gl_list() || !glIsEnabled(GL_TEXTURE_2D)) glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    st.current_texture = texture;
    display().saved_texturing = true;
    float h = st.repeat[0], v = st.repeat[1];
    if (plain) {
        h = std::fabs(h);
        v = std::fabs(v);
    }
    if (mirror_h) h = -std::fabs(h);
    if (mirror_v) v = -std::fabs(v);
    texture_matrix(h, v, true);
}

void cmd_set_texture() {
    set_texture(true, false, false);
}
void cmd_set_texture_h_flip() {
    set_texture(false, true, false);
}
void cmd_set_texture_v_flip() {
    set_texture(false, false, true);
}
void cmd_set_texture_vh_flip() {
    set_texture(false, true, true);
}

void cmd_disable_texture() {
    core::count_check(0);
    if (recording_gl_list() || glIsEnabled(GL_TEXTURE_2D)) glDisable(GL_TEXTURE_2D);
    display().saved_texturing = false;
}

void cmd_set_texture_repeat() {
    core::count_check(2);
    core::value_params(2);
    const auto& n = core::state().rd.params;
    texture_matrix(static_cast<float>(std::fabs(n[1])), static_cast<float>(std::fabs(n[2])), true);
}

void cmd_set_texture_roll() {
    core::count_check(2);
    core::value_params(2);
    const auto& n = core::state().rd.params;
    // a = -frac(h), b = -frac(v), each keeping the sign of its value.
    double a = -n[1] - std::trunc(-n[1]);
    double b = -n[2] - std::trunc(-n[2]);
    if (!std::isfinite(a)) a = 0.0;
    if (!std::isfinite(b)) b = 0.0;
    ImageState& st = image_state();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(static_cast<float>(-a), static_cast<float>(b), 0.0f);
    glScalef(st.repeat[0], st.repeat[1], 1.0f);
    glMatrixMode(GL_MODELVIEW);
    st.roll[0] = static_cast<float>(a);
    st.roll[1] = static_cast<float>(b);
}

void set_background(int mirror) {
    core::count_check(1);
    Picture p = picture_param();
    GLuint texture = 0;
    if (p.kind == core::kImg) {
        texture = img_texture(p);
    } else {
        if (!movie_loaded(p)) core::fatal("Error: movie variable %s is empty\n", p.name.c_str());
        int t = links().movie_texture ? links().movie_texture(p.number) : 0;
        texture = t > 0 ? static_cast<GLuint>(t) : 0;
    }
    ImageState& st = image_state();
    st.background_texture = texture;
    st.background_mirror = mirror;
    st.background_on = true;
}

void cmd_set_background() {
    set_background(0);
}
void cmd_set_background_h_flip() {
    set_background(1);
}
void cmd_set_background_v_flip() {
    set_background(2);
}
void cmd_set_background_vh_flip() {
    set_background(3);
}

void cmd_disable_background() {
    core::count_check(0);
    image_state().background_on = false;
}

void cmd_set_mouse_pointer() {
    core::count_check(3);
    Picture p = picture_param();
    core::value_params(2);
    const auto& n = core::state().rd.params;
    GLuint texture = 0;
    if (p.kind == core::kImg) {
        texture = img_texture(p);
    } else {
        if (!movie_loaded(p)) core::fatal("Error: movie variable %s is empty\n", p.name.c_str());
        texture = usable_movie_frame(p.number);
        if (!texture) return;
    }
    const Colours& c = colour();
    const float tint[4] = {c.colour[0], c.colour[1], c.colour[2], c.opacity};
    if (auto set = core::hooks().set_pointer_image)
        set(texture, static_cast<int>(core::trunc_to_long(n[1])),
            static_cast<int>(core::trunc_to_long(n[2])), tint);
}

const core::CommandDef kDefs[] = {
    {"DRAW_SCALED_IMG", cmd_draw_scaled_img},
    {"DRAW_SCALED_IMG_H_FLIP", cmd_draw_scaled_img_h_flip},
    {"DRAW_SCALED_IMG_V_FLIP", cmd_draw_scaled_img_v_flip},
    {"DRAW_SCALED_IMG_VH_FLIP", cmd_draw_scaled_img_vh_flip},
    {"ROTATE_SCALED_IMG", cmd_rotate_scaled_img},
    {"ROTATE_SCALED_IMG_H_FLIP", cmd_rotate_scaled_img_h_flip},
    {"ROTATE_SCALED_IMG_V_FLIP", cmd_rotate_scaled_img_v_flip},
    {"ROTATE_SCALED_IMG_VH_FLIP", cmd_rotate_scaled_img_vh_flip},
    {"SET_TEXTURE", cmd_set_texture},
    {"SET_TEXTURE_H_FLIP", cmd_set_texture_h_flip},
    {"SET_TEXTURE_V_FLIP", cmd_set_texture_v_flip},
    {"SET_TEXTURE_VH_FLIP", cmd_set_texture_vh_flip},
    {"DISABLE_TEXTURE", cmd_disable_texture},
    {"SET_TEXTURE_REPEAT", cmd_set_texture_repeat},
    {"SET_TEXTURE_ROLL", cmd_set_texture_roll},
    {"SET_BACKGROUND", cmd_set_background},
    {"SET_BACKGROUND_H_FLIP", cmd_set_background_h_flip},
    {"SET_BACKGROUND_V_FLIP", cmd_set_background_v_flip},
    {"SET_BACKGROUND_VH_FLIP", cmd_set_background_vh_flip},
    {"DISABLE_BACKGROUND", cmd_disable_background},
    {"SET_MOUSE_POINTER", cmd_set_mouse_pointer},
};

}  // namespace

const core::CommandTable kTextureCommands = core::table_of(kDefs);

void image_quad(GLuint texture, double x, double y, double w, double h, double angle, int sh,
                int sv) {
    image_quad_part(texture, x, y, w, h, angle, sh, sv, 1.0, 1.0);
}

void image_quad_part(GLuint texture, double x, double y, double w, double h, double angle, int sh,
                     int sv, double s_max, double t_max) {
    textured_quad(texture, x, y, w, h, angle, sh, sv, 0.0, s_max, 0.0, -t_max);
}

namespace {

void textured_quad(GLuint texture, double x, double y, double w, double h, double angle, int sh,
                   int sv, double s0, double s1, double t_top, double t_bottom) {
    if (display().pixel_snapping) {
        x = snap(x);
        y = snap(y);
        w = snap(w);
        h = snap(h);
        angle = snap(angle);
    }
    enter_2d();
    const ImageState& st = image_state();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(st.roll[0], -st.roll[1], 0.0f);
    glScalef(std::fabs(st.repeat[0]) * static_cast<float>(sh),
             std::fabs(st.repeat[1]) * static_cast<float>(sv), 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPushMatrix();
    glTranslated(x + w / 2.0, display().working_height - y - h / 2.0, 0.0);
    glRotated(-angle, 0.0, 0.0, 1.0);
    glTranslated(-w / 2.0, h / 2.0, 0.0);
    glBegin(GL_QUADS);
    glTexCoord2d(s0, t_top);
    glVertex2d(0.0, 0.0);
    glTexCoord2d(s1, t_top);
    glVertex2d(w, 0.0);
    glTexCoord2d(s1, t_bottom);
    glVertex2d(w, -h);
    glTexCoord2d(s0, t_bottom);
    glVertex2d(0.0, -h);
    glEnd();
    glPopMatrix();
}

}  // namespace

bool background_image_on() {
    return image_state().background_on;
}

void draw_background_image(float r, float g, float b, float a) {
    const ImageState& st = image_state();
    float s0 = 0.0f, s1 = 1.0f, t0 = 0.0f, t1 = 1.0f;
    if (st.background_mirror & 1) std::swap(s0, s1);
    if (st.background_mirror & 2) std::swap(t0, t1);
    glColor4f(r, g, b, a);
    glBindTexture(GL_TEXTURE_2D, st.background_texture);
    auto w = static_cast<float>(display().window_width);
    auto h = static_cast<float>(display().window_height);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(s0, t1);
    glVertex2f(0.0f, h);
    glTexCoord2f(s1, t1);
    glVertex2f(w, h);
    glTexCoord2f(s1, t0);
    glVertex2f(w, 0.0f);
    glEnd();
}

void bind_current_texture() {
    glBindTexture(GL_TEXTURE_2D, image_state().current_texture);
}

void load_texture_matrix() {
    const ImageState& st = image_state();
    texture_matrix(st.repeat[0], st.repeat[1], false);
}

}  // namespace zor::render
