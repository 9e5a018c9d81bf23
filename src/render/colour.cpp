// Current colour and opacity, the material, the eight lights and fog: each command
// clamps where the language says so, remembers what the frame code reads back, and
// hands the values to GL at once.
#include "render/colour.h"

#include <GL/gl.h>

#include <cmath>

#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"
#include "render/display.h"

namespace zor::render {

namespace {

// Handles the script commands for colour, material, lights and fog. A handler checks its parameter
// count, evaluates the parameters, reads them from index 1 of the shared reader's list, and calls
// GL only while the window is open. The current colour, the opacity and the fog switch, colour,
// range and density are also kept in colour(), so CLEAR and the change out of 2D mode can apply
// them again, while light settings are held by GL alone. The table at the end ties command names
// to handlers.
core::Reader& rd() { return core::state().rd; }
bool gl() { return display().window_open; }

// A light number: the parameter truncated; -1 when outside 0 to 7.
int light_number(double v) {
    long n = core::trunc_to_long(v);
    // 7.9 truncates to 7 and is accepted, while 8 gives -1. Callers skip their GL call on -1, so
    // GL_LIGHT0 + n stays within the eight lights GL guarantees.
    return n >= 0 && n <= 7 ? static_cast<int>(n) : -1;
}

// A value for GL as a float, saturating at the float range (NaN passes as NaN).
float f(double v) {
    // 3.4e38 is just under the largest float, so the cast below is never given a number outside
    // float's range, which C++ leaves undefined.
    if (v > 3.4e38) return 3.4e38f;
    if (v < -3.4e38) return -3.4e38f;
    return static_cast<float>(v);
}

void cmd_enable_light() {
    core::count_check(1);
    core::value_params(1);
    int n = light_number(rd().params[1]);
    if (n >= 0 && gl()) glEnable(GL_LIGHT0 + n);
}

void cmd_disable_light() {
    core::count_check(1);
    core::value_params(1);
    int n = light_number(rd().params[1]);
    if (n >= 0 && gl()) glDisable(GL_LIGHT0 + n);
}

void cmd_enable_lighting() {
    core::count_check(0);
    if (gl()) glEnable(GL_LIGHTING);
}

void cmd_disable_lighting() {
    core::count_check(0);
    if (gl()) glDisable(GL_LIGHTING);
}

void light_colour(GLenum what) {
    core::count_check(4);
    core::value_params(4);
    const auto& p = rd().params;
    int n = light_number(p[1]);
    // Light colours are limited only to the float range, not to [0, 1], so a script can make a
    // light stronger than 1.
    GLfloat c[] = {f(p[2]), f(p[3]), f(p[4]), 1};
    if (n >= 0 && gl()) glLightfv(GL_LIGHT0 + n, what, c);
}

void cmd_set_light_color() { light_colour(GL_DIFFUSE); }
void cmd_set_light_specular() { light_colour(GL_SPECULAR); }

void cmd_pointlight() {
    core::count_check(4);
    core::value_params(4);
    const auto& p = rd().params;
    int n = light_number(p[1]);
    // GL transforms a light position by the model-view matrix current at the call, so the result
    // depends on the camera or object transform loaded before this command.
    if (n < 0 || !gl() || !frame_drawn()) return;
    GLfloat position[] = {f(p[2]), f(p[3]), f(p[4]), 0};
    glLightf(GL_LIGHT0 + n, GL_SPOT_CUTOFF, 180);
    glLightfv(GL_LIGHT0 + n, GL_POSITION, position);
}

void cmd_set_color() {
    core::count_check(3);
    core::value_params(3);
    Colours& c = colour();
    // Stored before the window check, so a colour chosen before SET_DISPLAY is kept and reaches GL
    // with the next drawn CLEAR.
    for (int i = 0; i < 3; ++i) c.colour[i] = clamp01(rd().params[i + 1]);
    if (!gl()) return;
    apply_current_colour();
    // With lighting on, GL takes a vertex's alpha from the diffuse material rather than from
    // glColor, so the opacity has to go into both.
    GLfloat diffuse[] = {c.colour[0], c.colour[1], c.colour[2], c.opacity};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
}

void cmd_set_opacity() {
    core::count_check(1);
    core::value_params(1);
    Colours& c = colour();
    c.opacity = clamp01(rd().params[1]);
    if (!gl()) return;
    // GL takes the diffuse material as four components at once, so the stored colour is sent again
    // with the new alpha.
    GLfloat diffuse[] = {c.colour[0], c.colour[1], c.colour[2], c.opacity};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    apply_current_colour();
}

void cmd_set_specular() {
    core::count_check(3);
    core::value_params(3);
    const auto& p = rd().params;
    GLfloat c[] = {f(p[1]), f(p[2]), f(p[3]), 1};
    if (gl()) glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
}

void cmd_set_shininess() {
    core::count_check(1);
    core::value_params(1);
    if (gl()) glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, f(rd().params[1]));
}

void cmd_set_ambient_light() {
    core::count_check(3);
    core::value_params(3);
    const auto& p = rd().params;
    GLfloat c[] = {clamp01(p[1]), clamp01(p[2]), clamp01(p[3]), 1};
    // Emission is added to a lit surface whichever lights are on, so this acts as a base
    // brightness.
    if (gl()) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
}

void cmd_enable_two_sides() {
    core::count_check(0);
    // Only the flag changes here; no GL culling state is touched.
    colour().two_sided = true;
}

void cmd_disable_two_sides() {
    core::count_check(0);
    colour().two_sided = false;
}

void cmd_enable_fog() {
    core::count_check(0);
    colour().fog_enabled = true;
    if (gl()) switch_fog_on();
}

void cmd_disable_fog() {
    core::count_check(0);
    colour().fog_enabled = false;
    if (gl()) glDisable(GL_FOG);
}

// Makes GL calls without a check of its own, so callers test gl() first.
void give_fog_range() {
    glFogf(GL_FOG_START, colour().fog_start);
    glFogf(GL_FOG_END, colour().fog_end);
}

void cmd_set_fog_type() {
    core::count_check(1);
    core::keyword_param();
    GLint mode;
    if (core::keyword_is("EXP"))
        mode = GL_EXP;
    else if (core::keyword_is("EXP2"))
        mode = GL_EXP2;
    else if (core::keyword_is("LINEAR"))
        mode = GL_LINEAR;
    else
        core::fatal("Error: Invalid fog type. The type can be: EXP, EXP2 or LINEAR.\n");
    if (!gl()) return;
    glFogi(GL_FOG_MODE, mode);
    // Start and end count only in linear mode, so the stored range is handed over with it,
    // including one set before the window opened.
    if (mode == GL_LINEAR) give_fog_range();
}

void cmd_set_fog_color() {
    core::count_check(3);
    core::value_params(3);
    Colours& c = colour();
    for (int i = 0; i < 3; ++i) c.fog_colour[i] = clamp01(rd().params[i + 1]);
    c.fog_colour[3] = 1;
    if (gl()) glFogfv(GL_FOG_COLOR, c.fog_colour);
}

void cmd_set_fog_fromto() {
    core::count_check(2);
    core::value_params(2);
    Colours& c = colour();
    c.fog_start = f(rd().params[1]);
    c.fog_end = f(rd().params[2]);
    if (!gl()) return;
    // A range has no effect in the exponential modes, so giving one also selects linear fog.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    give_fog_range();
}

void cmd_set_fog_density() {
    core::count_check(1);
    core::value_params(1);
    colour().fog_density = f(rd().params[1]);
    // Unlike the range command, this leaves the fog mode alone; the density shows only under EXP
    // or EXP2.
    if (gl()) glFogf(GL_FOG_DENSITY, colour().fog_density);
}

const core::CommandDef kDefs[] = {
    {"ENABLE_LIGHT", cmd_enable_light},
    {"DISABLE_LIGHT", cmd_disable_light},
    {"ENABLE_LIGHTING", cmd_enable_lighting},
    {"DISABLE_LIGHTING", cmd_disable_lighting},
    {"SET_LIGHT_COLOR", cmd_set_light_color},
    {"SET_LIGHT_SPECULAR", cmd_set_light_specular},
    {"POINTLIGHT", cmd_pointlight},
    {"SET_COLOR", cmd_set_color},
    {"SET_OPACITY", cmd_set_opacity},
    {"SET_SPECULAR", cmd_set_specular},
    {"SET_SHININESS", cmd_set_shininess},
    {"SET_AMBIENT_LIGHT", cmd_set_ambient_light},
    {"ENABLE_TWO_SIDES", cmd_enable_two_sides},
    {"DISABLE_TWO_SIDES", cmd_disable_two_sides},
    {"ENABLE_FOG", cmd_enable_fog},
    {"DISABLE_FOG", cmd_disable_fog},
    {"SET_FOG_TYPE", cmd_set_fog_type},
    {"SET_FOG_COLOR", cmd_set_fog_color},
    {"SET_FOG_FROMTO", cmd_set_fog_fromto},
    {"SET_FOG_DENSITY", cmd_set_fog_density},
};

}  // namespace

const core::CommandTable kColourCommands = core::table_of(kDefs);

float clamp01(double v) {
    // Written as a negation because comparisons with NaN are false: a test for v <= 0 would let
    // NaN through to GL.
    if (!(v > 0)) return 0;  // below 0, or NaN
    if (v > 1) return 1;
    return static_cast<float>(v);
}

// Needs an open window, since it calls GL unconditionally. It affects unlit drawing; lit drawing
// uses the material set by the colour commands.
void apply_current_colour() {
    const Colours& c = colour();
    glColor4f(c.colour[0], c.colour[1], c.colour[2], c.opacity);
}

void switch_fog_on() {
    glEnable(GL_FOG);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
}

}  // namespace zor::render
