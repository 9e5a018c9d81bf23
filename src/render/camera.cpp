// The camera (angles or a target, moves along its own axes, limits, the mouse camera),
// the pending object transform that the next shape takes, the direct GL matrix
// commands and the CALC_ geometry commands.
#include "render/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"
#include "render/display.h"
#include "render/hooks.h"
#include "render/zones.h"

namespace zor::render {

namespace {

// Command handlers check their parameter count, have any parameters read, and then take them by
// number, from 1, through p(). Most camera and object commands only store into the shared camera()
// and object() records; GL sees those values later, when camera_setup or apply_object_transform
// runs. The GL_ commands instead change the current matrix at once if a window is open, and the
// CALC_ commands work from their parameters alone. Relative moves of camera and object share
// move_unblocked, where locks and lock zones hold back each axis separately.
constexpr int kMaxPushDepth = 14;

core::Reader& rd() { return core::state().rd; }
// Meaningful only after value_params or result_value_params has run for the current command, which
// is why handlers call one of them first.
double p(int i) { return rd().params[i]; }
// Matrix commands need an open window for their GL calls; without one they still check and read
// their parameters.
bool gl() { return display().window_open; }

Vec3 params3(int first) { return {p(first), p(first + 1), p(first + 2)}; }

void write3(Vec3 v) {
    core::result_write(1, v.x);
    core::result_write(2, v.y);
    core::result_write(3, v.z);
}

Vec3 add_scaled(Vec3 a, double d, Vec3 b) { return {a.x + d * b.x, a.y + d * b.y, a.z + d * b.z}; }

// ---- camera ----

void cmd_set_camera_position() {
    core::count_check(3);
    core::value_params(3);
    camera().position = params3(1);
}

// Stores the angles as given; the limits are applied by rotate_camera, not here. Also ends look-at
// mode, as otherwise the angles would have no effect on the view.
void cmd_set_camera_angle() {
    core::count_check(3);
    core::value_params(3);
    Camera& c = camera();
    c.look_at_mode = false;
    c.pitch = p(1);
    c.yaw = p(2);
    c.roll = p(3);
}

// Shared by ROTATE_CAMERA and the mouse camera. The sum is clamped and the excess forgotten: pitch
// 80 plus 20 with an upper limit of 90 gives 90, and a later -5 gives 85.
void rotate_camera(Camera& c, double pitch, double yaw, double roll) {
    c.look_at_mode = false;
    c.pitch += pitch;
    c.yaw += yaw;
    c.roll += roll;
    apply_angle_limits(c);
}

void cmd_rotate_camera() {
    core::count_check(3);
    core::value_params(3);
    rotate_camera(camera(), p(1), p(2), p(3));
}

// The angles are kept while the target is in force, and count again once another command clears
// look_at_mode.
void cmd_camera_look_at() {
    core::count_check(3);
    core::value_params(3);
    camera().look_at_mode = true;
    camera().target = params3(1);
}

// Parameters 4 to 6 are the steps sideways, up and forward; the position reached, after locks and
// zones, goes back in 1 to 3.
void cmd_adjust_camera() {
    core::count_check(6);
    core::result_value_params(6, 3);
    Camera& c = camera();
    adjust_camera(c, p(4), p(5), p(6));
    write3(c.position);
}

// The vertical field of view in degrees, as gluPerspective takes it; used the next time
// perspective() runs.
void cmd_set_camera_lens() {
    core::count_check(1);
    core::value_params(1);
    camera().lens = p(1);
}

// Handed to gluPerspective as given, which needs both distances to be positive.
void cmd_set_camera_fromto() {
    core::count_check(2);
    core::value_params(2);
    camera().near_plane = p(1);
    camera().far_plane = p(2);
}

// The upper limit comes first. A pitch already outside the range stays there until the next
// rotate_camera.
void cmd_set_camera_limit_ud() {
    core::count_check(2);
    core::value_params(2);
    Camera& c = camera();
    c.pitch_limit = true;
    c.pitch_upper = p(1);
    c.pitch_lower = p(2);
}

void cmd_set_camera_limit_lr() {
    core::count_check(2);
    core::value_params(2);
    Camera& c = camera();
    c.yaw_limit = true;
    c.yaw_upper = p(1);
    c.yaw_lower = p(2);
}

void cmd_disable_camera_limit_ud() {
    core::count_check(0);
    camera().pitch_limit = false;
}

void cmd_disable_camera_limit_lr() {
    core::count_check(0);
    camera().yaw_limit = false;
}

// The flag and its value are template arguments, so each instantiation is a plain function without
// arguments, as the command table needs.
template <bool Camera::*Lock, bool On>
void cmd_camera_lock() {
    core::count_check(0);
    camera().*Lock = On;
}

template <bool ObjectTransform::*Lock, bool On>
void cmd_object_lock() {
    core::count_check(0);
    object().*Lock = On;
}

// Whole-number halves: a width of 641 gives 320. Either hook may be unset and is then skipped.
void recentre_mouse() {
    const Display& d = display();
    if (auto hide = hooks().hide_mouse) hide();
    if (auto move = hooks().set_mouse_position) move(d.working_width / 2, d.working_height / 2);
}

void cmd_enable_mouse_camera() {
    core::count_check(0);
    Camera& c = camera();
    // Enabling it twice must not recentre again, which would throw away mouse movement not yet
    // read by camera_setup.
    if (c.mouse_camera) return;
    recentre_mouse();
    c.mouse_camera = true;
}

void cmd_disable_mouse_camera() {
    core::count_check(0);
    camera().mouse_camera = false;
    if (auto show = hooks().show_mouse) show();
}

void cmd_set_mouse_camera_rotation_speed() {
    core::count_check(1);
    core::value_params(1);
    // Hundredths of a degree per pixel: 50 is stored as 0.5, so 10 pixels add 5 degrees to the
    // turning rate.
    camera().mouse_speed = p(1) * 0.01;
}

void cmd_set_mouse_camera_rotation_inertia() {
    core::count_check(1);
    core::value_params(1);
    // The factor left of the turning rate after each camera_setup: 0 stops the turn at once, 0.5
    // halves it, 1 keeps it going.
    camera().mouse_inertia = p(1);
}

void cmd_activate_camera() {
    core::count_check(0);
    require_display();
    camera_setup();
}

// Rebuilds the projection and leaves the modelview matrix selected and reset. camera_setup relies
// on that: its rotations and translation must start from identity.
void perspective() {
    const Camera& c = camera();
    apply_global_viewport();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(c.lens, display().aspect, c.near_plane, c.far_plane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Resets the view without applying the camera's position or angles, so what is drawn next stays
// fixed relative to the viewer.
void cmd_follow_camera() {
    core::count_check(0);
    if (gl() && frame_drawn()) perspective();
}

// Every parameter is a result to write. v is passed by value, so it is fixed before the parameters
// are read.
template <int N>
void get_results(Vec3 v) {
    core::count_check(N);
    core::result_value_params(N, N);
    if (N == 3) {
        write3(v);
    } else {
        core::result_write(1, v.x);
    }
}

void cmd_get_camera_position() { get_results<3>(camera().position); }
void cmd_get_camera_x() { get_results<1>({camera().position.x}); }
void cmd_get_camera_y() { get_results<1>({camera().position.y}); }
void cmd_get_camera_z() { get_results<1>({camera().position.z}); }
Vec3 camera_angles() { return {camera().pitch, camera().yaw, camera().roll}; }
void cmd_get_camera_angle() { get_results<3>(camera_angles()); }
void cmd_get_camera_angle_x() { get_results<1>({camera().pitch}); }
void cmd_get_camera_angle_y() { get_results<1>({camera().yaw}); }
void cmd_get_camera_angle_z() { get_results<1>({camera().roll}); }

// The point d along a direction from a position: three results and d, or one result
// (coordinate `axis`) and d.
template <int Results, int Axis>
void next_point(Vec3 from, Vec3 (*direction)()) {
    core::count_check(Results + 1);
    core::result_value_params(Results + 1, Results);
    // The distance follows the results: parameter 4 when there are three, parameter 2 when there
    // is one.
    Vec3 v = add_scaled(from, p(Results + 1), direction());
    if (Results == 3) {
        write3(v);
    } else {
        core::result_write(1, Axis == 0 ? v.x : (Axis == 1 ? v.y : v.z));
    }
}

Vec3 camera_forward() { return heading(camera().pitch, camera().yaw); }
// Turning the yaw by -90 gives the camera's right, so a negative distance goes left.
Vec3 camera_side() { return heading(camera().pitch, camera().yaw - 90); }
Vec3 object_heading() { return heading(object().virtual_angles.x, object().virtual_angles.y); }

void cmd_get_camera_next_position() { next_point<3, 0>(camera().position, camera_forward); }
void cmd_get_camera_next_x() { next_point<1, 0>(camera().position, camera_forward); }
void cmd_get_camera_next_y() { next_point<1, 1>(camera().position, camera_forward); }
void cmd_get_camera_next_z() { next_point<1, 2>(camera().position, camera_forward); }
void cmd_get_camera_next_lr_position() { next_point<3, 0>(camera().position, camera_side); }
void cmd_get_camera_next_lr_x() { next_point<1, 0>(camera().position, camera_side); }
void cmd_get_camera_next_lr_y() { next_point<1, 1>(camera().position, camera_side); }
void cmd_get_camera_next_lr_z() { next_point<1, 2>(camera().position, camera_side); }

// ---- pending object transform ----

void cmd_move() {
    core::count_check(3);
    core::value_params(3);
    object().position = params3(1);
    // Keeping look_at equal to position means "no look-at turn" in apply_object_transform.
    // OBJ_LOOK_AT must therefore come after MOVE, or its target is overwritten.
    object().look_at = params3(1);
}

// The drawn rotation is replaced while the virtual angles add up: from zero, yaw 30 and then yaw
// 20 leave rotation.y at 20 and virtual_angles.y at 50.
void cmd_rotate() {
    core::count_check(3);
    core::value_params(3);
    ObjectTransform& o = object();
    o.rotation = params3(1);
    o.virtual_angles = add_scaled(o.virtual_angles, 1, params3(1));
}

void cmd_scale() {
    core::count_check(3);
    core::value_params(3);
    object().scale = params3(1);
}

void cmd_stretch() {
    core::count_check(3);
    core::value_params(3);
    object().stretch = params3(1);
}

// Parameters 1 to 3 are the pivot and 4 to 6 the angles around it. The position is not changed
// here; the turn happens in apply_object_transform.
void cmd_rotate_around() {
    core::count_check(6);
    core::value_params(6);
    object().pivot = params3(1);
    object().around = params3(4);
}

void cmd_obj_look_at() {
    core::count_check(3);
    core::value_params(3);
    object().look_at = params3(1);
}

// Adds to the angles used for the object's heading without turning the shape as drawn.
void cmd_set_object_virtual_angle() {
    core::count_check(3);
    core::value_params(3);
    object().virtual_angles = add_scaled(object().virtual_angles, 1, params3(1));
}

void cmd_adjust_object() {
    core::count_check(4);
    core::result_value_params(4, 3);
    ObjectTransform& o = object();
    adjust_object(o, p(4));
    write3(o.position);
}

void cmd_get_object_next_position() { next_point<3, 0>(object().position, object_heading); }
void cmd_get_object_next_x() { next_point<1, 0>(object().position, object_heading); }
void cmd_get_object_next_y() { next_point<1, 1>(object().position, object_heading); }
void cmd_get_object_next_z() { next_point<1, 2>(object().position, object_heading); }

// Puts the pending transform into the matrix and then resets it, so shapes inside the object start
// from a fresh transform and build on the object's own. The push happens even when
// apply_object_transform does nothing, which keeps the pop in END_OBJECT paired.
void cmd_begin_object() {
    core::count_check(0);
    if (gl()) {
        glPushMatrix();
        apply_object_transform();
    }
    reset_object_transform();
}

void cmd_end_object() {
    core::count_check(0);
    if (gl()) glPopMatrix();
}

// ---- the current GL matrix ----

void cmd_gl_translate() {
    core::count_check(3);
    core::value_params(3);
    if (gl()) glTranslated(p(1), p(2), p(3));
}

void cmd_gl_scale() {
    core::count_check(3);
    core::value_params(3);
    if (gl()) glScaled(p(1), p(2), p(3));
}

void cmd_gl_rotate() {
    core::count_check(4);
    core::value_params(4);
    if (gl()) glRotated(p(1), p(2), p(3), p(4));
}

void cmd_gl_load_identity() {
    core::count_check(0);
    if (gl()) glLoadIdentity();
}

void cmd_gl_push_matrix() {
    core::count_check(0);
    // Counted with or without a window, so unbalanced scripts are reported either way. The 15th
    // open push is the first to exceed the limit. BEGIN_OBJECT pushes are not counted.
    if (++object().push_depth > kMaxPushDepth)
        core::recoverable("Error: Too many <GL_PUSH_MATRIX> commands\n");
    if (gl()) glPushMatrix();
}

void cmd_gl_pop_matrix() {
    core::count_check(0);
    // Goes below zero exactly when there are more pops than pushes counted so far.
    if (--object().push_depth < 0)
        core::recoverable(
            "Error: Missing coresponding <GL_PUSH_MATRIX> for this <GL_POP_MATRIX> command\n");
    if (gl()) glPopMatrix();
}

// A handler becomes part of kCameraCommands only through a row here.
const core::CommandDef kDefs[] = {
    {"SET_CAMERA_POSITION", cmd_set_camera_position},
    {"SET_CAMERA_ANGLE", cmd_set_camera_angle},
    {"ROTATE_CAMERA", cmd_rotate_camera},
    {"CAMERA_LOOK_AT", cmd_camera_look_at},
    {"ADJUST_CAMERA", cmd_adjust_camera},
    {"SET_CAMERA_LENS", cmd_set_camera_lens},
    {"SET_CAMERA_FROMTO", cmd_set_camera_fromto},
    {"SET_CAMERA_LIMIT_UD", cmd_set_camera_limit_ud},
    {"SET_CAMERA_LIMIT_LR", cmd_set_camera_limit_lr},
    {"DISABLE_CAMERA_LIMIT_UD", cmd_disable_camera_limit_ud},
    {"DISABLE_CAMERA_LIMIT_LR", cmd_disable_camera_limit_lr},
    {"LOCK_CAMERA_X", cmd_camera_lock<&Camera::lock_x, true>},
    {"LOCK_CAMERA_Y", cmd_camera_lock<&Camera::lock_y, true>},
    {"LOCK_CAMERA_Z", cmd_camera_lock<&Camera::lock_z, true>},
    {"UNLOCK_CAMERA_X", cmd_camera_lock<&Camera::lock_x, false>},
    {"UNLOCK_CAMERA_Y", cmd_camera_lock<&Camera::lock_y, false>},
    {"UNLOCK_CAMERA_Z", cmd_camera_lock<&Camera::lock_z, false>},
    {"ENABLE_MOUSE_CAMERA", cmd_enable_mouse_camera},
    {"DISABLE_MOUSE_CAMERA", cmd_disable_mouse_camera},
    {"SET_MOUSE_CAMERA_ROTATION_SPEED", cmd_set_mouse_camera_rotation_speed},
    {"SET_MOUSE_CAMERA_ROTATION_INERTIA", cmd_set_mouse_camera_rotation_inertia},
    {"ACTIVATE_CAMERA", cmd_activate_camera},
    {"FOLLOW_CAMERA", cmd_follow_camera},
    {"GET_CAMERA_POSITION", cmd_get_camera_position},
    {"GET_CAMERA_X", cmd_get_camera_x},
    {"GET_CAMERA_Y", cmd_get_camera_y},
    {"GET_CAMERA_Z", cmd_get_camera_z},
    {"GET_CAMERA_ANGLE", cmd_get_camera_angle},
    {"GET_CAMERA_ANGLE_X", cmd_get_camera_angle_x},
    {"GET_CAMERA_ANGLE_Y", cmd_get_camera_angle_y},
    {"GET_CAMERA_ANGLE_Z", cmd_get_camera_angle_z},
    {"GET_CAMERA_NEXT_POSITION", cmd_get_camera_next_position},
    {"GET_CAMERA_NEXT_X", cmd_get_camera_next_x},
    {"GET_CAMERA_NEXT_Y", cmd_get_camera_next_y},
    {"GET_CAMERA_NEXT_Z", cmd_get_camera_next_z},
    {"GET_CAMERA_NEXT_LR_POSITION", cmd_get_camera_next_lr_position},
    {"GET_CAMERA_NEXT_LR_X", cmd_get_camera_next_lr_x},
    {"GET_CAMERA_NEXT_LR_Y", cmd_get_camera_next_lr_y},
    {"GET_CAMERA_NEXT_LR_Z", cmd_get_camera_next_lr_z},
    {"MOVE", cmd_move},
    {"ROTATE", cmd_rotate},
    {"SCALE", cmd_scale},
    {"STRETCH", cmd_stretch},
    {"ROTATE_AROUND", cmd_rotate_around},
    {"OBJ_LOOK_AT", cmd_obj_look_at},
    {"SET_OBJECT_VIRTUAL_ANGLE", cmd_set_object_virtual_angle},
    {"ADJUST_OBJECT", cmd_adjust_object},
    {"GET_OBJECT_NEXT_POSITION", cmd_get_object_next_position},
    {"GET_OBJECT_NEXT_X", cmd_get_object_next_x},
    {"GET_OBJECT_NEXT_Y", cmd_get_object_next_y},
    {"GET_OBJECT_NEXT_Z", cmd_get_object_next_z},
    {"LOCK_OBJECT_X", cmd_object_lock<&ObjectTransform::lock_x, true>},
    {"LOCK_OBJECT_Y", cmd_object_lock<&ObjectTransform::lock_y, true>},
    {"LOCK_OBJECT_Z", cmd_object_lock<&ObjectTransform::lock_z, true>},
    {"UNLOCK_OBJECT_X", cmd_object_lock<&ObjectTransform::lock_x, false>},
    {"UNLOCK_OBJECT_Y", cmd_object_lock<&ObjectTransform::lock_y, false>},
    {"UNLOCK_OBJECT_Z", cmd_object_lock<&ObjectTransform::lock_z, false>},
    {"BEGIN_OBJECT", cmd_begin_object},
    {"END_OBJECT", cmd_end_object},
    {"GL_TRANSLATE", cmd_gl_translate},
    {"GL_SCALE", cmd_gl_scale},
    {"GL_ROTATE", cmd_gl_rotate},
    {"GL_LOAD_IDENTITY", cmd_gl_load_identity},
    {"GL_PUSH_MATRIX", cmd_gl_push_matrix},
    {"GL_POP_MATRIX", cmd_gl_pop_matrix},
};

// ---- CALC_ ----

void cmd_calc_distance() {
    core::count_check(7);
    core::result_value_params(7, 1);
    double dx = p(2) - p(5), dy = p(3) - p(6), dz = p(4) - p(7);
    core::result_write(1, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void cmd_calc_next_coords() {
    core::count_check(10);
    core::result_value_params(10, 3);
    // Start point in 4 to 6, pitch in 7, yaw in 8 and distance in 10.
    write3(add_scaled(params3(4), p(10), heading(p(7), p(8))));
}

void cmd_calc_next_x() {
    core::count_check(6);
    core::result_value_params(6, 1);
    // Pitch is parameter 3, yaw 4 and distance 6. From x = 5 with pitch 0, yaw 90 and distance 10:
    // 5 - 10 * 1 * 1 = -5.
    core::result_write(1, p(2) - p(6) * sin_deg(p(4)) * cos_deg(p(3)));
}

void cmd_calc_next_y() {
    core::count_check(6);
    core::result_value_params(6, 1);
    // Height depends on pitch alone: from y = 2 with pitch 30 and distance 10, 2 + 10 * 0.5 = 7.
    core::result_write(1, p(2) + p(6) * sin_deg(p(3)));
}

void cmd_calc_next_z() {
    core::count_check(6);
    core::result_value_params(6, 1);
    // The minus sign makes yaw 0 point along negative z: from z = 0 at pitch 0, a distance of 10
    // gives -10.
    core::result_write(1, p(2) - p(6) * cos_deg(p(4)) * cos_deg(p(3)));
}

void cmd_calc_rotate_around_2d() {
    core::count_check(7);
    core::result_value_params(7, 2);
    // Turns the offset from the centre, not the point itself, and adds the centre back below: for
    // the point (12, 5) and the centre (10, 5) the offset is (2, 0).
    Vec3 r = turn_z({p(3) - p(5), p(4) - p(6), 0}, p(7));
    core::result_write(1, p(5) + r.x);
    core::result_write(2, p(6) + r.y);
}

void cmd_calc_rotate_around_zxy() {
    core::count_check(12);
    core::result_value_params(12, 3);
    write3(rotate_around_zxy(params3(4), params3(7), params3(10)));
}

void cmd_calc_rotate_around_yxz() {
    core::count_check(12);
    core::result_value_params(12, 3);
    write3(rotate_around_yxz(params3(4), params3(7), params3(10)));
}

void cmd_calc_look_at_2d() {
    core::count_check(5);
    core::result_value_params(5, 1);
    core::result_write(1, look_at_2d(p(2), p(3), p(4), p(5)));
}

// Kept apart from kDefs because these commands form a table of their own, kCalcCommands.
const core::CommandDef kCalcDefs[] = {
    {"CALC_DISTANCE", cmd_calc_distance},
    {"CALC_NEXT_COORDS", cmd_calc_next_coords},
    {"CALC_NEXT_X", cmd_calc_next_x},
    {"CALC_NEXT_Y", cmd_calc_next_y},
    {"CALC_NEXT_Z", cmd_calc_next_z},
    {"CALC_ROTATE_AROUND_2D", cmd_calc_rotate_around_2d},
    {"CALC_ROTATE_AROUND_ZXY", cmd_calc_rotate_around_zxy},
    {"CALC_ROTATE_AROUND_YXZ", cmd_calc_rotate_around_yxz},
    {"CALC_LOOK_AT_2D", cmd_calc_look_at_2d},
};

// Which axes of a move are blocked by a lock zone: each axis tested alone, so a move
// slides along a zone's wall.
void blocked_axes(const LockZone& lock, Vec3 at, Vec3 delta, bool blocked[3]) {
    blocked[0] = blocked[1] = blocked[2] = false;
    // A negative id means that no lock zone is set, so nothing is blocked.
    if (lock.id < 0) return;
    blocked[0] = box_lookup({at.x + delta.x, at.y, at.z}, lock.box) == lock.id;
    blocked[1] = box_lookup({at.x, at.y + delta.y, at.z}, lock.box) == lock.id;
    blocked[2] = box_lookup({at.x, at.y, at.z + delta.z}, lock.box) == lock.id;
}

// Adds delta to the position axis by axis, leaving out those that are locked or blocked. With
// delta (5, 0, 2) and a zone in the way along x, only z changes, by 2.
void move_unblocked(Vec3& at, Vec3 delta, const bool locked[3], const LockZone& lock) {
    bool blocked[3];
    // All three tests run before any coordinate changes; otherwise the y and z tests would start
    // from an x already moved.
    blocked_axes(lock, at, delta, blocked);
    if (!locked[0] && !blocked[0]) at.x += delta.x;
    if (!locked[1] && !blocked[1]) at.y += delta.y;
    if (!locked[2] && !blocked[2]) at.z += delta.z;
}

}  // namespace

const core::CommandTable kCameraCommands = core::table_of(kDefs);
const core::CommandTable kCalcCommands = core::table_of(kCalcDefs);

// The lower limit is checked last, so it wins if the two are given in the wrong order.
void apply_angle_limits(Camera& c) {
    if (c.pitch_limit) {
        if (c.pitch > c.pitch_upper) c.pitch = c.pitch_upper;
        if (c.pitch < c.pitch_lower) c.pitch = c.pitch_lower;
    }
    if (c.yaw_limit) {
        if (c.yaw > c.yaw_upper) c.yaw = c.yaw_upper;
        if (c.yaw < c.yaw_lower) c.yaw = c.yaw_lower;
    }
}

// Builds one world-space step from the three directions, then leaves locks and zones to
// move_unblocked. It ends look-at mode, since the steps follow the angles and not the target.
void adjust_camera(Camera& c, double side, double up, double forward) {
    c.look_at_mode = false;
    Vec3 f = heading(c.pitch, c.yaw);
    double cp = cos_deg(c.pitch);
    // The zero y keeps sideways steps level. At pitch 0 and yaw 0 this is (1, 0, 0), so a positive
    // side goes towards positive x.
    Vec3 r{-sin_deg(c.yaw - 90) * cp, 0, -cos_deg(c.yaw - 90) * cp};
    // The camera's own up, a quarter turn above its heading, so with a pitched camera a step up
    // also moves horizontally.
    Vec3 u = heading(c.pitch + 90, c.yaw);
    Vec3 delta{side * r.x + forward * f.x + up * u.x, side * r.y + forward * f.y + up * u.y,
               side * r.z + forward * f.z + up * u.z};
    const bool locked[3] = {c.lock_x, c.lock_y, c.lock_z};
    move_unblocked(c.position, delta, locked, c.lock);
}

void adjust_object(ObjectTransform& o, double d) {
    Vec3 h = heading(o.virtual_angles.x, o.virtual_angles.y);
    const bool locked[3] = {o.lock_x, o.lock_y, o.lock_z};
    move_unblocked(o.position, {d * h.x, d * h.y, d * h.z}, locked, o.lock);
    // Without this the object would count as looking back at its old position and be turned when
    // drawn.
    o.look_at = o.position;
}

// Sets the projection, then takes in the mouse, then places the view. The mouse step comes before
// the view so that its turn shows in the same frame.
void camera_setup() {
    Camera& c = camera();
    perspective();
    if (c.mouse_camera) {
        const Display& d = display();
        int mx = 0, my = 0;
        if (auto where = hooks().window_mouse_position) where(&mx, &my);
        double cx = d.viewport.x + d.viewport.width / 2.0;
        double cy = d.viewport.y + d.viewport.height / 2.0;
        // Centre minus mouse, so a mouse left of or above the centre gives positive rates.
        // Truncation drops a half-pixel centre: 320.5 - 320 counts as 0 and causes no drift.
        double dx = std::trunc(cx - mx), dy = std::trunc(cy - my);
        c.pitch_rate += dy * c.mouse_speed;
        c.yaw_rate += dx * c.mouse_speed;
        // Adds the rates to the angles, leaving roll alone. This also ends look-at mode, so an
        // active mouse camera always takes the angle branch below.
        rotate_camera(c, c.pitch_rate, c.yaw_rate, 0);
        // Decays only after use. With speed 0.5 and inertia 0.5, 10 pixels turn 5 degrees now and
        // 2.5 in the next call if the mouse rests.
        c.pitch_rate *= c.mouse_inertia;
        c.yaw_rate *= c.mouse_inertia;
        // Needed each time, because the next call measures movement as distance from the centre.
        recentre_mouse();
    }
    if (!c.look_at_mode) {
        if (frame_drawn()) {
            // The inverse of placing the camera: negated values in reverse order. GL applies the
            // last call to vertices first, so the world is shifted to the camera and then turned
            // by yaw, pitch and roll.
            glRotated(-c.roll, 0, 0, 1);
            glRotated(-c.pitch, 1, 0, 0);
            glRotated(-c.yaw, 0, 1, 0);
            glTranslated(-c.position.x, -c.position.y, -c.position.z);
        }
    } else {
        // The nudge is stored in the camera itself, so later reads of its z see 0.000001 instead
        // of 0.
        if (c.position.z == 0) c.position.z = 0.000001;
        if (frame_drawn())
            gluLookAt(c.position.x, c.position.y, c.position.z, c.target.x, c.target.y,
                      c.target.z, 0, 1, 0);
    }
}

// Multiplies the pending transform onto the current matrix. Vertices meet the calls from last to
// first: stretch, own rotation, scale, look-at turn, position relative to the pivot, turn around
// the pivot. Reordering the calls changes the result.
void apply_object_transform() {
    if (!frame_drawn()) return;
    const ObjectTransform& o = object();
    glTranslated(o.pivot.x, o.pivot.y, o.pivot.z);
    glRotated(o.around.y, 0, 1, 0);
    glRotated(o.around.x, 1, 0, 0);
    glRotated(o.around.z, 0, 0, 1);
    // Relative to the pivot, so the rotations above swing the object around it. With no such
    // rotation the pivot cancels out and the object lands on its position.
    glTranslated(o.position.x - o.pivot.x, o.position.y - o.pivot.y, o.position.z - o.pivot.z);
    if (o.look_at.x != o.position.x || o.look_at.y != o.position.y ||
        o.look_at.z != o.position.z) {
        // Uses x and z only, so the object turns about the vertical axis and does not tilt towards
        // a higher or lower target.
        double h = look_at_2d(o.position.x, o.position.z, o.look_at.x, o.look_at.z);
        glRotated(h, 0, 1, 0);
    }
    // Applied to the already rotated shape, along the axes of the look-at turn, unlike stretch,
    // which works along the shape's own axes.
    glScaled(o.scale.x, o.scale.y, o.scale.z);
    glRotated(o.rotation.y, 0, 1, 0);
    glRotated(o.rotation.x, 1, 0, 0);
    glRotated(o.rotation.z, 0, 0, 1);
    glScaled(o.stretch.x, o.stretch.y, o.stretch.z);
}

// Locks, the lock zone and push_depth outlive the reset. The pivot is kept too, but has no effect
// while around is zero. Scale and stretch go back to 1, as 0 would flatten the shape.
void reset_object_transform() {
    ObjectTransform& o = object();
    o.position = o.look_at = o.rotation = o.virtual_angles = o.around = Vec3{};
    o.scale = o.stretch = Vec3{1, 1, 1};
    if (auto load = hooks().load_texture_matrix) load();
}

}  // namespace zor::render
