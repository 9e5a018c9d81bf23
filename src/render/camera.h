// The camera, the pending object transform and the GL matrix commands.
// Other code may use: camera_setup() (projection, viewport and view), and, for every
// drawn shape, apply_object_transform() then reset_object_transform(); camera() and
// object() for the lens, near and far planes (picking) and the lock settings.
#pragma once

#include "core/commands.h"
#include "render/geometry.h"

namespace zor::render {

struct LockZone {
    int id = -1;  // -1: none
    Vec3 box;
};

struct Camera {
    Vec3 position{0, 0, 5};
    double pitch = 0, yaw = 0, roll = 0;
    bool look_at_mode = false;
    Vec3 target;
    double lens = 60, near_plane = 0.1, far_plane = 256;
    bool pitch_limit = false;
    double pitch_upper = 0, pitch_lower = 0;
    bool yaw_limit = false;
    double yaw_upper = 0, yaw_lower = 0;
    bool lock_x = false, lock_y = true, lock_z = false;
    LockZone lock;
    bool mouse_camera = false;
    double mouse_speed = 0.008;
    double mouse_inertia = 0.9;
    double pitch_rate = 0, yaw_rate = 0;
};

struct ObjectTransform {
    Vec3 position;
    Vec3 look_at;
    Vec3 rotation;  // a about X, b about Y, c about Z
    Vec3 virtual_angles;
    Vec3 scale{1, 1, 1};
    Vec3 stretch{1, 1, 1};
    Vec3 pivot;  // not reset by shapes
    Vec3 around;
    bool lock_x = false, lock_y = false, lock_z = false;  // not reset by shapes
    LockZone lock;                                         // not reset by shapes
    int push_depth = 0;  // GL_PUSH_MATRIX / GL_POP_MATRIX
};

Camera& camera();
ObjectTransform& object();

// ACTIVATE_CAMERA's work (also run on leaving the 2D drawing mode).
void camera_setup();
// Applies the pending object transform to the model-view matrix (only while the
// frame-drawn flag is on).
void apply_object_transform();
// Position, look-at point, rotations, virtual angles and rotate-around angles to 0,
// scales to 1; the texture matrix is loaded again.
void reset_object_transform();

// The limits of ROTATE_CAMERA applied to the camera's pitch and yaw.
void apply_angle_limits(Camera& c);
// Moves the camera along its own axes (ADJUST_CAMERA), with axis locks and the lock
// zone.
void adjust_camera(Camera& c, double side, double up, double forward);
// Moves the object position d along its heading (ADJUST_OBJECT).
void adjust_object(ObjectTransform& o, double d);

extern const core::CommandTable kCameraCommands;
extern const core::CommandTable kCalcCommands;

}  // namespace zor::render
