// The MESH commands without a window: bounding box queries, reshaping, the normal and
// texture coordinate generators, copy, append and morph with their safe refusals, the
// map mode, and every empty-slot and keyword message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/harness.h"
#include "mesh_support.h"

namespace zor::test {
namespace {

// Runs short scripts against small mesh files and checks the variables, meshes and messages they
// leave behind. SetUp writes the files, a test hands its commands to run, and only after run
// returns does it read results through float_var, mesh_of or the returned error. A run starts with
// empty mesh variables and the start-up map mode, so a test may call run repeatedly without
// clearing anything. For the same reason a mesh pointer is fetched again after a new run instead
// of being kept across it. Expected numbers are worked out by hand from the vertex lists in SetUp.
class MeshCommands : public ::testing::Test {
   protected:
    TempDir dir{true};
    void SetUp() override {
        dir.write("tri.txt", kBareTriangle);
        // x from -1 to 3, y from 2 to 5, z from -4 to -4; two normals per file given.
        dir.write("span.txt",
                  "<NAME span><NV 3><NN 3><NTC 3><NT 1><V -1 2 -4><V 3 5 -4><V 0 2.5 -4>"
                  "<N 1 0 0><N 0 1 0><N 0 0 1><TC 0 0><TC 1 0><TC 0 1><TNT 0,0,0, 1,1,1, 2,2,2>");
        dir.write("cube_shared.txt", cube_text(true));
        dir.write("cube_flat.txt", cube_text(false));
        dir.write("col.txt",
                  "<NAME col><NV 3><NN 1><NTC 1><NVC 2><NT 1><V 0 0 0><V 1 0 0><V 0 1 0>"
                  "<N 0 0 1><TC 0 0><VC 1 0 0><VC 0 0 1><TNTC 0,0,0,0, 1,0,0,1, 2,0,0,1>");
        dir.write("far.txt",
                  "<NAME far><NV 3><NN 1><NTC 1><NVC 2><NT 1><V 10 0 0><V 11 0 0><V 10 1 0>"
                  "<N 0 1 0><TC 1 1><VC 0 1 0><VC 1 1 1><TNTC 0,0,0,1, 1,0,0,0, 2,0,0,1>");
    }
    // Wraps the body between the declarations and EXIT, so a body may use the six floats and the
    // meshes a, b and c without declaring them, and declaring one again is an error. Standard
    // output is captured and dropped because the loader prints warnings for files that lack a
    // name, normals or texture coordinates. GoogleTest allows one stdout capture at a time, so a
    // test must not have its own capture open when it calls this.
    RunResult run(const std::string& body) {
        testing::internal::CaptureStdout();
        RunResult r = run_script("<FLOAT x, y, z, x2, y2, z2><MESH a, b, c>" + body + "<EXIT>");
        testing::internal::GetCapturedStdout();
        return r;
    }
};

TEST_F(MeshCommands, BoundingBoxCentreAndSize) {
    // The first three variables receive the minimum corner and the last three the maximum. The x
    // values of span.txt are -1, 3 and 0, giving -1 and 3. Exact comparison is fine because these
    // results are all representable as floats.
    RunResult r = run(R"(<LOAD_MESH a, "span.txt"><GET_MESH_BOUNDARIES x, y, z, x2, y2, z2, a>)");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(float_var("x"), -1);
    EXPECT_EQ(float_var("y"), 2);
    EXPECT_EQ(float_var("z"), -4);
    EXPECT_EQ(float_var("x2"), 3);
    EXPECT_EQ(float_var("y2"), 5);
    EXPECT_EQ(float_var("z2"), -4);
    // Size is maximum minus minimum, so x gives 3 - (-1) = 4 and the flat z gives 0. The centre is
    // the middle of the box and not the mean of the vertices: y gives (2 + 5) / 2 = 3.5, while the
    // mean of 2, 5 and 2.5 would be about 3.17.
    run(R"(<LOAD_MESH a, "span.txt"><GET_MESH_SIZE x, y, z, a><GET_MESH_CENTER_POSITION x2, y2, z2, a>)");
    EXPECT_EQ(float_var("x"), 4);
    EXPECT_EQ(float_var("y"), 3);
    EXPECT_EQ(float_var("z"), 0);
    EXPECT_EQ(float_var("x2"), 1);
    EXPECT_EQ(float_var("y2"), 3.5);
    EXPECT_EQ(float_var("z2"), -4);
}

TEST_F(MeshCommands, PositionSizeRotationAndThickness) {
    // Both vectors hold nine values, three vertices or normals of three components, which is the
    // fixed bound of the comparison loop below. A new case must fill both completely.
    struct Case {
        const char* body;
        std::vector<float> vertices;  // of span.txt after the command
        std::vector<float> normals;
    };
    const std::vector<float> v0 = {-1, 2, -4, 3, 5, -4, 0, 2.5f, -4};
    const std::vector<float> n0 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Moving and scaling leave the normals alone, even for the negative z factor. A positive angle
    // turns counter-clockwise seen from the tip of the axis: 90 degrees about z sends (-1, 2) to
    // (-2, -1). Vertices and normals turn together. The axis is given once with length 1 and once
    // with length 2 and the same result is expected, so its length must not affect the rotation.
    const Case cases[] = {
        {"<ADJUST_MESH_POSITION a, 1, -2, 4>", {0, 0, 0, 4, 3, 0, 1, 0.5f, 0}, n0},
        {"<ADJUST_MESH_SIZE a, 2, 0.5, -1>", {-2, 1, 4, 6, 2.5f, 4, 0, 1.25f, 4}, n0},
        // Each vertex moves along its one normal (mean of one).
        {"<ADJUST_MESH_THICKNESS a, 2>", {1, 2, -4, 3, 7, -4, 0, 2.5f, -2}, n0},
        {"<ADJUST_MESH_ROTATION a, 90, 0, 0, 1>",
         {-2, -1, -4, -5, 3, -4, -2.5f, 0, -4},
         {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {"<ADJUST_MESH_ROTATION a, 90, 0, 0, 2>",
         {-2, -1, -4, -5, 3, -4, -2.5f, 0, -4},
         {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {"<ADJUST_MESH_ROTATION a, -90, 1, 0, 0>",
         {-1, -4, -2, 3, -4, -5, 0, -4, -2.5f},
         {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        // A zero axis scales every component by cos θ.
        {"<ADJUST_MESH_ROTATION a, 60, 0, 0, 0>",
         {-0.5f, 1, -2, 1.5f, 2.5f, -2, 0, 1.25f, -2},
         {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        RunResult r = run(std::string(R"(<LOAD_MESH a, "span.txt">)") + c.body);
        ASSERT_EQ(r.error, "NO ERROR\n") << c.body;
        const render::Mesh* m = mesh_of("a");
        ASSERT_TRUE(m);
        for (size_t i = 0; i < 9; ++i) {
            // A tolerance is needed because the sine and cosine of 90 degrees do not come out as
            // exactly 1 and 0. Vertices get the wider one since their values reach 7 here, against
            // 1 for the normals.
            EXPECT_NEAR(m->vertices[i], c.vertices[i], 1e-5) << c.body << " vertex value " << i;
            EXPECT_NEAR(m->normals[i], c.normals[i], 1e-6) << c.body << " normal value " << i;
        }
    }
}

// The copy is made before the thickness command, so a still holds the original positions to
// compare b with. Several triangles meet at a cube vertex and all name the same normal there.
// Their mean is that normal, whereas adding it once per corner would push the vertex out several
// times too far.
TEST_F(MeshCommands, ThicknessAveragesTheNormalsOfEveryCornerAtAVertex) {
    run(R"(<LOAD_MESH a, "cube_shared.txt"><GENERATE_MESH_NORMALS a><COPY_MESH b, a>
           <ADJUST_MESH_THICKNESS b, 3>)");
    const render::Mesh* a = mesh_of("a");
    const render::Mesh* b = mesh_of("b");
    ASSERT_TRUE(a && b);
    // With shared normals each corner of vertex i names normal i.
    for (size_t i = 0; i < a->vertices.size(); ++i)
        EXPECT_FLOAT_EQ(b->vertices[i], a->vertices[i] + 3 * a->normals[i]) << i;
}

TEST_F(MeshCommands, GeneratedNormalsAreSmoothWhereSharedAndFlatOtherwise) {
    run(R"(<LOAD_MESH a, "cube_shared.txt"><LOAD_MESH b, "cube_flat.txt">
           <GENERATE_MESH_NORMALS a><GENERATE_MESH_NORMALS b>)");
    const render::Mesh* a = mesh_of("a");
    const render::Mesh* b = mesh_of("b");
    ASSERT_TRUE(a && b);
    for (int v = 0; v < 8; ++v) {
        const float* n = &a->normals[v * 3];
        // Smooth normals are expected to stay shorter than 1, so they are a mean that is not
        // normalised again. The mean of three perpendicular unit normals, for example, has length
        // 1 / sqrt(3), about 0.577, which lies between the two bounds.
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        EXPECT_LT(len, 1.0f) << v;
        EXPECT_GT(len, 0.5f) << v;
        for (int k = 0; k < 3; ++k)  // outwards: the sign of the vertex's coordinate
            EXPECT_GT(n[k] * a->vertices[v * 3 + k], 0.0f) << v << " axis " << k;
    }
    // Flat: every corner of a face has the face's unit normal, along one axis.
    for (const render::Face& f : b->faces) {
        for (int k = 0; k < 3; ++k) {
            const float* n = &b->normals[f.n[k] * 3];
            float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            EXPECT_FLOAT_EQ(len, 1.0f);
            // Outward: along the coordinate the three corners share.
            for (int axis = 0; axis < 3; ++axis) {
                if (n[axis] != 0.0f) {
                    // The cube has side 2 around the origin, so the coordinates are 1 or -1 and
                    // the one nonzero component of the normal must equal the coordinate of the
                    // face's plane. A face at x = -1 needs x normal -1; comparing with the
                    // coordinate checks length and direction at once.
                    EXPECT_EQ(n[axis], b->vertices[f.v[k] * 3 + axis]);
                }
            }
        }
    }
}

TEST_F(MeshCommands, TextureCoordinateGenerationAndTheMapMode) {
    // span.txt has as many texture coordinates as vertices: PLANE_XZ gives z span 0 -> 1.
    run(R"(<LOAD_MESH a, "span.txt"><GENERATE_MESH_TEXTURE_COORDS a, "plane_xz">)");
    // The x values -1, 3 and 0 are mapped over a width of 4, so the last vertex gets (0 + 1) / 4 =
    // 0.25. The second coordinate is 0 throughout because all z values are equal. The mode name is
    // given in lower case here and still has to be accepted.
    EXPECT_EQ(mesh_of("a")->texcoords, (std::vector<float>{0, 0, 1, 0, 0.25f, 0}));
    // A count that differs from the vertex count: nothing changes, nothing is reported.
    dir.write("fewer.txt",
              "<NV 3><NTC 1><NT 1><V 0 0 0><V 1 0 0><V 0 1 0><TC 0.5 0.5><TT 0,0, 1,0, 2,0>");
    RunResult r = run(R"(<LOAD_MESH a, "fewer.txt"><GENERATE_MESH_TEXTURE_COORDS a, "TUBE">)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(mesh_of("a")->texcoords, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(mesh_of("a")->faces[0].t[1], 0);
    // The script's own error stays at NO ERROR; the reason is found only in the mesh state's error
    // text. One texture coordinate against three vertices is enough to trigger it.
    EXPECT_EQ(render::mesh_state().error_text,
              "Couldn't generate texture coords: the number of texture coords must be equal "
              "with the number of vertices");
    // The map mode decides what the loader generates.
    run(R"(<SET_MESH_MAP_MODE "plane_xz"><LOAD_MESH a, "tri.txt">)");
    EXPECT_EQ(mesh_of("a")->texcoords, (std::vector<float>{0, 0, 1, 0, 0, 0}));
    // This script does not set a mode, so the result also shows that plane_xz from the run before
    // does not carry over. The third vertex now takes its second coordinate from y and gets 1
    // instead of 0.
    run(R"(<LOAD_MESH a, "tri.txt">)");  // start-up: PLANE_XY
    EXPECT_EQ(mesh_of("a")->texcoords, (std::vector<float>{0, 0, 1, 0, 0, 1}));
}

TEST_F(MeshCommands, CopyIsDeepAndOntoItselfLeavesTheMeshAsItWas) {
    // The copy is taken before a is moved, so b keeping the old vertices proves that the two share
    // no table. Copying a onto itself comes last: an implementation that emptied the destination
    // before reading the source would lose the moved vertices and the name.
    RunResult r = run(R"(<LOAD_MESH a, "span.txt"><COPY_MESH b, a><ADJUST_MESH_POSITION a, 1, 1, 1>
                         <COPY_MESH a, a>)");
    ASSERT_EQ(r.error, "NO ERROR\n");
    const render::Mesh* a = mesh_of("a");
    const render::Mesh* b = mesh_of("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->vertices, (std::vector<float>{-1, 2, -4, 3, 5, -4, 0, 2.5f, -4}));
    EXPECT_EQ(a->vertices, (std::vector<float>{0, 3, -3, 4, 6, -3, 1, 3.5f, -3}));
    EXPECT_EQ(a->name, "span");
    // From an empty source the destination ends up empty.
    run(R"(<LOAD_MESH a, "span.txt"><COPY_MESH a, c>)");
    EXPECT_EQ(mesh_of("a"), nullptr);
}

TEST_F(MeshCommands, AppendKeepsEveryIndexInsideItsTable) {
    auto check_indices = [](const render::Mesh& m) {
        for (const render::Face& f : m.faces)
            for (int k = 0; k < 3; ++k) {
                EXPECT_LT(f.v[k], m.vertex_count());
                EXPECT_LT(f.n[k], m.normal_count());
                EXPECT_LT(f.t[k], m.texcoord_count());
                // A mesh without colours still has colour indices in its faces, left at 0, while
                // its colour table is empty. Checking them would fail for a valid mesh, hence the
                // condition.
                if (m.coloured()) {
                    EXPECT_GE(f.c[k], 0);
                    EXPECT_LT(f.c[k], m.colour_count());
                }
            }
    };
    // Coloured onto uncoloured: the result has colours, white for its own faces.
    run(R"(<LOAD_MESH a, "span.txt"><LOAD_MESH b, "col.txt"><APPEND_MESH a, b>)");
    const render::Mesh* a = mesh_of("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->vertex_count(), 6);
    EXPECT_EQ(a->face_count(), 2);
    ASSERT_TRUE(a->coloured());
    check_indices(*a);
    for (int k = 0; k < 3; ++k) {
        const float* own = &a->colours[a->faces[0].c[k] * 3];
        EXPECT_EQ((std::vector<float>(own, own + 3)), (std::vector<float>{1, 1, 1}));
    }
    const float* appended = &a->colours[a->faces[1].c[1] * 3];
    EXPECT_EQ((std::vector<float>(appended, appended + 3)), (std::vector<float>{0, 0, 1}));
    // Appended indices are shifted by the size of the matching table before the append, and the
    // tables differ. Corner 1 of col.txt names vertex 1 and normal 0; span.txt has three vertices
    // and three normals, so they become 1 + 3 = 4 and 0 + 3 = 3.
    EXPECT_EQ(a->faces[1].v[1], 4);
    EXPECT_EQ(a->faces[1].n[1], 3);
    EXPECT_EQ(a->faces[1].t[1], 3);

    // Uncoloured onto coloured: the appended faces get white entries within the table.
    run(R"(<LOAD_MESH a, "col.txt"><LOAD_MESH b, "span.txt"><APPEND_MESH a, b>)");
    a = mesh_of("a");
    ASSERT_TRUE(a);
    check_indices(*a);
    // The two colours of col.txt come first and three white entries are added for the uncoloured
    // mesh.
    EXPECT_EQ(a->colour_count(), 2 + 3);
    for (int k = 0; k < 3; ++k) {
        const float* c = &a->colours[a->faces[1].c[k] * 3];
        EXPECT_EQ((std::vector<float>(c, c + 3)), (std::vector<float>{1, 1, 1}));
    }

    // Onto itself the mesh doubles; into an empty variable it is copied.
    run(R"(<LOAD_MESH a, "col.txt"><APPEND_MESH a, a><APPEND_MESH c, a><APPEND_MESH c, b>)");
    a = mesh_of("a");
    ASSERT_TRUE(a);
    check_indices(*a);
    EXPECT_EQ(a->vertex_count(), 6);
    EXPECT_EQ(a->colour_count(), 4);
    // Appending a to itself must use the counts from before it grew: vertex index 2 becomes 2 + 3
    // = 5 and colour index 1 becomes 1 + 2 = 3.
    EXPECT_EQ(a->faces[1].v[2], 5);
    EXPECT_EQ(a->faces[1].c[2], 3);
    ASSERT_TRUE(mesh_of("c"));
    // In this run b was never loaded, so appending it to c must change nothing, and c still equals
    // the doubled a that it was copied from.
    EXPECT_TRUE(same_bits(mesh_of("c")->vertices, a->vertices));
}

TEST_F(MeshCommands, MorphBlendsAndClampsThePercentage) {
    struct Case {
        const char* percent;
        float expected_x1;  // vertex 1's x: A has 1, B has 11
    };
    // The expected x is 1 + (11 - 1) * p / 100 with p limited to 0 to 100, so 150 acts as 100 and
    // -10 as 0. Keep "50" last: the checks after the loop read the mesh that the final case leaves
    // in c and expect an even blend.
    const Case cases[] = {{"150", 11}, {"100", 11}, {"-10", 1}, {"0", 1}, {"50", 6}};
    for (const Case& c : cases) {
        RunResult r = run(std::string(R"(<LOAD_MESH a, "col.txt"><LOAD_MESH b, "far.txt">)") +
                          "<MORPH_MESH c, a, b, " + c.percent + ">");
        ASSERT_EQ(r.error, "NO ERROR\n") << c.percent;
        const render::Mesh* m = mesh_of("c");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->vertices[3], c.expected_x1) << c.percent;
        EXPECT_EQ(m->name, "col");
    }
    const render::Mesh* m = mesh_of("c");
    // Halfway between (0, 0, 1) and (0, 1, 0) the normal is (0, 0.5, 0.5), so blended normals are
    // not brought back to length 1.
    EXPECT_EQ(m->normals, (std::vector<float>{0, 0.5f, 0.5f}));
    EXPECT_EQ(m->texcoords, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(m->colours, (std::vector<float>{0.5f, 0.5f, 0, 0.5f, 0.5f, 1}));
    // The destination keeps A's faces, not B's.
    EXPECT_TRUE(same_faces(m->faces, mesh_of("a")->faces));
    // Morphing into A itself.
    run(R"(<LOAD_MESH a, "col.txt"><LOAD_MESH b, "far.txt"><MORPH_MESH a, a, b, 100>)");
    EXPECT_TRUE(same_bits(mesh_of("a")->vertices, mesh_of("b")->vertices));
}

TEST_F(MeshCommands, MorphRefusesMeshesThatDoNotMatch) {
    std::string hundred = "<NAME h><NV 100><NT 1>", ninety_nine = "<NAME n><NV 99><NT 1>";
    for (int i = 0; i < 100; ++i) hundred += "<V " + std::to_string(i) + " 0 0>";
    for (int i = 0; i < 99; ++i) ninety_nine += "<V 0 " + std::to_string(i) + " 0>";
    dir.write("h.txt", hundred + "<T 0 1 2>");
    dir.write("n.txt", ninety_nine + "<T 0 1 2>");
    dir.write("two_faces.txt", "<NV 3><NT 2><V 0 0 0><V 1 0 0><V 0 1 0><T 0 1 2><T 0 2 1>");
    // Same vertex and face counts as col.txt, other normal or texture coordinate counts.
    dir.write("more_normals.txt",
              "<NAME mn><NV 3><NN 2><NTC 1><NVC 2><NT 1><V 0 0 0><V 1 0 0><V 0 1 0>"
              "<N 0 0 1><N 0 0 1><TC 0 0><VC 1 0 0><VC 0 0 1><TNTC 0,0,0,0, 1,1,0,1, 2,0,0,1>");
    dir.write("more_colours.txt",
              "<NAME mc><NV 3><NN 1><NTC 1><NVC 4><NT 1><V 0 0 0><V 1 0 0><V 0 1 0>"
              "<N 0 0 1><TC 0 0><VC 1 0 0><VC 0 0 1><VC 0 0 1><VC 0 0 1><TNTC 0,0,0,0, 1,0,0,1, "
              "2,0,0,3>");
    struct Case {
        std::string body;
        std::string error;
    };
    // The cases also fix the order of the checks. col.txt and span.txt differ in normal count too,
    // yet the message is about colour data, so that is compared first. A destination that already
    // holds a mesh takes part: a and b match in the fifth case, and the two normals in c alone
    // cause the refusal. With a and b both empty, a is the one reported.
    const Case cases[] = {
        {R"(<LOAD_MESH a, "h.txt"><LOAD_MESH b, "n.txt"><MORPH_MESH c, a, b, 50>)",
         "Error: Both a and b must have the same number of vertices. They now have 100 and 99\n"},
        {R"(<LOAD_MESH a, "tri.txt"><LOAD_MESH b, "two_faces.txt"><MORPH_MESH c, a, b, 1>)",
         "Error: Both a and b must have the same number of polygons. They now have 1 and 2\n"},
        {R"(<LOAD_MESH a, "col.txt"><LOAD_MESH b, "span.txt"><MORPH_MESH c, a, b, 1>)",
         "Error: Both meshes must have the same vertex color data\n"},
        {R"(<LOAD_MESH a, "col.txt"><LOAD_MESH b, "more_normals.txt"><MORPH_MESH c, a, b, 1>)",
         "Error: Couldn't morph meshes a and b: their normal, texture coordinate or vertex color "
         "counts differ\n"},
        {R"(<LOAD_MESH a, "col.txt"><LOAD_MESH b, "far.txt"><LOAD_MESH c, "more_normals.txt">
            <MORPH_MESH c, a, b, 1>)",
         "Error: Couldn't morph meshes a and b: their normal, texture coordinate or vertex color "
         "counts differ\n"},
        {R"(<LOAD_MESH a, "more_colours.txt"><COPY_MESH b, a><MORPH_MESH c, a, b, 1>)",
         "Error: Couldn't morph meshes a and b: more vertex colors than vertices\n"},
        {R"(<LOAD_MESH a, "col.txt"><MORPH_MESH c, a, b, 1>)",
         "Error: Couldn't morph meshes: variable b is empty\n"},
        {R"(<MORPH_MESH c, a, b, 1>)", "Error: Couldn't morph meshes: variable a is empty\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body).error, c.error) << c.body;
}

TEST_F(MeshCommands, EmptySlotsUndeclaredNamesAndKeywords) {
    struct Case {
        std::string body;
        std::string error;
    };
    // The strings are compared whole, so quotes, capitals and line breaks count: the draw commands
    // end without a newline, and the messages for undeclared or repeated names begin with one.
    // Deleting an empty variable twice and appending empty to empty are not errors. The last case
    // relies on run having declared a already.
    const Case cases[] = {
        {"<SAVE_TEXT_MESH a, \"x.txt\">", "Error: Mesh variable a is empty\n"},
        {"<GET_MESH_BOUNDARIES x, y, z, x2, y2, z2, b>", "Error: Mesh variable 'b' is empty\n"},
        {"<GET_MESH_CENTER_POSITION x, y, z, c>", "Error: Mesh variable 'c' is empty\n"},
        {"<GET_MESH_SIZE x, y, z, a>", "Error: Mesh variable 'a' is empty\n"},
        {"<ADJUST_MESH_POSITION a, 1, 1, 1>", "Error: Mesh variable 'a' is empty\n"},
        {"<ADJUST_MESH_SIZE a, 1, 1, 1>", "Error: Mesh variable 'a' is empty\n"},
        {"<ADJUST_MESH_THICKNESS a, 1>", "Error: Mesh variable 'a' is empty\n"},
        {"<ADJUST_MESH_ROTATION a, 1, 1, 1, 1>", "Error: Mesh variable 'a' is empty\n"},
        {"<GENERATE_MESH_NORMALS a>", "Error: Mesh variable 'a' is empty\n"},
        {"<GENERATE_MESH_TEXTURE_COORDS a, \"TUBE\">", "Error: Mesh variable 'a' is empty\n"},
        {"<DRAW_MESH a>", "Error: MESH variable 'a' is empty"},
        {"<DRAW_MESH_WHD_FLIP b>", "Error: MESH variable 'b' is empty"},
        {"<DELETE_MESH a><DELETE_MESH a>", "NO ERROR\n"},
        {"<LOAD_MESH a, \"tri.txt\"><DRAW_MESH_W_FLIP a><DRAW_MESH a>", "NO ERROR\n"},
        {"<APPEND_MESH a, b>", "NO ERROR\n"},
        {"<DRAW_MESH nothing>", "\nError: MESH variable nothing is not defined\n"},
        {"<LOAD_MESH a, \"tri.txt\"><GENERATE_MESH_TEXTURE_COORDS a, \"SPHERE\">",
         "Error: Invalid map mode\n"},
        {"<SET_MESH_MAP_MODE \"tube\"><SET_MESH_MAP_MODE \"SPHERE\">",
         "Error: SET_MESH_MAP_MODE accepts PLANE_XY, PLANE_XZ or TUBE parameters\n"},
        {"<MESH a>", "\nError: Variable a already exists as MESH\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body).error, c.error) << c.body;
}

}  // namespace
}  // namespace zor::test
