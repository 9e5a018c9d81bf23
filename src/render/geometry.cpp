// Degree trigonometry for the camera, the object transform, CALC_ and the zones.
#include "render/geometry.h"

#include <cmath>

namespace zor::render {

namespace {
constexpr double kRad = M_PI / 180.0;
}

double sin_deg(double a) { return std::sin(a * kRad); }
double cos_deg(double a) { return std::cos(a * kRad); }

// Scaling the horizontal part by cos(pitch) keeps the result at unit length; pitch 0 with yaw 90
// gives (-1, 0, 0), up to rounding.
Vec3 heading(double pitch, double yaw) {
    double cp = cos_deg(pitch);
    return {-sin_deg(yaw) * cp, sin_deg(pitch), -cos_deg(yaw) * cp};
}

// Matches the yaw of heading(): (0, 0, -1) turned by 90 becomes (-1, 0, 0).
Vec3 turn_y(Vec3 d, double t) {
    double c = cos_deg(t), s = sin_deg(t);
    return {c * d.x + s * d.z, d.y, c * d.z - s * d.x};
}

Vec3 turn_x(Vec3 d, double t) {
    double c = cos_deg(t), s = sin_deg(t);
    return {d.x, c * d.y - s * d.z, s * d.y + c * d.z};
}

Vec3 turn_z(Vec3 d, double t) {
    double c = cos_deg(t), s = sin_deg(t);
    return {c * d.x - s * d.y, s * d.x + c * d.y, d.z};
}

Vec3 rotate_around_zxy(Vec3 p, Vec3 c, Vec3 a) {
    Vec3 d{p.x - c.x, p.y - c.y, p.z - c.z};
    d = turn_z(turn_x(turn_y(d, a.y), a.x), a.z);
    return {c.x + d.x, c.y + d.y, c.z + d.z};
}

// With the same centre and all three angles negated, this undoes rotate_around_zxy, because the
// turns run in reverse order.
Vec3 rotate_around_yxz(Vec3 p, Vec3 c, Vec3 a) {
    Vec3 d{p.x - c.x, p.y - c.y, p.z - c.z};
    d = turn_y(turn_x(turn_z(d, a.z), a.x), a.y);
    return {c.x + d.x, c.y + d.y, c.z + d.z};
}

double look_at_2d(double x1, double y1, double x2, double y2) {
    double dx = x2 - x1, dy = y2 - y1;
    if (dy == 0) return dx < 0 ? -90.0 : (dx > 0 ? 90.0 : 0.0);
    // Only the ratio counts, so opposite directions share an angle: offsets (1, 1) and (-1, -1)
    // both give 45.
    return std::atan(dx / dy) / kRad;
}

}  // namespace zor::render
