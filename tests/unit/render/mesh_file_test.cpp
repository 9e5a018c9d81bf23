// The mesh text file: records and lexical rules, the completion step (name, generated
// normals and texture coordinates, warnings), every failure text, absurd counts, the
// writer and the round trip through SAVE_TEXT_MESH and LOAD_MESH, archive input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/harness.h"
#include "core/state.h"
#include "core/vars.h"
#include "mesh_support.h"
#include "render/mesh.h"

namespace zor::test {
namespace {

using render::Face;
using render::Mesh;

// Checks the mesh text format from two sides. The first tests hand text straight to the parser
// through parse and failure and look at the resulting tables or the message, with no script
// involved. The later ones, built on MeshScript, go through LOAD_MESH and SAVE_TEXT_MESH and so
// also cover the mesh variables, the writer and the archive. The bare triangle is the common
// starting point: it loads on its own, so records can be added after it to see their effect alone.
const char* const kTriangle = kBareTriangle;

// Returns null on failure and leaves the reason in error. The completion warnings go to standard
// output and are thrown away here, so a test that wants to read them has to call
// render::parse_mesh itself, as the next test does; its own capture could not be open around this
// one.
std::unique_ptr<Mesh> parse(const std::string& text, std::string& error,
                            int map_mode = render::kPlaneXY) {
    testing::internal::CaptureStdout();
    std::unique_ptr<Mesh> m = render::parse_mesh(text.data(), text.size(), map_mode, error);
    testing::internal::GetCapturedStdout();
    return m;
}

// Gives back one string for either outcome, so the case tables can compare it directly. A text
// that loads against expectation shows up as "(loaded)" instead of an empty or stale message.
std::string failure(const std::string& text) {
    std::string error;
    std::unique_ptr<Mesh> m = parse(text, error);
    return m ? "(loaded)" : error;
}

TEST(MeshFile, BareTriangleIsCompletedWithWarningsNormalsAndTextureCoords) {
    std::string error;
    testing::internal::CaptureStdout();
    std::unique_ptr<Mesh> m =
        render::parse_mesh(kTriangle, strlen(kTriangle), render::kPlaneXY, error);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(m) << error;
    // The whole output is compared, which fixes the order of the warnings as well: name, normals,
    // then texture coordinates.
    EXPECT_EQ(
        out,
        "Warning: No name found\nWarning: No normals found\nWarning: No texture coords found\n");
    EXPECT_EQ(m->name, "");
    EXPECT_EQ(m->vertex_count(), 3);
    EXPECT_EQ(m->face_count(), 1);
    // Generation makes one normal and one texture coordinate per vertex here, and corner i is
    // rewritten to name entry i in both tables. A face that kept zeros would point all its corners
    // at the first entry.
    ASSERT_EQ(m->normal_count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(m->normals[i * 3 + 0], 0.0f);
        EXPECT_FLOAT_EQ(m->normals[i * 3 + 1], 0.0f);
        EXPECT_FLOAT_EQ(m->normals[i * 3 + 2], 1.0f);
        EXPECT_EQ(m->faces[0].n[i], i);
        EXPECT_EQ(m->faces[0].t[i], i);
    }
    EXPECT_EQ(m->texcoords, (std::vector<float>{0, 0, 1, 0, 0, 1}));  // PLANE_XY
    EXPECT_FALSE(m->coloured());

    // With all z values equal the span would be 0 and the division 0 / 0 would yield NaN, so a
    // size of 1 stands in for it and the second coordinate becomes 0.
    std::unique_ptr<Mesh> xz = parse(kTriangle, error, render::kPlaneXZ);
    ASSERT_TRUE(xz);
    EXPECT_EQ(xz->texcoords, (std::vector<float>{0, 0, 1, 0, 0, 0}));  // z spans 0: size 1
}

TEST(MeshFile, SeparatorsAndWordCaseGiveTheSameRecord) {
    // White space is allowed between the bracket and the word, and a comma may follow a value
    // directly, with or without space after it. White space before the comma is different: "<V 1 ,
    // 2, 3>" is refused, as the failure cases show.
    for (const char* v : {"<V 1 2 3>", "<V 1,2,3>", "<v 1, 2, 3>", "< \r\nV\t1,\n2 3>"}) {
        std::string error;
        // The counts have to stand ahead of the records they announce, so NV opens the text and NT
        // comes right before the triangle. The two fixed vertices bring the total to the three
        // that NV promises.
        std::string text = std::string("<NV 3>") + v + "<V 0 0 0><V 0 0 1><NT 1><T 0 1 2>";
        std::unique_ptr<Mesh> m = parse(text, error);
        ASSERT_TRUE(m) << v << ": " << error;
        EXPECT_EQ(std::vector<float>(m->vertices.begin(), m->vertices.begin() + 3),
                  (std::vector<float>{1, 2, 3}))
            << v;
    }
}

TEST(MeshFile, EveryRecordKindAndTriangleForm) {
    const std::string head =
        "<NAME \"box, one\">  text between records is ignored\n"
        "<NV 3><NN 2><NTC 2><NVC 2><NT 1>"
        "<V 0 0 0><V 1 0 0><V 0 1 0><N 0 0 1><N 0 1 0><TC 0.5 0.25><TC 1 1>"
        "<VC 1 0 0><VC 0 0 1>";
    struct Case {
        const char* triangle;
        Face expected;
    };
    // An expected face lists vertices, normals, texture coordinates and colours, three each,
    // whereas the record lists them corner by corner. In the first case the corners are (0,1,0,1),
    // (1,0,1,0) and (2,1,1,1), so the normals are the second numbers: 1, 0, 1. Indices that a form
    // does not carry stay 0, which the shorter forms check.
    const Case cases[] = {
        {"<TNTC 0,1,0,1, 1,0,1,0, 2,1,1,1>", {{0, 1, 2}, {1, 0, 1}, {0, 1, 1}, {1, 0, 1}}},
        {"<TNT 0,1,1, 1,0,0, 2,1,1>", {{0, 1, 2}, {1, 0, 1}, {1, 0, 1}, {0, 0, 0}}},
        {"<TNC 0,1,1, 1,0,0, 2,1,1>", {{0, 1, 2}, {1, 0, 1}, {0, 0, 0}, {1, 0, 1}}},
        {"<TTC 0,1,1, 1,0,0, 2,1,1>", {{0, 1, 2}, {0, 0, 0}, {1, 0, 1}, {1, 0, 1}}},
        {"<TN 2,1, 1,0, 0,1>", {{2, 1, 0}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}}},
        {"<TT 2,1, 1,0, 0,1>", {{2, 1, 0}, {0, 0, 0}, {1, 0, 1}, {0, 0, 0}}},
        {"<T 2, 0, 1>", {{2, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::string error;
        std::unique_ptr<Mesh> m = parse(head + c.triangle, error);
        ASSERT_TRUE(m) << c.triangle << ": " << error;
        EXPECT_EQ(m->name, "box, one");
        // Even for forms that name no normals or texture coordinates the tables given in the file
        // stay as they are; generation is only for a table that is missing.
        EXPECT_EQ(m->normals, (std::vector<float>{0, 0, 1, 0, 1, 0}));
        EXPECT_EQ(m->texcoords, (std::vector<float>{0.5f, 0.25f, 1, 1}));
        EXPECT_EQ(m->colours, (std::vector<float>{1, 0, 0, 0, 0, 1}));
        EXPECT_TRUE(same_faces(m->faces, {c.expected})) << c.triangle;
    }
}

TEST(MeshFile, NameRecords) {
    struct Case {
        const char* record;
        const char* name;
    };
    // Without quotes the name runs to the closing bracket, spaces and commas included. With quotes
    // it ends at the closing quote, or at the end of the line if there is none. The last complete
    // record wins, and an unquoted one that the data ends in is dropped, so "kept" survives.
    const Case cases[] = {
        {"<NAME \"quoted name\">", "quoted name"},
        {"<NAME My mesh, second part>", "My mesh, second part"},
        {"<name\n  \"first\"><NAME second>", "second"},
        {"<NAME \"up to the line end\n>", "up to the line end"},
        {"<NAME kept><NAME never ends", "kept"},
        {"<NAME \"\">", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        std::unique_ptr<Mesh> m = parse(std::string(kTriangle) + c.record, error);
        ASSERT_TRUE(m) << c.record << ": " << error;
        EXPECT_EQ(m->name, c.name) << c.record;
    }
}

TEST(MeshFile, WordsWithoutWhiteSpaceBeforeTheBracketAndUnknownWordsAreSkipped) {
    // A word counts as a record only when white space follows it. Were "<NV>" taken as one, it
    // would fail for its missing value, as "<NV >" does, and "<NV4>" would restate the vertex
    // count after the vertices and be refused.
    for (const char* extra : {"<N>", "<NV>", "<V>", "<NT>", "<FOO 1 2 3>", "<>", "<NV4>"}) {
        std::string error;
        std::unique_ptr<Mesh> m = parse(std::string(kTriangle) + extra, error);
        EXPECT_TRUE(m) << extra << ": " << error;
    }
}

TEST(MeshFile, FailureTexts) {
    const std::string tri = "<NV 3><V 0 0 0><V 1 0 0><V 0 1 0>";
    const std::string long_text(512, '1');
    // The two lengths sit on either side of the limit: 511 characters are still read, 512 are too
    // many. As a record word the shorter one is merely unknown and skipped, so that text fails
    // later, for having no vertices.
    const std::string ok_text(511, '1');
    struct Case {
        std::string text;
        std::string error;
    };
    // Messages are compared letter by letter, so spellings such as "Incorect" and "textyre" belong
    // to the expected text. Where a text has two faults, the case fixes which is reported: "<T -1
    // 1 3>" has a negative and a too large index, and the large one wins. A negative count acts as
    // if none had been given. Repeating a count is refused once a record of its kind has been
    // read.
    const Case cases[] = {
        {"", "The file contains no vertices"},
        {"<V 1 2 3>", "The vertices must be defined after specifying their number"},
        {"<NV 3><N 0 0 1>", "The number of normals is greater than specified"},
        {"<NV 1><V 0 0 0><V 1 1 1>", "The number of vertices is greater than specified"},
        {"<NV 4><V 0 0 0><V 1 0 0><V 0 1 0><NT 1><T 0 1 2>",
         "The number of vertices is less than specified"},
        {"<NV 4><NT 1><T 0 1 2>", "The file contains no vertices"},
        {tri, "The file contains no valid faces"},
        {tri + "<T 0 1 2>", "The triangles must be defined after specifying the triangles number"},
        {tri + "<NT 1><T 0 1 2><T 0 1 2>", "The number of triangles is greater than specified"},
        {tri + "<NT 2><T 0 1 2>", "The number of triangles is less than specified"},
        {tri + "<NT 1><T 0 1 3>", "Trying to create triangles with non-existent vertices"},
        {tri + "<NT 1><T 0 -1 2>", "Trying to create triangles with negative vertices index"},
        {tri + "<NT 1><T -1 1 3>", "Trying to create triangles with non-existent vertices"},
        {tri + "<NN 2><N 0 0 1><N 0 0 1><NT 1><TN 0,0, 1,1, 2,2>",
         "Trying to create triangles with non-existent normals"},
        {tri + "<NN 1><N 0 0 1><NT 1><TN 0,0, 1,-1, 2,0>",
         "Trying to create triangles with non-existent normals"},
        {tri + "<NTC 1><TC 0 0><NT 1><TT 0,0, 1,1, 2,0>",
         "Trying to create triangles with non-existent texture coordinates"},
        {tri + "<NVC 1><VC 1 1 1><NT 1><TNC 0,0,0, 1,0,0, 2,0,5>",
         "Trying to create triangles with non-existent vertex colors"},
        {tri + "<NN 2><N 0 0 1><NT 1><TN 0,0, 1,0, 2,0>",
         "The number of normals is less than specified"},
        {tri + "<NTC 2><TC 0 0><NT 1><T 0 1 2>",
         "The number of texture coordinates is less than specified"},
        {tri + "<NVC 2><VC 0 0 0><NT 1><T 0 1 2>",
         "The number of vertex color is less than specified"},
        {tri + "<TC 0 0>", "The number of texture coordinates is greater than specified"},
        {tri + "<VC 0 0 0>", "The number of vertex colors is greater than specified"},
        {"<NV>3>", "The file contains no vertices"},
        {"<NV >", "Incorect parameter for NV"},
        {"<NN ,1>", "Incorect parameter for NN"},
        {"<NTC>", "The file contains no vertices"},
        {"<NTC \n>", "Incorect parameter for NTC"},
        {"<NVC  ", "Incorect parameter for NVC"},
        {"<NT >", "Incorect parameter for NT"},
        {"<NV " + long_text + ">", "Parameter too long for the NV"},
        {"<NN " + long_text + ">", "Parameter too long for the NN"},
        {"<NTC " + long_text + ">", "Parameter too long for the NTC"},
        {"<NVC " + long_text + ">", "Parameter too long for the NVC"},
        {"<NT " + long_text + ">", "Parameter too long for NT"},
        {"<NV 1><V 1 , 2, 3>", "Incorect parameter for vertex"},
        {"<NV 1><V 1 2>", "Incorect parameter for vertex"},
        {"<NV 1><V 1 2 " + long_text + ">", "Parameter too long for vertex"},
        {"<NN 1><N 1 2>", "Incorect parameter for normal"},
        {"<NN 1><N " + long_text + " 1 2>", "Parameter too long for normal"},
        {"<NTC 1><TC " + long_text + " 1>", "Parameter too long for the textyre coordinates"},
        {"<NTC 1><TC 1 " + long_text + ">", "Parameter too long for the texture coordinates"},
        {"<NTC 1><TC 1>", "Incorect parameter for the texture coords"},
        {"<NVC 1><VC 1 1>", "Incorect parameter for vertex color"},
        {"<NVC 1><VC 1 1 " + long_text + ">", "Parameter too long for vertex color"},
        {tri + "<NT 1><T 0 1>", "Incorect parameter for triangle"},
        {tri + "<NT 1><TNT 0,0,0, 1,1,1, 2,2>", "Incorect parameter for triangle"},
        {tri + "<NT 1><T 0 1 " + long_text + ">", "Parameter too long for triangle"},
        {"<" + long_text + "1 2>", "Command too long"},
        {"<" + ok_text + " 2>", "The file contains no vertices"},
        {"<NV 3><V 0 0 0><NV 3>", "The number of vertices is specified more than once"},
        {"<NN 3><N 0 0 1><NN 3>", "The number of normals is specified more than once"},
        {"<NTC 1><TC 0 0><NTC 1>", "The number of texture coordinates is specified more than once"},
        {"<NVC 1><VC 0 0 0><NVC 1>", "The number of vertex colors is specified more than once"},
        {tri + "<NT 1><T 0 1 2><NT 2>", "The number of triangles is specified more than once"},
        {"<NV -1><V 0 0 0>", "The vertices must be defined after specifying their number"},
        {"<NN -4><N 0 0 0>", "The number of normals is greater than specified"},
    };
    // Only the first 80 characters are printed on a mismatch, since some texts carry a 512-digit
    // value.
    for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text.substr(0, 80);
}

// Every message of the reading and completion steps, each from a small file whose
// counts (1,000,000 entries) exceed what it holds: the tables grow with the records,
// so each file gets the message of its first real fault, not an allocation failure.
TEST(MeshFile, CountsThatExceedTheDataGiveTheMessageOfTheFirstFault) {
    const std::string big = "1000000";
    const std::string long_text(512, '1');
    const std::string tri = "<NV 3><V 0 0 0><V 1 0 0><V 0 1 0>";
    const std::string tri_face = tri + "<NT 1><T 0 1 2>";
    struct Case {
        std::string text;
        std::string error;
    };
    // A count of a million stands beside the fault in most cases, so a parser that rejected or
    // reserved for the count up front would give another message. The completion cases leave two
    // tables short at a time to fix the order of reporting: normals before texture coordinates,
    // those before colours, and colours before triangles.
    const Case cases[] = {
        // Reading: the count records.
        {"<NV " + long_text + ">", "Parameter too long for the NV"},
        {"<NV " + big + "><NN " + long_text + ">", "Parameter too long for the NN"},
        {"<NV " + big + "><NTC " + long_text + ">", "Parameter too long for the NTC"},
        {"<NV " + big + "><NVC " + long_text + ">", "Parameter too long for the NVC"},
        {"<NV " + big + "><NT " + long_text + ">", "Parameter too long for NT"},
        {"<NT " + big + "><NV >", "Incorect parameter for NV"},
        {"<NV " + big + "><NN ,1>", "Incorect parameter for NN"},
        {"<NV " + big + "><NTC \n>", "Incorect parameter for NTC"},
        {"<NV " + big + "><NVC  ", "Incorect parameter for NVC"},
        {"<NV " + big + "><NT >", "Incorect parameter for NT"},
        // Reading: vertices.
        {"<NT " + big + "><V 1 2 3>", "The vertices must be defined after specifying their number"},
        {"<NV " + big + "><V 1 , 2, 3>", "Incorect parameter for vertex"},
        {"<NV " + big + "><V 1 2 3><V 1 2>", "Incorect parameter for vertex"},
        {"<NV " + big + "><V 1 2 " + long_text + ">", "Parameter too long for vertex"},
        {"<NV 1><NT " + big + "><V 0 0 0><V 1 1 1>",
         "The number of vertices is greater than specified"},
        // Reading: normals, texture coordinates, colours.
        {"<NV " + big + "><N 0 0 1>", "The number of normals is greater than specified"},
        {"<NN " + big + "><N 1 , 2 3>", "Incorect parameter for normal"},
        {"<NN " + big + "><N " + long_text + " 1 2>", "Parameter too long for normal"},
        {"<NV " + big + "><TC 0 0>", "The number of texture coordinates is greater than specified"},
        {"<NTC " + big + "><TC " + long_text + " 1>",
         "Parameter too long for the textyre coordinates"},
        {"<NTC " + big + "><TC 1 " + long_text + ">",
         "Parameter too long for the texture coordinates"},
        {"<NTC " + big + "><TC 1 , 2>", "Incorect parameter for the texture coords"},
        {"<NV " + big + "><VC 0 0 0>", "The number of vertex colors is greater than specified"},
        {"<NVC " + big + "><VC 1 1 , 1>", "Incorect parameter for vertex color"},
        {"<NVC " + big + "><VC 1 1 " + long_text + ">", "Parameter too long for vertex color"},
        // Reading: triangles.
        {"<NV " + big + "><T 0 1 2>",
         "The triangles must be defined after specifying the triangles number"},
        {tri + "<NN " + big + "><NT 1><T 0 1 2><T 0 1 2>",
         "The number of triangles is greater than specified"},
        {"<NT " + big + "><T 0 , 1 2>", "Incorect parameter for triangle"},
        {"<NT " + big + "><TNTC 0,0,0,0, 1,1,1,1, 2,2,2>", "Incorect parameter for triangle"},
        {"<NT " + big + "><T 0 1 " + long_text + ">", "Parameter too long for triangle"},
        {"<NV " + big + "><" + long_text + " 1>", "Command too long"},
        // Completion: missing tables, then short tables in their order.
        {"<NV " + big + "><NT " + big + ">", "The file contains no vertices"},
        {"<NV " + big + "><NT " + big + "><V 0 0 0>", "The file contains no valid faces"},
        {"<NV " + big + "><NT 1><V 0 0 0><T 0 0 0>",
         "The number of vertices is less than specified"},
        {tri + "<NN " + big + "><N 0 0 1><NTC " + big + "><TC 0 0><NT 1><T 0 1 2>",
         "The number of normals is less than specified"},
        {tri + "<NTC " + big + "><TC 0 0><NVC " + big + "><VC 0 0 0><NT 1><T 0 1 2>",
         "The number of texture coordinates is less than specified"},
        {tri + "<NVC " + big + "><VC 0 0 0><NT " + big + "><T 0 1 2>",
         "The number of vertex color is less than specified"},
        {tri + "<NT " + big + "><T 0 1 2><T 0 1 2>",
         "The number of triangles is less than specified"},
        // Completion: the indices, once every count is met.
        {tri + "<NT 1><T 0 1 3>", "Trying to create triangles with non-existent vertices"},
        {tri + "<NT 1><T 0 -1 2>", "Trying to create triangles with negative vertices index"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text.substr(0, 80);

    // The counts a file meets load, whatever the counts said before the first record.
    std::string error;
    // A count may be restated until the first record of its kind arrives, and the last value then
    // holds: 1000000 gives way to 3, and 7 to 1. The substr(6) cuts the leading "<NV 3>" from tri
    // so that the count is not given a third time.
    EXPECT_TRUE(parse("<NV " + big + "><NV 3>" + tri.substr(6) + "<NT 7><NT 1><T 0 1 2>", error))
        << error;
    EXPECT_TRUE(parse(tri_face, error)) << error;
}

TEST(MeshFile, CountsBeyondTwoGibibytesCannotBeMade) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The limit is on the bytes of the finished table. A vertex is three 4-byte floats, so
    // 178956970 vertices need 2147483640 bytes, just below 2 GiB, and one more would pass
    // 2147483647. That last case therefore gets beyond the size check and fails only because no
    // face follows.
    const Case cases[] = {
        {"<NV 2000000000><V 0 0 0>", "Couldn't allocate memory for vertices"},
        {"<NN 2000000000><N 0 0 0>", "Couldn't allocate memory for normals"},
        {"<NTC 2000000000><TC 0 0>", "Couldn't allocate memory for the texture coordinates"},
        {"<NVC 2000000000><VC 0 0 0>", "Couldn't allocate memory for vertex color"},
        {"<NV 3><V 0 0 0><V 1 0 0><V 0 1 0><NT 2147483647><T 0 1 2>",
         "Couldn't allocate memory for triangles"},
        // The largest table that can be made is only grown by its records.
        {"<NV 178956970><V 0 0 0>", "The file contains no valid faces"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;

    // A count the rest of the file can hold is taken, and its shortfall named.
    EXPECT_EQ(failure("<NV 2><V 0 0 0><NT 1><T 0 0 0>"),
              "The number of vertices is less than specified");
    // The tightest file the records allow (a record needs white space or a bracket after
    // its last value, except at the end of the data) still loads.
    std::string error;
    // No record here has a closing bracket; the next opening one ends it. The triangle also stands
    // before the vertices and texture coordinates it names, which works because indices are
    // checked only after the whole text has been read.
    EXPECT_TRUE(
        parse("<NV 3><NTC 3><NT 1><TT 0 0 1 1 2 2 <V 0 0 0 <V 1 0 0 <V 0 1 0 "
              "<TC 0 0 <TC 0 0 <TC 0 0",
              error))
        << error;
}

TEST(MeshFile, TubeMapRepairsTheSeam) {
    // Four vertices around the y axis; (-1, -1) from the centre starts the wrap (s 0).
    std::string error;
    // The vertices sit on the corners of a square around the axis at angles 45, -135, 135 and -45
    // degrees, which gives s = 0.5, 0, 0.75 and 0.25. Vertex 1 is thus the one at the very start
    // of the wrap.
    const char* text = "<NV 4><V 1 0 1><V -1 0 -1><V 1 1 -1><V -1 1 1><NT 2><T 0 1 2><T 1 3 0>";
    std::unique_ptr<Mesh> m = parse(text, error, render::kTube);
    ASSERT_TRUE(m) << error;
    // Centre (0, z 0); per vertex a = atan2(dx, dz) in degrees, s = (a + 135) / 360.
    auto s_of = [](double dx, double dz) {
        if (dz == 0) dz = 1;
        return static_cast<float>((std::atan2(dx, dz) * 180.0 / 3.141592653589793 + 135.0) / 360.0);
    };
    float s[4] = {s_of(1, 1), s_of(-1, -1), s_of(1, -1), s_of(-1, 1)};
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) {
            int v = m->faces[f].v[k];
            int o1 = m->faces[f].v[(k + 1) % 3], o2 = m->faces[f].v[(k + 2) % 3];
            // The expected values get the same repair, face by face and corner by corner. In the
            // first face vertex 1 has s = 0 beside 0.5 and 0.75, so it moves to 1. Left at 0, the
            // triangle would run backwards across most of the texture instead of over the part
            // from 0.5 to 1.
            if (s[v] <= 0 && (s[o1] >= 0.5f || s[o2] >= 0.5f)) s[v] = 1;
        }
    for (int v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(m->texcoords[v * 2], s[v]) << v;
        // The second coordinate is the height within the mesh: vertices 0 and 1 lie at y = 0 and
        // the other two at y = 1.
        EXPECT_FLOAT_EQ(m->texcoords[v * 2 + 1], v < 2 ? 0.0f : 1.0f) << v;
    }
    // The loop above compares with values this test computes itself, so it would also pass if no
    // vertex had met the seam condition. This line makes sure that one did.
    EXPECT_EQ(s[1], 1.0f);  // the seam repair took place
}

// GoogleTest builds a new fixture object for every test, so each one gets its own TempDir and does
// not depend on files another test wrote.
class MeshScript : public ::testing::Test {
   protected:
    TempDir dir{true};
};

TEST_F(MeshScript, SavedMeshLoadsBackBitForBit) {
    // Six-decimal values read back exactly; a generated table goes through one rounding.
    dir.write("in.txt",
              "<NAME \"cube part\"><NV 4><NN 2><NTC 4><NVC 2><NT 2>"
              "<V -1.5 0.25 3><V 2.125 -0.333333 0><V 0.1 0.2 0.3><V 7.654321 1e-3 -2>"
              "<N 0 0 1><N 0.6 0.8 0><TC 0 0><TC 1 0><TC 1 1><TC 0.123456 0.5>"
              "<VC 1 0.5 0><VC 0.2 0.4 0.6>"
              "<TNTC 0,0,0,0, 1,0,1,1, 2,1,2,0><TNTC 2,1,2,1, 3,0,3,0, 0,1,0,1>");
    // The input has all its tables and a name, so nothing is generated and a can be compared with
    // b directly. Saving b again checks that a second trip writes the same bytes. The copy that is
    // deleted at the end must leave a untouched.
    RunResult r = run_script(
        "<MESH a, b, c><LOAD_MESH a, \"in.txt\"><SAVE_TEXT_MESH a, \"out.txt\">"
        "<LOAD_MESH b, \"out.txt\"><SAVE_TEXT_MESH b, \"again.txt\">"
        "<COPY_MESH c, a><DELETE_MESH c><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    const Mesh* a = mesh_of("a");
    const Mesh* b = mesh_of("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(mesh_of("c"), nullptr);
    EXPECT_EQ(b->name, "cube part");
    EXPECT_TRUE(same_bits(a->vertices, b->vertices));
    EXPECT_TRUE(same_bits(a->normals, b->normals));
    EXPECT_TRUE(same_bits(a->texcoords, b->texcoords));
    EXPECT_TRUE(same_bits(a->colours, b->colours));
    EXPECT_TRUE(same_faces(a->faces, b->faces));
    EXPECT_EQ(dir.read("out.txt"), dir.read("again.txt"));
    // The full text fixes the layout: name, then the five counts, then each table followed by an
    // empty line, with six decimals throughout, so 1e-3 comes back as 0.001000. Corners of a TNTC
    // record are set apart by two spaces, those of TNT by one.
    EXPECT_EQ(dir.read("out.txt"),
              "<NAME \"cube part\">\n\n<NV 4>\n<NN 2>\n<NTC 4>\n<NVC 2>\n<NT 2>\n\n"
              "<V -1.500000, 0.250000, 3.000000>\n<V 2.125000, -0.333333, 0.000000>\n"
              "<V 0.100000, 0.200000, 0.300000>\n<V 7.654321, 0.001000, -2.000000>\n\n"
              "<N 0.000000, 0.000000, 1.000000>\n<N 0.600000, 0.800000, 0.000000>\n\n"
              "<TC 0.000000, 0.000000>\n<TC 1.000000, 0.000000>\n<TC 1.000000, 1.000000>\n"
              "<TC 0.123456, 0.500000>\n\n"
              "<VC 1.000000, 0.500000, 0.000000>\n<VC 0.200000, 0.400000, 0.600000>\n\n"
              "<TNTC 0,0,0,0,  1,0,1,1,  2,1,2,0>\n<TNTC 2,1,2,1,  3,0,3,0,  0,1,0,1>\n\n");

    // Without colours the triangles are TNT; generated tables settle after one trip.
    dir.write("bare.txt", kTriangle);
    testing::internal::CaptureStdout();
    r = run_script(
        "<MESH a, b, c><LOAD_MESH a, \"bare.txt\"><SAVE_TEXT_MESH a, \"1.txt\">"
        "<LOAD_MESH b, \"1.txt\"><SAVE_TEXT_MESH b, \"2.txt\"><LOAD_MESH c, \"2.txt\"><EXIT>");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_NE(dir.read("1.txt").find("<TNT 0,0,0, 1,1,1, 2,2,2>\n"), std::string::npos);
    EXPECT_EQ(dir.read("1.txt"), dir.read("2.txt"));
    // b is compared with c and not with a, because generated values in a may have more digits than
    // the six decimals that are written. From the first saved file on nothing more is rounded
    // away. The pointer is fetched anew since another script has run since.
    b = mesh_of("b");
    const Mesh* c = mesh_of("c");
    ASSERT_TRUE(b && c);
    EXPECT_TRUE(same_bits(b->vertices, c->vertices));
    EXPECT_TRUE(same_bits(b->normals, c->normals));
    EXPECT_TRUE(same_bits(b->texcoords, c->texcoords));
    EXPECT_TRUE(same_faces(b->faces, c->faces));
}

TEST_F(MeshScript, LoadFailuresAreRecoverableAndLeaveTheSlotEmpty) {
    dir.write("bad.txt", "<NV 2><V 1 2 3><NT 1><T 0 0 0>");
    dir.write("good.txt", kTriangle);
    testing::internal::CaptureStdout();
    // A good mesh is loaded first on purpose: the failed load must then empty the variable, not
    // leave the old triangle in it. The file promises two vertices and holds one, and the parser's
    // reason is appended to the message that names the file.
    RunResult r = run_script(
        "<MESH m><LOAD_MESH m, \"good.txt\"><ENABLE_ERROR_CATCHING>"
        "<LOAD_MESH m, \"bad.txt\"><EXIT>");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.error,
              "Error: Faliled to load the mesh file 'bad.txt': The number of vertices is less than "
              "specified\n");
    EXPECT_EQ(mesh_of("m"), nullptr);
    r = run_script("<MESH m><LOAD_MESH m, \"missing.txt\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Faliled to load the mesh file 'missing.txt': file not found\n");
}

TEST_F(MeshScript, SaveFailuresOnlySetTheErrorText) {
    dir.write("good.txt", kTriangle);
    testing::internal::CaptureStdout();
    RunResult r = run_script(
        "<MESH m, e><LOAD_MESH m, \"good.txt\"><SAVE_TEXT_MESH m, \"no/such/dir/x.txt\"><EXIT>");
    testing::internal::GetCapturedStdout();
    // A file that cannot be written does not stop the script or set its error; the reason is only
    // in the mesh state's error text. Saving an empty variable, tried next, is a script error
    // instead.
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(render::mesh_state().error_text, "Couldn't open the file for writting");
    r = run_script("<MESH m, e><SAVE_TEXT_MESH e, \"x.txt\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Mesh variable e is empty\n");
}

TEST_F(MeshScript, LoadsFromTheOpenArchiveThenTheDisk) {
    const std::string content = std::string(kTriangle) + "<NAME \"in the archive\">";
    // The entry header carries the path and the length in bytes of the content alone; the newline
    // added after it is not counted. The length is computed from the string, so the content can be
    // edited freely.
    dir.write("pack.rpk", "[[NEW_ENTRY:meshes/tri.txt:" + std::to_string(content.size()) + "]\n" +
                              content + "\n");
    dir.write("disk.txt", std::string(kTriangle) + "<NAME \"on the disk\">");
    testing::internal::CaptureStdout();
    // While the archive is open, disk.txt, which it does not contain, is still found on the disk.
    // The different names in the two files show where each mesh came from, as their geometry is
    // the same.
    RunResult r = run_script(
        "<MESH a, b><ENABLE_RPK \"pack.rpk\"><LOAD_MESH a, \"meshes/tri.txt\">"
        "<LOAD_MESH b, \"disk.txt\"><DISABLE_RPK><EXIT>");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.error, "NO ERROR\n");
    ASSERT_TRUE(mesh_of("a") && mesh_of("b"));
    EXPECT_EQ(mesh_of("a")->name, "in the archive");
    EXPECT_EQ(mesh_of("b")->name, "on the disk");
    // Without archive mode the entry's name means a disk file, which is missing.
    r = run_script("<MESH a><LOAD_MESH a, \"meshes/tri.txt\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Faliled to load the mesh file 'meshes/tri.txt': file not found\n");
}

}  // namespace
}  // namespace zor::test
