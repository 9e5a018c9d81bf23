// Picking: ENABLE_SELECTION and its mouse forms arm a selection; while it is armed every
// part of every shape is rendered once more in GL selection mode around the pick
// position, and the id of the hit whose farthest point is nearest is written to the
// result variable.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>

#include "core/errors.h"
#include "core/reader.h"
#include "core/vars.h"
#include "render/camera.h"
#include "render/colour.h"
#include "render/display.h"
#include "render/links.h"
#include "render/primitives.h"

namespace zor::render {

namespace {

ShapeState& st() {
    return shape_state();
}

// Binds the result variable of parameter 1 (read by result_value_params), keeping its
// value: an INT as it is, a FLOAT or MATRIX element truncated and stored back.
void bind_result() {
    const core::Reader& r = core::state().rd;
    const core::ResultDesc& d = r.results[1];
    if (d.kind == core::kFloat) {
        double& v = core::var(core::kFloat, d.index).fval;
        v = std::trunc(v);
    } else if (d.kind == core::kMatrix && d.element) {
        *d.element = std::trunc(*d.element);
    }
    st().result_kind = d.kind;
    st().result_index = d.index;
    st().result_element = -1;
    if (d.kind == core::kMatrix && d.element) {
        const core::MatrixElems& elems = core::var(core::kMatrix, d.index).elems;
        st().result_element = d.element - elems.begin();
    }
}

// Writes the id to the bound variable if it still exists.
void write_selection(double id) {
    ShapeState& s = st();
    if (s.result_kind == 0 || s.result_index < 0 ||
        s.result_index >= core::var_count(s.result_kind))
        return;
    core::ResultDesc d{s.result_kind, s.result_index, nullptr};
    if (s.result_kind == core::kMatrix) {
        core::MatrixElems& elems = core::var(core::kMatrix, s.result_index).elems;
        if (s.result_element < 0 || static_cast<size_t>(s.result_element) >= elems.size()) return;
        d.element = &elems[static_cast<size_t>(s.result_element)];
    }
    core::write_result(d, id);
}

void start_selection(int x, int y, bool condition) {
    ShapeState& s = st();
    bind_result();
    s.pick_x = x;
    s.pick_y = y;
    s.pick_condition = condition;
    s.best_depth = 1000.0;
    s.selection_armed = true;
}

int to_int(double v) {
    return static_cast<int>(core::trunc_to_long(v));
}

void cmd_enable_selection() {
    core::count_check(3);
    core::result_value_params(3, 1);
    const auto& p = core::state().rd.params;
    start_selection(to_int(p[2]), to_int(p[3]), true);
}

MouseState mouse() {
    return links().mouse ? links().mouse() : MouseState{};
}

// The mouse forms: button -1 picks always, 0 to 2 while that button is down, 3 while
// any is.
void selection_at_mouse(int button) {
    core::count_check(1);
    core::result_value_params(1, 1);
    MouseState m = mouse();
    bool condition = true;
    if (button >= 0 && button <= 2) condition = m.buttons[button];
    if (button == 3) condition = m.buttons[0] || m.buttons[1] || m.buttons[2];
    start_selection(m.x, m.y, condition);
}

void cmd_enable_selection_mouse() {
    selection_at_mouse(-1);
}
void cmd_enable_selection_mouse_b1() {
    selection_at_mouse(0);
}
void cmd_enable_selection_mouse_b2() {
    selection_at_mouse(1);
}
void cmd_enable_selection_mouse_b3() {
    selection_at_mouse(2);
}
void cmd_enable_selection_mouse_bany() {
    selection_at_mouse(3);
}

void cmd_set_selection_size() {
    core::count_check(2);
    core::value_params(2);
    const auto& p = core::state().rd.params;
    st().selection_w = static_cast<float>(p[1]);
    st().selection_h = static_cast<float>(p[2]);
}

void cmd_set_selection_id() {
    core::count_check(1);
    core::value_params(1);
    st().selection_id = to_int(core::state().rd.params[1]);
}

void cmd_disable_selection() {
    core::count_check(0);
    st().selection_armed = false;
    st().best_depth = 1000.0;
}

const core::CommandDef kDefs[] = {
    {"ENABLE_SELECTION", cmd_enable_selection},
    {"ENABLE_SELECTION_MOUSE", cmd_enable_selection_mouse},
    {"ENABLE_SELECTION_MOUSE_B1", cmd_enable_selection_mouse_b1},
    {"ENABLE_SELECTION_MOUSE_B2", cmd_enable_selection_mouse_b2},
    {"ENABLE_SELECTION_MOUSE_B3", cmd_enable_selection_mouse_b3},
    {"ENABLE_SELECTION_MOUSE_B$", cmd_enable_selection_mouse_bany},
    {"SET_SELECTION_SIZE", cmd_set_selection_size},
    {"SET_SELECTION_ID", cmd_set_selection_id},
    {"DISABLE_SELECTION", cmd_disable_selection},
};

}  // namespace

const core::CommandTable kPickingCommands = core::table_of(kDefs);

bool picking() {
    return st().selection_armed && st().pick_condition;
}

void pick_part(void (*draw)(const void* context), const void* context) {
    ShapeState& s = st();
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    // The projection the part is drawn with, narrowed to the pick region.
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glSelectBuffer(static_cast<GLsizei>(s.select_buffer.size()), s.select_buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    double ww = display().working_width, wh = display().working_height;
    double cx = vp[0] + s.pick_x * vp[2] / ww;
    double cy = vp[1] + vp[3] - s.pick_y * vp[3] / wh;
    double pw = s.selection_w * vp[2] / ww, ph = s.selection_h * vp[3] / wh;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (std::isfinite(cx) && std::isfinite(cy) && pw > 0.0 && ph > 0.0 && std::isfinite(pw) &&
        std::isfinite(ph))
        gluPickMatrix(cx, cy, pw, ph, vp);
    glMultMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadName(static_cast<GLuint>(s.selection_id));
    glDisable(GL_CULL_FACE);
    draw(context);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    GLint hits = glRenderMode(GL_RENDER);
    // An overflowing buffer reports -1: the records that fit are still there.
    GLuint* rec = s.select_buffer.data();
    GLuint* end = rec + s.select_buffer.size();
    for (GLint i = 0; i < (hits < 0 ? 512 : hits) && rec + 3 <= end; ++i) {
        GLuint names = rec[0];
        if (rec + 3 + names > end) break;
        double depth = rec[2] / 2147483647.0;
        if (names > 0 && depth <= s.best_depth) {
            s.best_depth = depth;
            // The name holds the selection id's bits.
            write_selection(static_cast<double>(static_cast<int32_t>(rec[3 + names - 1])));
        }
        rec += 3 + names;
    }
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_CULL_FACE);
}

}  // namespace zor::render
