// The camera, the pending object transform, the matrix depth and the CALC_ commands
// through scripts, without a window.
#include "render/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/harness.h"

namespace zor::test {
namespace {

// Each call is a whole script with its own declarations, and the expected values count on camera
// and object being back in their start-up state. The variables are read after the script has
// ended, through float_var; the returned text is "NO ERROR\n" when nothing failed.
std::string run(const std::string& body) {
    return run_script("<FLOAT x, y, z, a, b, c>" + body + "<EXIT>").error;
}

void expect_xyz(double x, double y, double z, const std::string& what, double tol = 1e-5) {
    EXPECT_NEAR(float_var("x"), x, tol) << what;
    EXPECT_NEAR(float_var("y"), y, tol) << what;
    EXPECT_NEAR(float_var("z"), z, tol) << what;
}

TEST(Camera, LimitsApplyToRotationNotToSettingTheAngle) {
    struct Case {
        const char* script;
        double pitch;
    };
    // The upper limit comes first, then the lower: 25 + 10 = 35 stops at 30. With the two given
    // the wrong way round (-10, 10) the result is 10 from either side, as happens when the angle
    // is first cut to the upper limit and then raised to the lower. Setting the angle outright
    // passes the limits, hence 80.
    for (const Case& c : {
             Case{"<SET_CAMERA_LIMIT_UD 30, -30><ROTATE_CAMERA 25, 0, 0><ROTATE_CAMERA 10, 0, 0>",
                  30},
             Case{"<SET_CAMERA_LIMIT_UD -10, 10><ROTATE_CAMERA 50, 0, 0>", 10},
             Case{"<SET_CAMERA_LIMIT_UD -10, 10><ROTATE_CAMERA -50, 0, 0>", 10},
             Case{"<SET_CAMERA_LIMIT_UD 30, -30><SET_CAMERA_ANGLE 80, 0, 0>", 80},
             Case{"<SET_CAMERA_LIMIT_UD 30, -30><DISABLE_CAMERA_LIMIT_UD><ROTATE_CAMERA 45, 0, 0>",
                  45},
         }) {
        run(std::string(c.script) + "<GET_CAMERA_ANGLE_X x>");
        EXPECT_DOUBLE_EQ(float_var("x"), c.pitch) << c.script;
    }
    // Only yaw is held by this limit: 100 stops at 90, while the third angle adds up freely to 5 +
    // 5 = 10.
    run("<SET_CAMERA_LIMIT_LR 90, -90><ROTATE_CAMERA 0, 100, 5><ROTATE_CAMERA 0, 0, 5>"
        "<GET_CAMERA_ANGLE x, y, z>");
    expect_xyz(0, 90, 10, "yaw limit");
}

TEST(Camera, AdjustMovesAlongItsOwnAxesWithLocks) {
    // The last three arguments are the steps sideways, up and forward. The start-up camera stands
    // at (0, 0, 5) and looks along negative z, so one step forward gives z = 4.
    run("<ADJUST_CAMERA x, y, z, 0, 0, 1>");
    expect_xyz(0, 0, 4, "forward from the start-up camera");
    run("<ADJUST_CAMERA x, y, z, 0, 1, 0>");
    expect_xyz(0, 0, 5, "Y is locked at start-up");
    run("<UNLOCK_CAMERA_Y><ADJUST_CAMERA x, y, z, 0, 1, 0>");
    expect_xyz(0, 1, 5, "up once unlocked");
    run("<ADJUST_CAMERA x, y, z, 1, 0, 0>");
    expect_xyz(1, 0, 5, "side");
    // At yaw 90 forward is negative x, so a step of 2 changes x alone. The next run locks X and
    // thereby stands still, as cos 90 leaves nothing for z but a rounding error within the
    // tolerance.
    run("<SET_CAMERA_ANGLE 0, 90, 0><ADJUST_CAMERA x, y, z, 0, 0, 2>");
    expect_xyz(-2, 0, 5, "forward at yaw 90");
    run("<LOCK_CAMERA_X><SET_CAMERA_ANGLE 0, 90, 0><ADJUST_CAMERA x, y, z, 0, 0, 2>");
    expect_xyz(0, 0, 5, "X locked");
    // Y has to be unlocked first, otherwise looking straight up would allow no movement at all.
    run("<UNLOCK_CAMERA_Y><SET_CAMERA_ANGLE 90, 0, 0><ADJUST_CAMERA x, y, z, 0, 0, 1>");
    expect_xyz(0, 1, 5, "forward looking straight up");
    // The steps are all 0: calling the command is enough to leave look-at mode, even when the
    // camera does not move.
    run("<CAMERA_LOOK_AT 1, 2, 3><ADJUST_CAMERA x, y, z, 0, 0, 0>");
    EXPECT_FALSE(render::camera().look_at_mode);
}

TEST(Camera, PredictedPositions) {
    run("<SET_CAMERA_POSITION 1, 2, 3><GET_CAMERA_NEXT_POSITION x, y, z, 2>");
    expect_xyz(1, 2, 1, "ahead");
    // At pitch 30 and yaw 90 a distance of 2 splits into 2 cos 30 along negative x and 2 sin 30 =
    // 1 upward, so y goes from 2 to 3. The start-up lock on Y, which holds back ADJUST_CAMERA,
    // does not affect a prediction.
    run("<SET_CAMERA_POSITION 1, 2, 3><SET_CAMERA_ANGLE 30, 90, 0>"
        "<GET_CAMERA_NEXT_X x, 2><GET_CAMERA_NEXT_Y y, 2><GET_CAMERA_NEXT_Z z, 2>");
    expect_xyz(1 - 2 * std::cos(M_PI / 6), 3, 3, "one coordinate at a time");
    // The sideways prediction adds d sin(pitch) to y, unlike ADJUST_CAMERA.
    run("<SET_CAMERA_ANGLE 30, 0, 0><GET_CAMERA_NEXT_LR_POSITION x, y, z, 2>");
    expect_xyz(2 * std::cos(M_PI / 6), 1, 5, "sideways");
    run("<SET_CAMERA_ANGLE 30, 0, 0><GET_CAMERA_NEXT_LR_X x, 2><GET_CAMERA_NEXT_LR_Y y, 2>"
        "<GET_CAMERA_NEXT_LR_Z z, 2>");
    expect_xyz(2 * std::cos(M_PI / 6), 1, 5, "sideways, one coordinate at a time");
    run("<SET_CAMERA_POSITION 4, 5, 6><GET_CAMERA_POSITION x, y, z>");
    expect_xyz(4, 5, 6, "position");
    run("<SET_CAMERA_POSITION 4, 5, 6><GET_CAMERA_X x><GET_CAMERA_Y y><GET_CAMERA_Z z>");
    expect_xyz(4, 5, 6, "position one by one");
    run("<SET_CAMERA_ANGLE 1, 2, 3><GET_CAMERA_ANGLE_X x><GET_CAMERA_ANGLE_Y y>"
        "<GET_CAMERA_ANGLE_Z z>");
    expect_xyz(1, 2, 3, "angles one by one");
}

TEST(Camera, SettingsAreStored) {
    run("<SET_CAMERA_LENS 45><SET_CAMERA_FROMTO 0.5, 100>"
        "<SET_MOUSE_CAMERA_ROTATION_SPEED 2><SET_MOUSE_CAMERA_ROTATION_INERTIA 0.5>");
    const render::Camera& c = render::camera();
    EXPECT_EQ(c.lens, 45);
    EXPECT_EQ(c.near_plane, 0.5);
    EXPECT_EQ(c.far_plane, 100);
    // The script's speed is stored as hundredths: 2 becomes 0.02. Code that reads the field must
    // not scale it again.
    EXPECT_DOUBLE_EQ(c.mouse_speed, 0.02);
    EXPECT_EQ(c.mouse_inertia, 0.5);
    run("<ENABLE_MOUSE_CAMERA><ENABLE_MOUSE_CAMERA>");
    EXPECT_TRUE(render::camera().mouse_camera);
    run("<ENABLE_MOUSE_CAMERA><DISABLE_MOUSE_CAMERA>");
    EXPECT_FALSE(render::camera().mouse_camera);
}

TEST(ObjectTransform, HeadingFromTheVirtualAngles) {
    run("<ROTATE 0, 90, 0><GET_OBJECT_NEXT_POSITION x, y, z, 1>");
    expect_xyz(-1, 0, 0, "yaw 90");
    // Each call adds to the angle instead of replacing it, so 45 + 45 = 90 gives the same heading
    // as the single ROTATE above.
    run("<SET_OBJECT_VIRTUAL_ANGLE 0, 45, 0><SET_OBJECT_VIRTUAL_ANGLE 0, 45, 0>"
        "<GET_OBJECT_NEXT_X x, 1><GET_OBJECT_NEXT_Y y, 1><GET_OBJECT_NEXT_Z z, 1>");
    expect_xyz(-1, 0, 0, "two virtual angles of 45 add up");
    run("<MOVE 1, 2, 3><ROTATE 90, 0, 0><GET_OBJECT_NEXT_POSITION x, y, z, 2>");
    expect_xyz(1, 4, 3, "pitch 90");
    // Without the lock the step of 1 ahead would lower z from 3 to 2, as the run after this one
    // shows.
    run("<MOVE 1, 2, 3><LOCK_OBJECT_Z><ADJUST_OBJECT x, y, z, 1>");
    expect_xyz(1, 2, 3, "Z locked");
    run("<MOVE 1, 2, 3><ADJUST_OBJECT x, y, z, 1>");
    expect_xyz(1, 2, 2, "ahead");
    const render::ObjectTransform& o = render::object();
    // The adjusted z is also found in the object's look_at, so the command changes the pending
    // transform as well as its three output variables.
    EXPECT_EQ(o.look_at.z, 2);
}

TEST(ObjectTransform, BeginObjectResetsAllButPivotLocksAndLockZone) {
    // Every value is set to something other than its default before BEGIN_OBJECT, so a field that
    // was not reset shows up. ROTATE_AROUND fills two fields with different fates: the pivot 4, 5,
    // 6 is kept, while the angles 7, 8, 9 go back to 0.
    run("<MOVE 1, 2, 3><ROTATE 10, 20, 30><SCALE 2, 2, 2><STRETCH 3, 3, 3>"
        "<ROTATE_AROUND 4, 5, 6, 7, 8, 9><OBJ_LOOK_AT 1, 1, 1><LOCK_OBJECT_X>"
        "<SET_OBJECT_LOCK_ID_BOX 2, 1, 1, 1><BEGIN_OBJECT><END_OBJECT>");
    const render::ObjectTransform& o = render::object();
    EXPECT_EQ(o.position.x, 0);
    EXPECT_EQ(o.look_at.x, 0);
    EXPECT_EQ(o.rotation.z, 0);
    EXPECT_EQ(o.virtual_angles.y, 0);
    EXPECT_EQ(o.scale.x, 1);
    EXPECT_EQ(o.stretch.y, 1);
    EXPECT_EQ(o.around.z, 0);
    EXPECT_EQ(o.pivot.z, 6);
    EXPECT_TRUE(o.lock_x);
    EXPECT_EQ(o.lock.id, 2);
    EXPECT_EQ(o.lock.box.y, 1);
}

TEST(MatrixStack, DepthMessagesAndCounting) {
    std::string push15;
    for (int i = 0; i < 15; ++i) push15 += "<GL_PUSH_MATRIX>";
    // With error catching on, the script runs to its end, and the depth of 15 shows that a push
    // that reports the error is counted too.
    EXPECT_EQ(run("<ENABLE_ERROR_CATCHING>" + push15),
              "Error: Too many <GL_PUSH_MATRIX> commands\n");
    EXPECT_EQ(render::object().push_depth, 15);
    EXPECT_EQ(run(push15), "Error: Too many <GL_PUSH_MATRIX> commands\n");
    EXPECT_EQ(run("<GL_PUSH_MATRIX><GL_POP_MATRIX><GL_TRANSLATE 1, 2, 3><GL_SCALE 1, 1, 1>"
                  "<GL_ROTATE 90, 0, 1, 0><GL_LOAD_IDENTITY>"),
              "NO ERROR\n");
    EXPECT_EQ(run("<ENABLE_ERROR_CATCHING><GL_POP_MATRIX><GL_POP_MATRIX>"),
              "Error: Missing coresponding <GL_PUSH_MATRIX> for this <GL_POP_MATRIX> command\n");
    // Pops are counted in the same way, even when they fail: two without a push leave the depth at
    // -2 instead of stopping at 0.
    EXPECT_EQ(render::object().push_depth, -2);
}

TEST(Calc, Results) {
    struct Case {
        const char* command;
        double x, y, z;
    };
    const double s30 = 0.5, c30 = std::cos(M_PI / 6);
    // CALC_LOOK_AT_2D behaves like atan(dx / dy): (1, -1) gives -45, where a four-quadrant
    // arctangent would give 135, and two equal points give 0. In the CALC_NEXT_ cases the third
    // angle, 77, must have no effect on the result.
    const Case cases[] = {
        {"<CALC_DISTANCE x, 0, 0, 0, 0.3, 0.4, 0>", 0.5, 0, 0},
        {"<CALC_DISTANCE x, 1, 1, 1, 1, 1, 1>", 0, 0, 0},
        {"<CALC_ROTATE_AROUND_2D x, y, 1, 0, 0, 0, 90>", 0, 1, 0},
        {"<CALC_ROTATE_AROUND_2D x, y, 3, 2, 2, 2, 180>", 1, 2, 0},
        {"<CALC_LOOK_AT_2D x, 0, 0, 1, 1>", 45, 0, 0},
        {"<CALC_LOOK_AT_2D x, 0, 0, -1, 0>", -90, 0, 0},
        {"<CALC_LOOK_AT_2D x, 0, 0, 1, 0>", 90, 0, 0},
        {"<CALC_LOOK_AT_2D x, 0, 0, 0, 0>", 0, 0, 0},
        {"<CALC_LOOK_AT_2D x, 0, 0, 1, -1>", -45, 0, 0},
        {"<CALC_NEXT_COORDS x, y, z, 1, 2, 3, 30, 90, 77, 2>", 1 - 2 * c30, 2 + 2 * s30, 3},
        {"<CALC_NEXT_X x, 1, 30, 90, 77, 2>", 1 - 2 * c30, 0, 0},
        {"<CALC_NEXT_Y x, 2, 30, 90, 77, 2>", 3, 0, 0},
        {"<CALC_NEXT_Z x, 3, 0, 0, 77, 2>", 1, 0, 0},
        // About Y by 90 first: (1, 0, 0) -> (0, 0, -1); then about X by 90: -> (0, 1, 0).
        {"<CALC_ROTATE_AROUND_ZXY x, y, z, 1, 0, 0, 0, 0, 0, 90, 90, 0>", 0, 1, 0},
        // About Z by 90 first: (1, 0, 0) -> (0, 1, 0); then X by 90: -> (0, 0, 1).
        {"<CALC_ROTATE_AROUND_YXZ x, y, z, 1, 0, 0, 0, 0, 0, 90, 0, 90>", 0, 0, 1},
        {"<CALC_ROTATE_AROUND_YXZ x, y, z, 2, 1, 1, 1, 1, 1, 0, 90, 0>", 1, 1, 0},
    };
    for (const Case& c : cases) {
        // Many of these commands write only x. Setting y and z to 0 first lets one check of all
        // three coordinates serve every case.
        EXPECT_EQ(run(std::string("<LD y, 0><LD z, 0>") + c.command), "NO ERROR\n") << c.command;
        expect_xyz(c.x, c.y, c.z, c.command);
    }
}

TEST(Calc, NotANumberAndHugeValuesGiveDefinedResults) {
    // Differences such as 1e308 - (-1e308) overflow a double to infinity, and the second
    // ROTATE_CAMERA adds to angles that are already huge. None of this may end the script with an
    // error.
    EXPECT_EQ(run("<CALC_DISTANCE x, 1e308, 0, 0, -1e308, 0, 0>"
                  "<CALC_NEXT_COORDS x, y, z, 0, 0, 0, 1e308, 1e308, 0, 1e308>"
                  "<CALC_LOOK_AT_2D a, 0, 0, 1e308, 1e-308>"
                  "<ROTATE_CAMERA 1e308, 1e308, 1e308><ROTATE_CAMERA 1e308, 1e308, 1e308>"
                  "<ADJUST_CAMERA x, y, z, 1e308, 1e308, 1e308>"
                  "<SET_CAMERA_LOCK_ID 1e300>"),
              "NO ERROR\n");
    EXPECT_TRUE(std::isinf(float_var("a")) == false);
    // 1e300 does not fit an int, and a plain conversion would be undefined behaviour in C++, so
    // the ID has to stop at the largest int.
    EXPECT_EQ(render::camera().lock.id, 2147483647);
}

}  // namespace
}  // namespace zor::test
