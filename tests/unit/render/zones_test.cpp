// Collision zones through scripts (no window): the table, its queries, the direct
// volume tests, and the lock zones of the camera and objects.
#include "render/zones.h"

#include <gtest/gtest.h>

#include <string>

#include "common/harness.h"

namespace zor::test {
namespace {

// Runs body after a declaration of INT i, n and FLOAT x, y, z; returns the error text.
std::string run(const std::string& body) {
    // The variables and the zone table can still be read once the script has exited, which is how
    // the tests get at results through int_var, float_var and render::zones().
    return run_script("<INT i, n, c><FLOAT x, y, z>" + body + "<EXIT>").error;
}

// The condition of a CHECK_ command: c := 1 when it holds, else 0.
bool holds(const std::string& check, const std::string& zones = "") {
    // c is cleared first, so a check that skips its block leaves 0 and not a stale 1.
    std::string error = run(zones + "<LD c, 0>" + check + "{ <LD c, 1> }");
    // A check that stopped with an error would also leave c at 0 and look like one that is false;
    // the error text tells the two apart.
    EXPECT_EQ(error, "NO ERROR\n") << check;
    return int_var("c") == 1;
}

TEST(Zones, PointBoundsAreExclusive) {
    // Centre and then size: the zone spans -0.5 to 0.5 on each axis. No SET_CONDITION_ID comes
    // before it, so its id is the default 0, and -1 means that no zone holds the point.
    const std::string unit = "<DEFINE_CONDITION 0, 0, 0, 1, 1, 1>";
    struct Case {
        const char* point;
        int id;
    };
    for (const Case& c : {Case{"0.5, 0, 0", -1}, Case{"0.49, 0, 0", 0}, Case{"0, -0.5, 0", -1},
                          Case{"0, 0, 0.49", 0}, Case{"0, 0, -0.51", -1}}) {
        run(unit + "<GET_CONDITION_ID i, " + c.point + ">");
        EXPECT_EQ(int_var("i"), c.id) << c.point;
    }
}

TEST(Zones, TheLastDefinedZoneWinsButCheckByIdSeesEveryZone) {
    // Along X the first zone spans -1 to 1 and the second -0.5 to 1.5, so the origin lies in both.
    // Ids are chosen by the script, while numbers count definitions from 0: the winner has id 2
    // but number 1.
    const std::string zones =
        "<SET_CONDITION_ID 1><DEFINE_CONDITION 0, 0, 0, 2, 2, 2>"
        "<SET_CONDITION_ID 2><DEFINE_CONDITION 0.5, 0, 0, 2, 2, 2>";
    run(zones + "<GET_CONDITION_ID i, 0, 0, 0><GET_CONDITION_NUMBER n, 0, 0, 0>");
    EXPECT_EQ(int_var("i"), 2);
    EXPECT_EQ(int_var("n"), 1);
    EXPECT_TRUE(holds("<CHECK_CONDITION_ID 1, 0, 0, 0>", zones));
    EXPECT_TRUE(holds("<CHECK_CONDITION_NUMBER 0, 0, 0, 0>", zones));
    // The point -0.8 is inside zone 0 only, so asking for number 1 fails there.
    EXPECT_FALSE(holds("<CHECK_CONDITION_NUMBER 1, -0.8, 0, 0>", zones));
    // Numbers outside the table, here 2 and -1, make a check false without an error, since holds
    // also expects NO ERROR. The GET_ commands that read a zone's values report an error instead.
    EXPECT_FALSE(holds("<CHECK_CONDITION_NUMBER 2, 0, 0, 0>", zones));
    EXPECT_FALSE(holds("<CHECK_CONDITION_NUMBER -1, 0, 0, 0>", zones));
    EXPECT_FALSE(holds("<CHECK_CONDITION_ID 3, 0, 0, 0>", zones));
}

TEST(Zones, BoxAndSphereQueries) {
    const std::string zones = "<SET_CONDITION_ID 7><DEFINE_CONDITION 0, 0, 0, 1, 1, 1>";
    // A box of size 1 centred at 0.9 reaches to 0.4: inside the zone's 0.5.
    run(zones +
        "<GET_CONDITION_ID_BOX i, 0.9, 0, 0, 1, 1, 1>"
        "<GET_CONDITION_NUMBER_BOX n, 1.1, 0, 0, 1, 1, 1>");
    EXPECT_EQ(int_var("i"), 7);
    // The box at 1.1 reaches only to 0.6, short of the face at 0.5.
    EXPECT_EQ(int_var("n"), -1);
    // The sphere's centre is 0.5 from the zone's face at x = 0.5. Radius 0.5 just touches and
    // counts as a hit, unlike a point on the face, which is outside; 0.49 misses.
    run(zones +
        "<GET_CONDITION_ID_SPHERE i, 1, 0, 0, 0.5>"
        "<GET_CONDITION_NUMBER_SPHERE n, 1, 0, 0, 0.49>");
    EXPECT_EQ(int_var("i"), 7);
    EXPECT_EQ(int_var("n"), -1);
    EXPECT_TRUE(holds("<CHECK_CONDITION_ID_BOX 7, 0.9, 0, 0, 1, 1, 1>", zones));
    EXPECT_TRUE(holds("<CHECK_CONDITION_NUMBER_SPHERE 0, 0, 1, 0, 0.5>", zones));
    EXPECT_FALSE(holds("<CHECK_CONDITION_ID_SPHERE 7, 0, 1, 0, 0.49>", zones));
    EXPECT_FALSE(holds("<CHECK_CONDITION_NUMBER_BOX 0, 0, 0, 1.1, 1, 1, 1>", zones));
}

TEST(Zones, RotatedZones) {
    // Size 2 turned 45 degrees about Y: the corner reaches sqrt(2) along X.
    const std::string zones = "<DEFINE_ROTATED_CONDITION 0, 0, 0, 2, 2, 2, 0, 45, 0>";
    // Both answers would swap if the rotation were ignored: unrotated, the zone ends at 1 on each
    // axis, which leaves out 1.2 and takes in (0.9, 0.9). Turned, it holds points with |x| + |z|
    // below 1.414, and 0.9 + 0.9 is 1.8.
    run(zones + "<GET_CONDITION_NUMBER n, 1.2, 0, 0><GET_CONDITION_NUMBER i, 0.9, 0, 0.9>");
    EXPECT_EQ(int_var("n"), 0);
    EXPECT_EQ(int_var("i"), -1);
    // Rotated about Z by 90, a long thin box along X becomes one along Y.
    const std::string thin = "<DEFINE_ROTATED_CONDITION 0, 0, 0, 4, 0.2, 0.2, 0, 0, 90>";
    run(thin + "<GET_CONDITION_NUMBER n, 0, 1.5, 0><GET_CONDITION_NUMBER i, 1.5, 0, 0>");
    EXPECT_EQ(int_var("n"), 0);
    EXPECT_EQ(int_var("i"), -1);
    // After the turn the box spans -0.1 to 0.1 along X, so a centre at 0.3 is 0.2 away, within the
    // radius of 0.25, while one at 0.4 is 0.3 away.
    EXPECT_TRUE(holds("<CHECK_CONDITION_NUMBER_SPHERE 0, 0.3, 1.5, 0, 0.25>", thin));
    EXPECT_FALSE(holds("<CHECK_CONDITION_NUMBER_SPHERE 0, 0.4, 1.5, 0, 0.25>", thin));
}

TEST(Zones, StoredValuesAndTheirErrors) {
    // Nine different values, so a result taken from the wrong field or axis shows up.
    std::string error =
        run("<DEFINE_ROTATED_CONDITION 1, 2, 3, 4, 5, 6, 7, 8, 9>"
            "<GET_CONDITION_CENTER_POSITION x, y, z, 0>");
    EXPECT_EQ(error, "NO ERROR\n");
    EXPECT_EQ(float_var("x"), 1);
    EXPECT_EQ(float_var("z"), 3);
    run("<DEFINE_ROTATED_CONDITION 1, 2, 3, 4, 5, 6, 7, 8, 9><GET_CONDITION_SIZE x, y, z, 0>");
    EXPECT_EQ(float_var("y"), 5);
    run("<DEFINE_ROTATED_CONDITION 1, 2, 3, 4, 5, 6, 7, 8, 9><GET_CONDITION_ROTATION x, y, z, 0>");
    EXPECT_EQ(float_var("z"), 9);
    // A number outside the table: the message, and with catching the results of the
    // last successful call.
    for (const char* number : {"-1", "1", "1e30", "-1e30"}) {
        // The size query sets x to 4 and LD clears it, so finding 4 again proves that the failed
        // query wrote back the earlier results. With one zone defined, number 1 is the first past
        // the end.
        error =
            run("<ENABLE_ERROR_CATCHING><DEFINE_CONDITION 1, 2, 3, 4, 5, 6>"
                "<GET_CONDITION_SIZE x, y, z, 0><LD x, 0>"
                "<GET_CONDITION_CENTER_POSITION x, y, z, " +
                std::string(number) + ">");
        EXPECT_NE(error.find("Error: condition number"), std::string::npos) << number;
        EXPECT_EQ(float_var("x"), 4) << number;
    }
    // Without catching, and with no zone defined, the whole message is compared.
    error = run("<GET_CONDITION_SIZE x, y, z, -1>");
    EXPECT_EQ(error, "Error: condition number -1 is not defined\n");
}

TEST(Zones, TableLimitAndReset) {
    // The loop asks for more zones than the 4096 the table takes. Catching lets the script go on
    // to the query, which finds the last zone that fitted, number 4095, centred at x = 4095.
    std::string error = run(
        "<ENABLE_ERROR_CATCHING><FOR i, 0, i+1><IFS i, 4097>{ <DEFINE_CONDITION i, 0, 0, 1, 1, 1> }"
        "<GET_CONDITION_NUMBER n, 4095, 0, 0>");
    EXPECT_EQ(error, "Error: To many defined conditions.\n");
    EXPECT_EQ(int_var("n"), 4095);
    EXPECT_EQ(render::zones().table.size(), 4096u);
    error = run("<FOR i, 0, i+1><IFS i, 4097>{ <DEFINE_CONDITION i, 0, 0, 1, 1, 1> }");
    EXPECT_EQ(error, "Error: To many defined conditions.\n");

    // The reset empties the table and also puts the current id back to 0: the zone defined after
    // it does not get id 5.
    run("<SET_CONDITION_ID 5><DEFINE_CONDITION 0, 0, 0, 1, 1, 1><RESET_CONDITIONS>"
        "<GET_CONDITION_ID i, 0, 0, 0><DEFINE_CONDITION 0, 0, 0, 1, 1, 1>"
        "<GET_CONDITION_ID n, 0, 0, 0>");
    EXPECT_EQ(int_var("i"), -1);
    EXPECT_EQ(int_var("n"), 0);
}

TEST(Zones, DirectVolumeTests) {
    struct Case {
        const char* check;
        bool holds;
    };
    // Volumes that merely share a face do not overlap, but a sphere that touches a box does. For
    // the sphere at (1, 1, 0) the nearest box point is the edge at (0.5, 0.5), 0.70711 away, so
    // 0.7072 hits and 0.707 misses. The turned box reaches 1.414, leaving 0.186 to the sphere at
    // 1.6; unturned, the gap is 0.6.
    const Case cases[] = {
        {"<CHECK_ZONE 0, 0, 10, 10, 10, 0, 10, 10>", false},
        {"<CHECK_ZONE 0, 0, 10, 10, 9.5, 9.5, 10, 10>", true},
        {"<CHECK_3D_AREA 0.49, 0, 0, 0, 0, 0, 1, 1, 1>", true},
        {"<CHECK_3D_AREA 0.5, 0, 0, 0, 0, 0, 1, 1, 1>", false},
        {"<CHECK_TWO_BOXES 0, 0, 0, 1, 1, 1, 0.99, 0, 0, 1, 1, 1>", true},
        {"<CHECK_TWO_BOXES 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1>", false},
        {"<CHECK_3D_ROTATED_AREA 1.2, 0, 0, 0, 0, 0, 2, 2, 2, 0, 45, 0>", true},
        {"<CHECK_3D_ROTATED_AREA 1.2, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0>", false},
        // The box at (2, 0, 0) turned 90 degrees about Z around the origin sits at (0, 2, 0).
        {"<CHECK_3D_ROTATED_AROUND_AREA 0, 2, 0, 2, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 90>", true},
        {"<CHECK_3D_ROTATED_AROUND_AREA 2, 0, 0, 2, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 90>", false},
        {"<CHECK_BOX_SPHERE 0, 0, 0, 1, 1, 1, 1, 0, 0, 0.5>", true},
        {"<CHECK_BOX_SPHERE 0, 0, 0, 1, 1, 1, 1, 0, 0, 0.49>", false},
        {"<CHECK_BOX_SPHERE 0, 0, 0, 1, 1, 1, 1, 1, 0, 0.7072>", true},
        {"<CHECK_BOX_SPHERE 0, 0, 0, 1, 1, 1, 1, 1, 0, 0.707>", false},
        {"<CHECK_ROTATED_BOX_SPHERE 0, 0, 0, 2, 2, 2, 0, 45, 0, 1.6, 0, 0, 0.2>", true},
        {"<CHECK_ROTATED_BOX_SPHERE 0, 0, 0, 2, 2, 2, 0, 0, 0, 1.6, 0, 0, 0.2>", false},
    };
    for (const Case& c : cases) EXPECT_EQ(holds(c.check), c.holds) << c.check;
}

TEST(Zones, EmptyTableFindsNothing) {
    run("<GET_CONDITION_ID i, 0, 0, 0><GET_CONDITION_NUMBER_SPHERE n, 0, 0, 0, 100>");
    EXPECT_EQ(int_var("i"), -1);
    EXPECT_EQ(int_var("n"), -1);
    // 0 is both the default id and the first number, so an empty table must not match it by
    // accident.
    EXPECT_FALSE(holds("<CHECK_CONDITION_ID 0, 0, 0, 0>"));
    EXPECT_FALSE(holds("<CHECK_CONDITION_NUMBER 0, 0, 0, 0>"));
}

// Each axis of a move is tested alone, so the camera slides along a wall.
TEST(Zones, LockZonesBlockTheCameraPerAxis) {
    std::string error =
        run("<SET_CONDITION_ID 3><DEFINE_CONDITION 0, 0, 0, 10, 10, 1>"
            "<SET_CAMERA_LOCK_ID_BOX 3, 0.2, 0.2, 0.2>"
            "<SET_CAMERA_POSITION 0, 0, 1><SET_CAMERA_ANGLE 0, 45, 0>"
            "<ADJUST_CAMERA x, y, z, 0, 0, 1>");
    EXPECT_EQ(error, "NO ERROR\n");
    // Forward at yaw 45 is (-0.707, 0, -0.707): z would enter the wall (0.293 < 0.6).
    EXPECT_NEAR(float_var("x"), -0.707107, 1e-5);
    EXPECT_NEAR(float_var("z"), 1, 1e-9);
    // Another id is not felt; a later zone of another id hides the lock zone.
    run("<SET_CONDITION_ID 3><DEFINE_CONDITION 0, 0, 0, 10, 10, 1>"
        "<SET_CAMERA_LOCK_ID 4><SET_CAMERA_POSITION 0, 0, 1><ADJUST_CAMERA x, y, z, 0, 0, 1>");
    // No angle is set in this run, so reaching z = 0 also needs the yaw of 45 from the run before
    // to be gone.
    EXPECT_NEAR(float_var("z"), 0, 1e-9);
    run("<SET_CONDITION_ID 3><DEFINE_CONDITION 0, 0, 0, 10, 10, 1>"
        "<SET_CONDITION_ID 9><DEFINE_CONDITION 0, 0, 0, 10, 10, 1>"
        "<SET_CAMERA_LOCK_ID 3><SET_CAMERA_POSITION 0, 0, 1><ADJUST_CAMERA x, y, z, 0, 0, 1>");
    EXPECT_NEAR(float_var("z"), 0, 1e-9);
}

TEST(Zones, LockZonesBlockObjects) {
    std::string error =
        run("<SET_CONDITION_ID 1><DEFINE_CONDITION 2, 0, 0, 1, 10, 10>"
            "<SET_OBJECT_LOCK_ID 1><MOVE 1, 0, 0><ROTATE 0, -90, 0>"
            "<ADJUST_OBJECT x, y, z, 1>");
    EXPECT_EQ(error, "NO ERROR\n");
    // Heading of yaw -90 is +X; the move to x = 2 would enter the zone.
    EXPECT_NEAR(float_var("x"), 1, 1e-9);
    // From x = 0 the same step ends at 1, short of the zone's face at 1.5, so here 1 means a free
    // move and above it meant a blocked one.
    run("<SET_CONDITION_ID 1><DEFINE_CONDITION 2, 0, 0, 1, 10, 10>"
        "<SET_OBJECT_LOCK_ID 1><MOVE 0, 0, 0><ROTATE 0, -90, 0><ADJUST_OBJECT x, y, z, 1>");
    EXPECT_NEAR(float_var("x"), 1, 1e-9);
}

TEST(Zones, HugeAndNotANumberValuesGiveDefinedResults) {
    std::string error =
        run("<SET_CONDITION_ID 1e300><DEFINE_CONDITION 1e308, -1e308, 0, 1e308, 1e308, 1e308>"
            "<DEFINE_ROTATED_CONDITION 0, 0, 0, 1, 1, 1, 1e300, -1e300, 1e300>"
            "<GET_CONDITION_ID i, 0, 0, 0><GET_CONDITION_NUMBER_SPHERE n, 0, 0, 0, 1e300>"
            "<CHECK_CONDITION_ID_BOX 1e300, 0, 0, 0, 1e300, 1e300, 1e300>{ }");
    EXPECT_EQ(error, "NO ERROR\n");
    // An id too large for an int is held at the largest int, not wrapped.
    EXPECT_EQ(render::zones().table[0].id, 2147483647);
}

}  // namespace
}  // namespace zor::test
