// Collision zones: the zone table and its queries, the table-free volume tests and
// the box lookup behind the camera and object lock zones.
#include "render/zones.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/flow.h"
#include "core/reader.h"
#include "core/state.h"
#include "render/camera.h"

namespace zor::render {

namespace {

core::Reader& rd() { return core::state().rd; }
double p(int i) { return rd().params[i]; }
Vec3 params3(int first) { return {p(first), p(first + 1), p(first + 2)}; }

int as_int(double v) {
    long n = core::trunc_to_long(v);
    if (n < -2147483647L - 1) return -2147483647 - 1;
    if (n > 2147483647L) return 2147483647;
    return static_cast<int>(n);
}

Vec3 plus(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// A point turned into the frame of a box rotated by angles about its centre.
Vec3 into_box_frame(Vec3 pt, Vec3 centre, Vec3 angles) {
    Vec3 d{pt.x - centre.x, pt.y - centre.y, pt.z - centre.z};
    d = turn_z(turn_x(turn_y(d, -angles.y), -angles.x), -angles.z);
    return {centre.x + d.x, centre.y + d.y, centre.z + d.z};
}

Vec3 turn_into_frame(const Zone& z, Vec3 pt) {
    Vec3 d{pt.x - z.centre.x, pt.y - z.centre.y, pt.z - z.centre.z};
    const Vec3* f = z.frame;
    return {z.centre.x + f[0].x * d.x + f[1].x * d.y + f[2].x * d.z,
            z.centre.y + f[0].y * d.x + f[1].y * d.y + f[2].y * d.z,
            z.centre.z + f[0].z * d.x + f[1].z * d.y + f[2].z * d.z};
}

bool inside_axis(double pt, double c, double s) { return c - s / 2 < pt && pt < c + s / 2; }

double outside_sq(double v, double lo, double hi) {
    if (v < lo) return (v - lo) * (v - lo);
    if (v > hi) return (v - hi) * (v - hi);
    return 0;
}

// ---- definitions ----

void cmd_reset_conditions() {
    core::count_check(0);
    clear_zones(zones());
    zones().current_id = 0;
}

void cmd_set_condition_id() {
    core::count_check(1);
    core::value_params(1);
    zones().current_id = as_int(p(1));
}

void define(const Zone& z) {
    Zones& zs = zones();
    if (static_cast<int>(zs.table.size()) >= kMaxZones) {
        core::recoverable("Error: To many defined conditions.\n");
        return;
    }
    add_zone(zs, z);
}

void cmd_define_condition() {
    core::count_check(6);
    core::value_params(6);
    define(make_zone(params3(1), params3(4), {}, false, zones().current_id));
}

void cmd_define_rotated_condition() {
    core::count_check(9);
    core::value_params(9);
    define(make_zone(params3(1), params3(4), params3(7), true, zones().current_id));
}

void set_lock(LockZone& lock, int params) {
    core::count_check(params);
    core::value_params(params);
    lock.id = as_int(p(1));
    lock.box = params == 4 ? params3(2) : Vec3{};
}

void cmd_set_object_lock_id() { set_lock(object().lock, 1); }
void cmd_set_object_lock_id_box() { set_lock(object().lock, 4); }
void cmd_set_camera_lock_id() { set_lock(camera().lock, 1); }
void cmd_set_camera_lock_id_box() { set_lock(camera().lock, 4); }

// ---- queries ----

int id_of(int number) { return number < 0 ? -1 : zones().table[static_cast<size_t>(number)].id; }

// GET_CONDITION_ID / _NUMBER and their box and sphere forms: result, then the volume.
enum Volume { kPoint, kBox, kSphere };

template <Volume V, bool Id>
void cmd_get_condition() {
    constexpr int n = V == kPoint ? 4 : (V == kBox ? 7 : 5);
    core::count_check(n);
    core::result_value_params(n, 1);
    Vec3 c = params3(2);
    int found;
    if (V == kPoint)
        found = find_zone_box(zones(), c, {});
    else if (V == kBox)
        found = find_zone_box(zones(), c, params3(5));
    else
        found = find_zone_sphere(zones(), c, p(5));
    core::result_write(1, Id ? id_of(found) : found);
}

// GET_CONDITION_CENTER_POSITION, _SIZE, _ROTATION: three results and a zone number.
template <Vec3 Zone::*Field>
void cmd_get_condition_field() {
    core::count_check(4);
    core::result_value_params(4, 3);
    Zones& zs = zones();
    int number = as_int(p(4));
    if (number < 0 || number >= static_cast<int>(zs.table.size()))
        core::recoverable("Error: condition number %d is not defined\n", number);
    else
        zs.last_query = zs.table[static_cast<size_t>(number)].*Field;
    core::result_write(1, zs.last_query.x);
    core::result_write(2, zs.last_query.y);
    core::result_write(3, zs.last_query.z);
}

// CHECK_CONDITION_ID / _NUMBER and their box and sphere forms: a condition.
template <Volume V, bool Id>
void cmd_check_condition() {
    constexpr int n = V == kPoint ? 4 : (V == kBox ? 7 : 5);
    core::count_check(n);
    core::value_params(n);
    int which = as_int(p(1));
    Vec3 c = params3(2);
    auto test = [&](const Zone& z) {
        if (V == kPoint) return zone_contains(z, c);
        if (V == kBox) return zone_meets_box(z, c, params3(5));
        return zone_meets_sphere(z, c, p(5));
    };
    bool holds;
    const std::vector<Zone>& t = zones().table;
    if (Id)
        holds = find_zone_with_id(zones(), which, V == kSphere ? ZoneTest::kSphere : ZoneTest::kBox,
                                  c, V == kBox ? params3(5) : (V == kSphere ? Vec3{p(5), 0, 0} : Vec3{})) >= 0;
    else
        holds = which >= 0 && which < static_cast<int>(t.size()) &&
                test(t[static_cast<size_t>(which)]);
    core::add_test(holds);
}

// ---- direct tests ----

void cmd_check_zone() {
    core::count_check(8);
    core::value_params(8);
    double x1 = p(1), y1 = p(2), w1 = p(3), h1 = p(4);
    double x2 = p(5), y2 = p(6), w2 = p(7), h2 = p(8);
    core::add_test(x2 < x1 + w1 && x1 < x2 + w2 && y2 < y1 + h1 && y1 < y2 + h2);
}

void cmd_check_3d_area() {
    core::count_check(9);
    core::value_params(9);
    core::add_test(point_in_box(params3(1), params3(4), params3(7)));
}

void cmd_check_two_boxes() {
    core::count_check(12);
    core::value_params(12);
    core::add_test(point_in_box(params3(1), params3(7), plus(params3(4), params3(10))));
}

void cmd_check_3d_rotated_area() {
    core::count_check(12);
    core::value_params(12);
    core::add_test(point_in_rotated_box(params3(1), params3(4), params3(7), params3(10)));
}

void cmd_check_3d_rotated_around_area() {
    core::count_check(15);
    core::value_params(15);
    Vec3 angles = params3(13);
    Vec3 centre = rotate_around_yxz(params3(4), params3(10), angles);
    core::add_test(point_in_rotated_box(params3(1), centre, params3(7), angles));
}

void cmd_check_box_sphere() {
    core::count_check(10);
    core::value_params(10);
    core::add_test(sphere_meets_box(params3(7), p(10), params3(1), params3(4)));
}

void cmd_check_rotated_box_sphere() {
    core::count_check(13);
    core::value_params(13);
    core::add_test(sphere_meets_rotated_box(params3(10), p(13), params3(1), params3(4), params3(7)));
}

const core::CommandDef kDefs[] = {
    {"RESET_CONDITIONS", cmd_reset_conditions},
    {"SET_CONDITION_ID", cmd_set_condition_id},
    {"DEFINE_CONDITION", cmd_define_condition},
    {"DEFINE_ROTATED_CONDITION", cmd_define_rotated_condition},
    {"SET_OBJECT_LOCK_ID", cmd_set_object_lock_id},
    {"SET_OBJECT_LOCK_ID_BOX", cmd_set_object_lock_id_box},
    {"SET_CAMERA_LOCK_ID", cmd_set_camera_lock_id},
    {"SET_CAMERA_LOCK_ID_BOX", cmd_set_camera_lock_id_box},
    {"GET_CONDITION_ID", cmd_get_condition<kPoint, true>},
    {"GET_CONDITION_ID_BOX", cmd_get_condition<kBox, true>},
    {"GET_CONDITION_ID_SPHERE", cmd_get_condition<kSphere, true>},
    {"GET_CONDITION_NUMBER", cmd_get_condition<kPoint, false>},
    {"GET_CONDITION_NUMBER_BOX", cmd_get_condition<kBox, false>},
    {"GET_CONDITION_NUMBER_SPHERE", cmd_get_condition<kSphere, false>},
    {"GET_CONDITION_CENTER_POSITION", cmd_get_condition_field<&Zone::centre>},
    {"GET_CONDITION_SIZE", cmd_get_condition_field<&Zone::size>},
    {"GET_CONDITION_ROTATION", cmd_get_condition_field<&Zone::angles>},
    {"CHECK_CONDITION_ID", cmd_check_condition<kPoint, true>},
    {"CHECK_CONDITION_ID_BOX", cmd_check_condition<kBox, true>},
    {"CHECK_CONDITION_ID_SPHERE", cmd_check_condition<kSphere, true>},
    {"CHECK_CONDITION_NUMBER", cmd_check_condition<kPoint, false>},
    {"CHECK_CONDITION_NUMBER_BOX", cmd_check_condition<kBox, false>},
    {"CHECK_CONDITION_NUMBER_SPHERE", cmd_check_condition<kSphere, false>},
    {"CHECK_ZONE", cmd_check_zone},
    {"CHECK_3D_AREA", cmd_check_3d_area},
    {"CHECK_TWO_BOXES", cmd_check_two_boxes},
    {"CHECK_3D_ROTATED_AREA", cmd_check_3d_rotated_area},
    {"CHECK_3D_ROTATED_AROUND_AREA", cmd_check_3d_rotated_around_area},
    {"CHECK_BOX_SPHERE", cmd_check_box_sphere},
    {"CHECK_ROTATED_BOX_SPHERE", cmd_check_rotated_box_sphere},
};

}  // namespace

const core::CommandTable kZoneCommands = core::table_of(kDefs);

bool point_in_box(Vec3 pt, Vec3 c, Vec3 s) {
    return inside_axis(pt.x, c.x, s.x) && inside_axis(pt.y, c.y, s.y) &&
           inside_axis(pt.z, c.z, s.z);
}

bool point_in_rotated_box(Vec3 pt, Vec3 c, Vec3 s, Vec3 angles) {
    return point_in_box(into_box_frame(pt, c, angles), c, s);
}

bool sphere_meets_box(Vec3 sc, double r, Vec3 c, Vec3 s) {
    double d2 = outside_sq(sc.x, c.x - s.x / 2, c.x + s.x / 2) +
                outside_sq(sc.y, c.y - s.y / 2, c.y + s.y / 2) +
                outside_sq(sc.z, c.z - s.z / 2, c.z + s.z / 2);
    return d2 <= r * r;
}

bool sphere_meets_rotated_box(Vec3 sc, double r, Vec3 c, Vec3 s, Vec3 angles) {
    return sphere_meets_box(into_box_frame(sc, c, angles), r, c, s);
}

Zone make_zone(Vec3 centre, Vec3 size, Vec3 angles, bool rotated, int id) {
    Zone z;
    z.centre = centre;
    z.size = size;
    z.angles = angles;
    z.rotated = rotated;
    z.id = id;
    if (rotated) {
        const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int i = 0; i < 3; ++i) z.frame[i] = into_box_frame(axes[i], {}, angles);
    }
    return z;
}

bool zone_contains(const Zone& z, Vec3 pt) { return zone_meets_box(z, pt, {}); }

bool zone_meets_box(const Zone& z, Vec3 pt, Vec3 b) {
    Vec3 size = plus(z.size, b);
    return point_in_box(z.rotated ? turn_into_frame(z, pt) : pt, z.centre, size);
}

bool zone_meets_sphere(const Zone& z, Vec3 c, double r) {
    return sphere_meets_box(z.rotated ? turn_into_frame(z, c) : c, r, z.centre, z.size);
}

// ---- the spatial index ----

namespace {

// Cells per axis a zone may span before it goes to the everywhere list, and cells a
// query may visit before it scans the table instead.
constexpr double kMaxZoneCellsPerAxis = 8;
constexpr long kMaxQueryCells = 64;
// Cell coordinates are kept well inside 21 bits each, so three fit one key.
constexpr double kMaxCellCoord = 1000000;

// Relative slack on every bound: far above the rounding of the exact tests, so a zone
// that passes a test always lies within its bounds.
double slack(double magnitude) { return magnitude * 1e-9 + 1e-300; }

bool finite3(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Half-extents of the box a zone's points lie in, about its centre, per axis.
Vec3 zone_reach(const Zone& z) {
    Vec3 h{std::fabs(z.size.x) / 2, std::fabs(z.size.y) / 2, std::fabs(z.size.z) / 2};
    if (!z.rotated) return h;
    // The frame turns world offsets into the box's frame; its transpose turns the box's
    // half-sizes back out. frame[j] is the turn of world axis j.
    const Vec3* f = z.frame;
    return {std::fabs(f[0].x) * h.x + std::fabs(f[0].y) * h.y + std::fabs(f[0].z) * h.z,
            std::fabs(f[1].x) * h.x + std::fabs(f[1].y) * h.y + std::fabs(f[1].z) * h.z,
            std::fabs(f[2].x) * h.x + std::fabs(f[2].y) * h.y + std::fabs(f[2].z) * h.z};
}

uint64_t cell_key(long x, long y, long z) {
    auto part = [](long v) { return static_cast<uint64_t>(v + (1L << 20)) & 0x1FFFFF; };
    return part(x) | part(y) << 21 | part(z) << 42;
}

// The cell range [lo, hi] per axis covering centre +- reach (with slack), or false when
// it does not fit in the grid's coordinates.
bool cell_range(const ZoneIndex& ix, Vec3 c, Vec3 reach, long lo[3], long hi[3]) {
    const double cs[3] = {c.x, c.y, c.z}, rs[3] = {reach.x, reach.y, reach.z};
    for (int a = 0; a < 3; ++a) {
        double r = rs[a] + slack(std::fabs(cs[a]) + rs[a]);
        double l = std::floor((cs[a] - r) / ix.cell), h = std::floor((cs[a] + r) / ix.cell);
        if (!(l >= -kMaxCellCoord && h <= kMaxCellCoord)) return false;
        lo[a] = static_cast<long>(l);
        hi[a] = static_cast<long>(h);
    }
    return true;
}

void index_zone(ZoneIndex& ix, const Zone& z, int number) {
    long lo[3], hi[3];
    Vec3 reach = zone_reach(z);
    if (!finite3(z.centre) || !finite3(reach) || !cell_range(ix, z.centre, reach, lo, hi) ||
        hi[0] - lo[0] + 1 > kMaxZoneCellsPerAxis || hi[1] - lo[1] + 1 > kMaxZoneCellsPerAxis ||
        hi[2] - lo[2] + 1 > kMaxZoneCellsPerAxis) {
        ix.everywhere.push_back(number);
        return;
    }
    for (long x = lo[0]; x <= hi[0]; ++x)
        for (long y = lo[1]; y <= hi[1]; ++y)
            for (long zc = lo[2]; zc <= hi[2]; ++zc) ix.cells[cell_key(x, y, zc)].push_back(number);
}

// Re-chooses the cell size from the zones' typical extent and indexes them all again.
void rebuild(Zones& zs) {
    ZoneIndex& ix = zs.index;
    std::vector<double> extents;
    double far = 0;
    for (const Zone& z : zs.table) {
        Vec3 r = zone_reach(z);
        double e = 2 * std::max(r.x, std::max(r.y, r.z));
        if (std::isfinite(e) && e > 0) extents.push_back(e);
        if (finite3(z.centre))
            far = std::max(far, std::max(std::fabs(z.centre.x),
                                         std::max(std::fabs(z.centre.y), std::fabs(z.centre.z))));
    }
    double cell = 1;
    if (!extents.empty()) {
        std::nth_element(extents.begin(), extents.begin() + extents.size() / 2, extents.end());
        cell = extents[extents.size() / 2] * 2;
    }
    // Cells of the typical zone's size, but never so small that the zones' spread leaves
    // the grid's coordinates.
    cell = std::max(cell, far / (kMaxCellCoord / 2));
    if (!(cell > 1e-300) || !std::isfinite(cell)) cell = 1;
    ix.cell = cell;
    ix.built_for = zs.table.size();
    ix.cells.clear();
    ix.everywhere.clear();
    for (size_t i = 0; i < zs.table.size(); ++i) index_zone(ix, zs.table[i], static_cast<int>(i));
}

// Calls visit(number) for the candidates of a query around p reaching q on every axis,
// from the highest zone number down, until visit returns true; returns that number or
// -1. Falls back to every zone when the query does not fit the grid.
template <typename Visit>
int candidates(const Zones& zs, Vec3 p, double q, Visit visit) {
    const ZoneIndex& ix = zs.index;
    long lo[3], hi[3];
    long span = 0;
    bool indexed = ix.cell > 0 && finite3(p) && std::isfinite(q) &&
                   cell_range(ix, p, {q, q, q}, lo, hi) &&
                   (span = (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1)) <=
                       kMaxQueryCells;
    if (!indexed) {
        for (int i = static_cast<int>(zs.table.size()) - 1; i >= 0; --i)
            if (visit(i)) return i;
        return -1;
    }
    const std::vector<int>& all = ix.everywhere;
    if (span == 1) {
        // One cell: merge its list with the everywhere list, both ascending, from the top.
        auto it = ix.cells.find(cell_key(lo[0], lo[1], lo[2]));
        const std::vector<int>* cell = it == ix.cells.end() ? nullptr : &it->second;
        size_t a = cell ? cell->size() : 0, b = all.size();
        while (a > 0 || b > 0) {
            int n;
            if (b == 0 || (a > 0 && (*cell)[a - 1] > all[b - 1]))
                n = (*cell)[--a];
            else
                n = all[--b];
            if (visit(n)) return n;
        }
        return -1;
    }
    std::vector<int> found(all);
    for (long x = lo[0]; x <= hi[0]; ++x)
        for (long y = lo[1]; y <= hi[1]; ++y)
            for (long z = lo[2]; z <= hi[2]; ++z) {
                auto it = ix.cells.find(cell_key(x, y, z));
                if (it != ix.cells.end()) found.insert(found.end(), it->second.begin(), it->second.end());
            }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (size_t k = found.size(); k-- > 0;)
        if (visit(found[k])) return found[k];
    return -1;
}

// How far a box of size b reaches beyond a zone's own bounds, on any axis: a rotated
// zone grows by b in its own frame, which the sum of b's half-sizes covers.
double box_reach(Vec3 b) { return (std::fabs(b.x) + std::fabs(b.y) + std::fabs(b.z)) / 2; }

template <typename Test>
int scan(const Zones& zs, Test test) {
    for (int i = static_cast<int>(zs.table.size()) - 1; i >= 0; --i)
        if (test(zs.table[static_cast<size_t>(i)])) return i;
    return -1;
}

}  // namespace

void add_zone(Zones& zs, const Zone& z) {
    zs.table.push_back(z);
    if (zs.index.cell == 0 || zs.table.size() >= 2 * zs.index.built_for)
        rebuild(zs);
    else
        index_zone(zs.index, z, static_cast<int>(zs.table.size()) - 1);
}

void clear_zones(Zones& zs) {
    zs.table.clear();
    zs.index = ZoneIndex{};
}

int find_zone_box(const Zones& zs, Vec3 pt, Vec3 b) {
    return candidates(zs, pt, box_reach(b), [&](int n) {
        return zone_meets_box(zs.table[static_cast<size_t>(n)], pt, b);
    });
}

int find_zone_box_scan(const Zones& zs, Vec3 pt, Vec3 b) {
    return scan(zs, [&](const Zone& z) { return zone_meets_box(z, pt, b); });
}

int find_zone_sphere(const Zones& zs, Vec3 c, double r) {
    return candidates(zs, c, std::fabs(r), [&](int n) {
        return zone_meets_sphere(zs.table[static_cast<size_t>(n)], c, r);
    });
}

int find_zone_sphere_scan(const Zones& zs, Vec3 c, double r) {
    return scan(zs, [&](const Zone& z) { return zone_meets_sphere(z, c, r); });
}

namespace {
bool meets(const Zone& z, ZoneTest t, Vec3 p, Vec3 b) {
    return t == ZoneTest::kBox ? zone_meets_box(z, p, b) : zone_meets_sphere(z, p, b.x);
}
}  // namespace

int find_zone_with_id(const Zones& zs, int id, ZoneTest t, Vec3 p, Vec3 b) {
    double q = t == ZoneTest::kBox ? box_reach(b) : std::fabs(b.x);
    return candidates(zs, p, q, [&](int n) {
        const Zone& z = zs.table[static_cast<size_t>(n)];
        return z.id == id && meets(z, t, p, b);
    });
}

int find_zone_with_id_scan(const Zones& zs, int id, ZoneTest t, Vec3 p, Vec3 b) {
    return scan(zs, [&](const Zone& z) { return z.id == id && meets(z, t, p, b); });
}

int box_lookup(Vec3 pt, Vec3 b) {
    int n = find_zone_box(zones(), pt, b);
    return n < 0 ? -1 : zones().table[static_cast<size_t>(n)].id;
}

}  // namespace zor::render
