// The zone index against the plain scan of the table: random tables (clustered and
// spread, rotated and not, odd sizes and values) and random point, box, sphere and
// by-id queries must give the same zone number every time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "common/harness.h"
#include "render/zones.h"

namespace zor::test {
namespace {

using render::Vec3;

struct Gen {
    std::mt19937_64 rng;
    double scale;
    explicit Gen(uint64_t seed, double s) : rng(seed), scale(s) {}
    double uni(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    int pick(int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }
    // Mostly ordinary numbers, sometimes a value that stresses the bounds.
    double odd(double ordinary) {
        switch (pick(40)) {
            case 0: return std::numeric_limits<double>::quiet_NaN();
            case 1: return std::numeric_limits<double>::infinity();
            case 2: return -ordinary;
            case 3: return 0;
            case 4: return 1e12;
            default: return ordinary;
        }
    }
    Vec3 point() { return {uni(-scale, scale), uni(-scale / 4, scale / 4), uni(-scale, scale)}; }
    Vec3 size() {
        double big = pick(10) == 0 ? scale : 1;
        return {odd(uni(0, 3) * big), odd(uni(0, 3) * big), odd(uni(0, 3) * big)};
    }
};

void fill(render::Zones& zs, Gen& g, int count, bool with_odd) {
    for (int i = 0; i < count; ++i) {
        bool rotated = g.pick(3) == 0;
        Vec3 angles = rotated ? Vec3{g.uni(-180, 180), g.uni(-180, 180), g.uni(-180, 180)} : Vec3{};
        Vec3 centre = g.point();
        Vec3 size = with_odd ? g.size() : Vec3{g.uni(0.1, 3), g.uni(0.1, 3), g.uni(0.1, 3)};
        if (with_odd && g.pick(50) == 0) centre.x = std::numeric_limits<double>::quiet_NaN();
        render::add_zone(zs, render::make_zone(centre, size, angles, rotated, g.pick(5)));
    }
}

// Queries near existing zones (their centres, faces and corners) and anywhere.
Vec3 query_point(const render::Zones& zs, Gen& g) {
    if (zs.table.empty() || g.pick(3) == 0) return g.point();
    const render::Zone& z = zs.table[static_cast<size_t>(g.pick(static_cast<int>(zs.table.size())))];
    Vec3 p = z.centre;
    double f = g.pick(2) ? 0.5 : g.uni(-0.7, 0.7);
    p.x += z.size.x * f;
    p.y += z.size.y * (g.pick(2) ? 0.0 : g.uni(-0.6, 0.6));
    p.z += z.size.z * g.uni(-0.6, 0.6);
    return p;
}

void compare(const render::Zones& zs, Gen& g, int queries, int* hits) {
    for (int q = 0; q < queries; ++q) {
        Vec3 p = query_point(zs, g);
        Vec3 b{};
        if (g.pick(2)) b = {g.odd(g.uni(0, 2)), g.odd(g.uni(0, 2)), g.odd(g.uni(0, 2))};
        double r = g.odd(g.uni(0, 2));
        int id = g.pick(5);
        int box = render::find_zone_box(zs, p, b);
        ASSERT_EQ(box, render::find_zone_box_scan(zs, p, b)) << p.x << " " << p.y << " " << p.z;
        ASSERT_EQ(render::find_zone_box(zs, p, {}), render::find_zone_box_scan(zs, p, {}));
        ASSERT_EQ(render::find_zone_sphere(zs, p, r), render::find_zone_sphere_scan(zs, p, r));
        for (render::ZoneTest t : {render::ZoneTest::kBox, render::ZoneTest::kSphere}) {
            Vec3 v = t == render::ZoneTest::kBox ? b : Vec3{r, 0, 0};
            ASSERT_EQ(render::find_zone_with_id(zs, id, t, p, v),
                      render::find_zone_with_id_scan(zs, id, t, p, v));
        }
        if (box >= 0) ++*hits;
    }
}

TEST(ZoneIndex, AgreesWithTheScanOnRandomTablesAndQueries) {
    struct Case {
        double scale;
        int count;
        bool odd;
    };
    int hits = 0;
    uint64_t seed = 1;
    for (const Case& c : {Case{10, 20, false}, Case{50, 300, false}, Case{200, 4096, false},
                          Case{20, 500, true}, Case{1e6, 200, true}, Case{1e-3, 100, false}}) {
        Gen g(seed++, c.scale);
        render::Zones zs;
        // Queries between definitions, as the index grows and is rebuilt.
        for (int added = 0; added < c.count;) {
            int step = std::min(c.count - added, 1 + g.pick(std::max(1, c.count / 4)));
            fill(zs, g, step, c.odd);
            added += step;
            compare(zs, g, 200, &hits);
        }
        render::clear_zones(zs);
        EXPECT_EQ(render::find_zone_box(zs, {0, 0, 0}, {}), -1);
        fill(zs, g, 30, c.odd);
        compare(zs, g, 200, &hits);
    }
    // The queries found zones often enough to mean something.
    EXPECT_GT(hits, 500);
}

// Through the commands: definitions, a reset, and queries agree with the scan of the
// table the commands built.
TEST(ZoneIndex, KeptUpToDateByTheZoneCommands) {
    RunResult r = run_script(
        "<INT a, b, c, d><DEFINE_CONDITION 0, 0, 0, 2, 2, 2><SET_CONDITION_ID 7>"
        "<DEFINE_ROTATED_CONDITION 0.5, 0, 0, 2, 2, 2, 0, 45, 0><GET_CONDITION_NUMBER a, 0.9, 0, 0>"
        "<RESET_CONDITIONS><GET_CONDITION_NUMBER b, 0, 0, 0>"
        "<DEFINE_CONDITION 100, 0, 0, 1, 1, 1><GET_CONDITION_ID c, 100, 0, 0>"
        "<GET_CONDITION_ID_SPHERE d, 102, 0, 0, 1.5><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("a"), 1);
    EXPECT_EQ(int_var("b"), -1);
    EXPECT_EQ(int_var("c"), 0);
    EXPECT_EQ(int_var("d"), 0);
    render::Zones& zs = render::zones();
    ASSERT_EQ(zs.table.size(), 1u);
    EXPECT_EQ(render::find_zone_box(zs, {100, 0, 0}, {}), 0);
}

}  // namespace
}  // namespace zor::test
