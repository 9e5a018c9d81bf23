// Meshes drawn under a private X server: a flat-coloured quad and a lit cube where
// their geometry and the pending object transform put them, vertex colours, the
// mirrored forms with their winding swap, the face orientation with its normal sign,
// and picking.
#include <gtest/gtest.h>

#include <string>

#include "common/harness.h"
#include "common/window.h"
#include "draw_support.h"
#include "mesh_support.h"

namespace zor::test {
namespace {

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255};

// A square of side 2 in the XY plane facing +Z, red corners on the left, blue on the
// right, with normals and texture coordinates given.
const char* const kQuad =
    "<NAME quad><NV 4><NN 1><NTC 1><NVC 2><NT 2>"
    "<V -1 -1 0><V 1 -1 0><V 1 1 0><V -1 1 0><N 0 0 1><TC 0 0><VC 1 0 0><VC 0 0 1>"
    "<TNTC 0,0,0,0, 1,0,0,1, 2,0,0,1><TNTC 0,0,0,0, 2,0,0,1, 3,0,0,0>";
// A triangle right of the origin and above it, facing +Z, without colours.
const char* const kCorner = "<NV 3><NT 1><V 0.5 0.5 0><V 1.5 0.5 0><V 0.5 1.5 0><T 0 1 2>";

class MeshDraw : public ::testing::Test {
   protected:
    TempDir dir{true};
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        install_drawing_commands();
        dir.write("quad.txt", kQuad);
        dir.write("corner.txt", kCorner);
        dir.write("flat_cube.txt", cube_text(false));
        dir.write("smooth_cube.txt", cube_text(true));
    }
    // A 64 x 64 window on black, meshes q, t, c loaded, the camera at (0, 0, 5).
    RunResult frame(const std::string& body) {
        testing::internal::CaptureStdout();
        RunResult r = run_script(
            "<MESH q, t, c><INT hit><LOAD_MESH q, \"quad.txt\"><LOAD_MESH t, \"corner.txt\">"
            "<SET_DISPLAY 64, 64, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0>"
            "<CLEAR><ACTIVATE_CAMERA>" +
            body + "<RENDER><EXIT>");
        testing::internal::GetCapturedStdout();
        return r;
    }
};

