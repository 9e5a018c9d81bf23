// Collision zones: the zone table (4096 boxes, optionally rotated, each with an id),
// the point, box and sphere queries, the table-free volume tests, and the box lookup
// that keeps the camera and objects out of their lock zones. Plain arithmetic, no GL.
// Other code may call box_lookup().
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/commands.h"
#include "render/geometry.h"

namespace zor::render {

constexpr int kMaxZones = 4096;

struct Zone {
    Vec3 centre, size, angles;
    int id = 0;
    bool rotated = false;
    // Rotated zones: the turn of an offset from the centre into the box's own frame
    // (the columns are the turned unit axes), worked out once at definition.
    Vec3 frame[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// A zone as the definition commands make it.
Zone make_zone(Vec3 centre, Vec3 size, Vec3 angles, bool rotated, int id);

// A spatial index over the zone table: a hashed uniform grid of cells, each listing
// (in ascending order) the zones whose bounds reach into it. Zones whose bounds are not
// finite or span too many cells are kept in a list checked by every query. The bounds
// are conservative, so the candidates of a query always include every zone that passes
// the exact test; the queries then run that test on the candidates only.
struct ZoneIndex {
    double cell = 0;  // edge of a cell; 0 until the first build
    size_t built_for = 0;  // table size at the last rebuild (the cell size is re-chosen
                           // when the table has doubled since)
    std::unordered_map<uint64_t, std::vector<int>> cells;
    std::vector<int> everywhere;
};

struct Zones {
    std::vector<Zone> table;  // the zone count is table.size()
    int current_id = 0;
    Vec3 last_query;  // what GET_CONDITION_CENTER_POSITION and kin gave last
    ZoneIndex index;
};

// Appends a zone to the table and the index (the caller checks kMaxZones).
void add_zone(Zones& zs, const Zone& z);
// Empties the table and the index.
void clear_zones(Zones& zs);

Zones& zones();

// Point in an unrotated box (bounds exclusive).
bool point_in_box(Vec3 p, Vec3 centre, Vec3 size);
// Point in a box rotated by angles (z about Z, then x about X, then y about Y).
bool point_in_rotated_box(Vec3 p, Vec3 centre, Vec3 size, Vec3 angles);
// Sphere meets an unrotated box (touching counts).
bool sphere_meets_box(Vec3 c, double r, Vec3 centre, Vec3 size);
bool sphere_meets_rotated_box(Vec3 c, double r, Vec3 centre, Vec3 size, Vec3 angles);

// Tests against one zone: a point, a box of size b centred at p, a sphere.
bool zone_contains(const Zone& z, Vec3 p);
bool zone_meets_box(const Zone& z, Vec3 p, Vec3 b);
bool zone_meets_sphere(const Zone& z, Vec3 c, double r);

// The number of the highest-numbered zone that contains the box (size 0: the point),
// or -1. Found through the index; find_zone_box_scan is the plain scan of the table
// from the highest number down, which the index must always agree with.
int find_zone_box(const Zones& zs, Vec3 p, Vec3 b);
int find_zone_box_scan(const Zones& zs, Vec3 p, Vec3 b);
// The same for a sphere, and for zones of one id (-1 when none passes).
int find_zone_sphere(const Zones& zs, Vec3 c, double r);
int find_zone_sphere_scan(const Zones& zs, Vec3 c, double r);
enum class ZoneTest { kBox, kSphere };
// The highest-numbered zone with this id meeting the box (kBox, size b) or the sphere
// (kSphere, radius b.x); -1 when none does.
int find_zone_with_id(const Zones& zs, int id, ZoneTest t, Vec3 p, Vec3 b);
int find_zone_with_id_scan(const Zones& zs, int id, ZoneTest t, Vec3 p, Vec3 b);
// The id of that zone, or -1: the lookup used by the lock zones.
int box_lookup(Vec3 p, Vec3 b);

extern const core::CommandTable kZoneCommands;

}  // namespace zor::render
