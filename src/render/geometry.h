// The scene's trigonometry in degrees: headings, the three elementary turns and the
// look-at angle. Plain functions without GL, shared by the camera, the object
// transform, the CALC_ commands and the zones.
#pragma once

namespace zor::render {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

double sin_deg(double a);
double cos_deg(double a);

// The direction of pitch p and yaw w: (-sin w cos p, sin p, -cos w cos p).
Vec3 heading(double pitch, double yaw);

// The elementary turns of an offset by t degrees about one axis.
Vec3 turn_y(Vec3 d, double t);
Vec3 turn_x(Vec3 d, double t);
Vec3 turn_z(Vec3 d, double t);

// A point turned about a centre: by ay about Y, then ax about X, then az about Z.
Vec3 rotate_around_zxy(Vec3 p, Vec3 c, Vec3 angles);
// By az about Z, then ax about X, then ay about Y.
Vec3 rotate_around_yxz(Vec3 p, Vec3 c, Vec3 angles);

// The heading from (x1, y1) to (x2, y2): atan(dx / dy) in degrees; -90, 90 or 0 when
// dy is 0 and dx is negative, positive or 0.
double look_at_2d(double x1, double y1, double x2, double y2);

}  // namespace zor::render