// At distance 5 with a 60 degree lens the half height of the view is 2.887 units: the
// quad's edges at x = ±1 land at pixels 32 ± 11.
TEST_F(MeshDraw, VertexColoursShowWhereTheQuadLies) {
    RunResult r = frame("<DISABLE_LIGHTING><DRAW_MESH q>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(22, 32, kRed, 24));   // near the left edge: mostly red
    EXPECT_TRUE(pixel_is(42, 32, kBlue, 24));  // near the right edge: mostly blue
    EXPECT_TRUE(pixel_is(32, 32, Rgb{128, 0, 128}, 12));
    EXPECT_TRUE(pixel_is(18, 32, kBlack));
    EXPECT_TRUE(pixel_is(46, 32, kBlack));
    EXPECT_TRUE(pixel_is(32, 18, kBlack));
    // The pending object transform moves it, and is reset after the draw.
    frame("<DISABLE_LIGHTING><MOVE 1.5, 0, 0><DRAW_MESH q><SET_COLOR 0, 1, 0><DRAW_MESH t>");
    EXPECT_TRUE(pixel_is(32, 32, kBlack));
    EXPECT_TRUE(pixel_is(48, 32, Rgb{128, 0, 128}, 12));
    // The uncoloured triangle takes the current colour; the quad left the GL colour at
    // its last vertex colour, which SET_COLOR replaced.
    EXPECT_TRUE(pixel_is(39, 18, kGreen));
}

// The cube of side 2 moved back by 1 has its front face at z = 0, where a square of side
// 2 lights exactly the same under a light straight along +Z.
TEST_F(MeshDraw, LitCubeShowsItsFrontFaceAsALitSquareThere) {
    const std::string light =
        "<ENABLE_LIGHTING><POINTLIGHT 0, 0, 0, 1><SET_SPECULAR 0, 0, 0><SET_COLOR 0.5, 0.5, 1>";
    RunResult r = frame(light + "<TEST_QUAD 2>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    Rgb square = frame_pixel(32, 32);
    EXPECT_TRUE(colour_near(square, Rgb{128, 128, 255}, 2));
    r = frame("<LOAD_MESH c, \"flat_cube.txt\"><GENERATE_MESH_NORMALS c>" + light +
              "<MOVE 0, 0, -1><DRAW_MESH c>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    for (auto [x, y] : {std::pair{32, 32}, {24, 24}, {40, 40}, {24, 40}})
        EXPECT_TRUE(pixel_is(x, y, square)) << x << "," << y;
    EXPECT_TRUE(pixel_is(20, 32, kBlack));
    EXPECT_TRUE(pixel_is(44, 32, kBlack));
    // Shared normals point diagonally: the face is darker than head-on.
    frame("<LOAD_MESH c, \"smooth_cube.txt\"><GENERATE_MESH_NORMALS c>" + light +
          "<MOVE 0, 0, -1><DRAW_MESH c>");
    Rgb smooth = frame_pixel(32, 32);
    EXPECT_LT(smooth.b, square.b - 40) << smooth;
    EXPECT_GT(smooth.b, 20) << smooth;
    // Turned half a turn about Y, its back face (now in front) lights the same.
    frame("<LOAD_MESH c, \"flat_cube.txt\"><GENERATE_MESH_NORMALS c>" + light +
          "<MOVE 0, 0, -1><ROTATE 0, 180, 0><DRAW_MESH c>");
    EXPECT_TRUE(pixel_is(32, 32, square));
}

TEST_F(MeshDraw, MirroredFormsShowTheMirrorImageWithItsOutsideFacingTheViewer) {
    // One-sided drawing, so that a wrong winding would be culled.
    const std::string head = "<DISABLE_LIGHTING><DISABLE_TWO_SIDES><SET_COLOR 1, 1, 1>";
    struct Case {
        const char* draw;
        int x, y;  // a pixel inside the drawn triangle
        bool visible;
    };
    // The triangle covers x and y from 0.5 to 1.5 units: pixels about 37 to 48 right of
    // (or above) the centre; its densest part is near (0.8, 0.8): pixel (41, 23).
    const Case cases[] = {
        {"<DRAW_MESH t>", 41, 23, true},
        {"<DRAW_MESH_W_FLIP t>", 23, 23, true},
        {"<DRAW_MESH_H_FLIP t>", 41, 41, true},
        {"<DRAW_MESH_WH_FLIP t>", 23, 41, true},
        // Mirrored in depth the flat triangle faces away from the viewer: culled.
        {"<DRAW_MESH_D_FLIP t>", 41, 23, false},
        {"<DRAW_MESH_WD_FLIP t>", 23, 23, false},
        {"<DRAW_MESH_HD_FLIP t>", 41, 41, false},
        {"<DRAW_MESH_WHD_FLIP t>", 23, 41, false},
    };
    for (const Case& c : cases) {
        RunResult r = frame(head + c.draw);
        ASSERT_EQ(r.error, "NO ERROR\n") << c.draw;
        EXPECT_TRUE(pixel_is(c.x, c.y, c.visible ? kWhite : kBlack)) << c.draw;
        // Nothing anywhere else: the other three quarters stay black.
        for (auto [x, y] : {std::pair{41, 23}, {23, 23}, {41, 41}, {23, 41}}) {
            if (x != c.x || y != c.y) {
                EXPECT_TRUE(pixel_is(x, y, kBlack)) << c.draw;
            }
        }
    }
    // With both sides drawn the depth-mirrored triangle shows its other side.
    frame("<DISABLE_LIGHTING><SET_COLOR 1, 1, 1><DRAW_MESH_D_FLIP t>");
    EXPECT_TRUE(pixel_is(41, 23, kWhite));
    // An odd mirror restores the front face afterwards: a plain draw still shows.
    frame(head + "<DRAW_MESH_W_FLIP t><DRAW_MESH t>");
    EXPECT_TRUE(pixel_is(41, 23, kWhite));
    EXPECT_TRUE(pixel_is(23, 23, kWhite));
}

// A closed cube seen from outside, drawn one-sided.
TEST_F(MeshDraw, MirroredCubeMatchesThePlainCube) {
    const std::string head =
        "<LOAD_MESH c, \"flat_cube.txt\"><GENERATE_MESH_NORMALS c><DISABLE_TWO_SIDES>"
        "<ENABLE_LIGHTING><POINTLIGHT 0, 0, 0, 1><SET_SPECULAR 0, 0, 0><SET_COLOR 1, 1, 1>"
        "<ROTATE 20, 30, 0>";
    frame(head + "<DRAW_MESH c>");
    std::vector<Rgb> plain;
    for (int y = 8; y < 64; y += 8)
        for (int x = 8; x < 64; x += 8) plain.push_back(frame_pixel(x, y));
    frame(head + "<DRAW_MESH_WHD_FLIP c>");
    // Mirrored in all three axes the cube is the same solid with the same outward
    // normals: the same picture, which culled outside faces would not give.
    size_t i = 0;
    int lit = 0;
    for (int y = 8; y < 64; y += 8)
        for (int x = 8; x < 64; x += 8, ++i) {
            EXPECT_TRUE(pixel_is(x, y, plain[i])) << x << "," << y;
            lit += plain[i].r > 0;
        }
    EXPECT_GT(lit, 4);
}

// One-sided, the face orientation picks the winding that is shown; the normals follow
// it, so the face shown is the lit one. Two-sided, both windings show.
TEST_F(MeshDraw, FaceOrientationChoosesTheShownSideAndItsNormals) {
    struct Case {
        const char* body;
        bool seen;
    };
    const std::string head = "<DISABLE_LIGHTING><SET_COLOR 1, 1, 1>";
    const Case cases[] = {
        {"<DISABLE_TWO_SIDES><DRAW_MESH t>", true},
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION INSIDE><DRAW_MESH t>", false},
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION \"inside\"><ROTATE 0, 180, 0><DRAW_MESH t>",
         true},
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION OUTSIDE><ROTATE 0, 180, 0><DRAW_MESH t>", false},
        {"<SET_FACE_ORIENTATION INSIDE><DRAW_MESH t>", true},
        {"<SET_FACE_ORIENTATION INSIDE><ROTATE 0, 180, 0><DRAW_MESH t>", true},
        // The setting lasts: a later draw in the same frame keeps it.
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION INSIDE><DRAW_MESH q><DRAW_MESH t>", false},
    };
    for (const Case& c : cases) {
        RunResult r = frame(head + c.body);
        ASSERT_EQ(r.error, "NO ERROR\n") << c.body;
        // Rotated half a turn about Y the triangle lies left of the centre.
        bool turned = std::string(c.body).find("ROTATE") != std::string::npos;
        EXPECT_TRUE(pixel_is(turned ? 23 : 41, 23, c.seen ? kWhite : kBlack)) << c.body;
    }

    // A closed cube around the camera, seen from inside: drawn inside-out one-sided, its
    // far wall shows and is lit head-on like a square facing the light, because the
    // normals are turned towards the inside; drawn outside one-sided nothing shows.
    const std::string light =
        "<ENABLE_LIGHTING><POINTLIGHT 0, 0, 0, 1><SET_SPECULAR 0, 0, 0><SET_COLOR 0.5, 0.5, 1>";
    frame(light + "<TEST_QUAD 6>");
    Rgb square = frame_pixel(32, 32);
    ASSERT_GT(square.b, 200) << square;
    // Side 2 scaled by 3 around z = 3: from z = 0 to z = 6, so the camera at z = 5 stands
    // inside, and the far wall lies where the square was.
    const std::string box = "<LOAD_MESH c, \"flat_cube.txt\"><GENERATE_MESH_NORMALS c>" + light +
                            "<DISABLE_TWO_SIDES><MOVE 0, 0, 3><SCALE 3, 3, 3>";
    RunResult r = frame(box + "<SET_FACE_ORIENTATION INSIDE><DRAW_MESH c>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(32, 32, square));
    frame(box + "<SET_FACE_ORIENTATION OUTSIDE><DRAW_MESH c>");
    EXPECT_TRUE(pixel_is(32, 32, kBlack));
}

// Meshes take part in picking as the shapes do: the nearest hit's id, where the mesh is
// drawn (mirrored forms included), whichever side faces the pick.
TEST_F(MeshDraw, PickingReportsTheNearestMesh) {
    struct Case {
        const char* name;
        const char* body;
        int x, y;  // the pick position
        int want;
    };
    const Case cases[] = {
        {"hit", "<SET_SELECTION_ID 3><DRAW_MESH t>", 41, 23, 3},
        {"miss: the result keeps its value", "<SET_SELECTION_ID 3><DRAW_MESH t>", 23, 23, 77},
        {"mirrored: picked where it is drawn", "<SET_SELECTION_ID 4><DRAW_MESH_W_FLIP t>", 23, 23,
         4},
        {"mirrored: not where it would be unmirrored", "<SET_SELECTION_ID 4><DRAW_MESH_W_FLIP t>",
         41, 23, 77},
        {"moved by the pending transform", "<SET_SELECTION_ID 5><MOVE -2, 0, 0><DRAW_MESH t>", 41,
         23, 77},
        {"culled when drawn, picked all the same",
         "<DISABLE_TWO_SIDES><SET_SELECTION_ID 6><DRAW_MESH_D_FLIP t>", 41, 23, 6},
        {"a nearer cube wins over the mesh",
         "<SET_SELECTION_ID 7><MOVE 0.8, 0.8, 1><CUBE 1><SET_SELECTION_ID 8><DRAW_MESH t>", 41, 23,
         7},
        {"the cube behind, alone, is hit", "<SET_SELECTION_ID 7><MOVE 1, 1, -1><CUBE 1>", 41, 23,
         7},
        {"a nearer mesh wins over that cube",
         "<SET_SELECTION_ID 7><MOVE 1, 1, -1><CUBE 1><SET_SELECTION_ID 8><DRAW_MESH q>", 41, 23, 8},
        {"whatever the order",
         "<SET_SELECTION_ID 8><DRAW_MESH q><SET_SELECTION_ID 7><MOVE 1, 1, -1><CUBE 1>", 41, 23, 8},
        {"no selection armed", "<DISABLE_SELECTION><SET_SELECTION_ID 9><DRAW_MESH q>", 32, 32, 77},
        {"a skipped frame picks nothing", "<TEST_SKIP_FRAME><SET_SELECTION_ID 9><DRAW_MESH q>", 32,
         32, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = frame("<DISABLE_LIGHTING><LD hit, 77><ENABLE_SELECTION hit, " +
                            std::to_string(c.x) + ", " + std::to_string(c.y) + ">" + c.body);
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(int_var("hit"), c.want);
    }
    // Picking leaves the picture as it was and culling on: a one-sided mesh facing away
    // is still hidden after its pick.
    frame(
        "<DISABLE_LIGHTING><DISABLE_TWO_SIDES><SET_COLOR 1, 1, 1><LD hit, 0>"
        "<ENABLE_SELECTION hit, 41, 23><SET_SELECTION_ID 2><DRAW_MESH_D_FLIP t><DRAW_MESH t>");
    EXPECT_EQ(int_var("hit"), 2);
    EXPECT_TRUE(pixel_is(41, 23, kWhite));
    frame(
        "<DISABLE_LIGHTING><DISABLE_TWO_SIDES><SET_COLOR 1, 1, 1><LD hit, 0>"
        "<ENABLE_SELECTION hit, 41, 23><SET_SELECTION_ID 2><DRAW_MESH_D_FLIP t>");
    EXPECT_TRUE(pixel_is(41, 23, kBlack));
}

}  // namespace
}  // namespace zor::test
