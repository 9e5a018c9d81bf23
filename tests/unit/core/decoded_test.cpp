// Tags that run again and again take the decoded path (from their third run on); the
// same statements written out once each take the readers and handlers. Both must end
// with the same variables and the same error, and an error met on the decoded path
// must be logged at the failing tag.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/harness.h"

using zor::test::float_var;
using zor::test::int_var;
using zor::test::matrix_elem;
using zor::test::run_script;

namespace {

struct LoopCase {
    const char* name;
    const char* decl;  // declarations and start values (k is declared by the test)
    const char* body;  // run with k = 0 .. runs-1
    int runs;
    std::vector<std::string> ints, floats;  // variables compared after the run
    const char* matrix;                    // compared element by element (10 elements)
};

// Every value a run leaves in the compared variables, and its error.
std::string outcome(const LoopCase& c, const std::string& script) {
    auto r = run_script(script);
    std::ostringstream out;
    out << r.error;
    out.precision(17);
    for (const auto& n : c.ints) out << n << '=' << int_var(n) << ' ';
    for (const auto& n : c.floats) out << n << '=' << float_var(n) << ' ';
    if (c.matrix && *c.matrix)
        for (int i = 0; i < 10; ++i) out << c.matrix << '[' << i << "]=" << matrix_elem(c.matrix, i) << ' ';
    return out.str();
}

std::string looped(const LoopCase& c) {
    return std::string("<INT k>") + c.decl + "<WHILE><IFS k, " + std::to_string(c.runs) + ">{ " +
           c.body + " <INC k> }<EXIT>";
}

std::string written_out(const LoopCase& c) {
    std::string s = std::string("<INT k>") + c.decl;
    for (int i = 0; i < c.runs; ++i) s += std::string(c.body) + "<INC k>\n";
    return s + "<EXIT>";
}

class DecodedAgrees : public ::testing::TestWithParam<LoopCase> {};

TEST_P(DecodedAgrees, WithTheStatementsWrittenOut) {
    const LoopCase& c = GetParam();
    std::string once = outcome(c, written_out(c));
    std::string again = outcome(c, looped(c));
    EXPECT_EQ(again, once) << c.name;
    if (getenv("ZOR_TEST_VERBOSE")) printf("%s: %s\n", c.name, once.c_str());
    EXPECT_NE(once.find('='), std::string::npos) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Statements, DecodedAgrees,
    ::testing::Values(
        LoopCase{"arithmetic", "<INT x, y, z, w, v><FLOAT f, g><LD z, 3><LD v, 5>",
                 "<LD x, k*2-1><ADD f, x/3><SUB y, k><MUL z, 3><INC w><DEC v><LD g, f*0.1+x>"
                 "<ADD g, -f><SUB f, 0.25><MUL g, 1.0001>",
                 40, {"x", "y", "z", "w", "v"}, {"f", "g"}, ""},
        LoopCase{"tests and blocks", "<INT a, b, c, d, e, g, h>",
                 "<IFB k, 3><AND><IFSE k, 7>{ <INC a> }<IFW k, 2, 5>{ <INC b> }"
                 "<IFWE k, 5, 2>{ <INC c> }<CP k, 4>[ <INC d> ]( <INC e> )"
                 "<IFNE k, 6>{ <INC g> }<ELSE>{ <INC h> }<IFE k, 9><OR><NOT><IFBE k, 2>{ <INC a> }",
                 12, {"a", "b", "c", "d", "e", "g", "h"}, {}, ""},
        LoopCase{"matrix elements", "<MATRIX m[10]><FLOAT t>",
                 "<LD m[k], k*1.5><ADD m[k+1], m[k]/3><LD t, m[k]/7><INC m[0]><IFB m[k], m[k+1]>{ <SUB t, 1> }",
                 9, {}, {"t"}, "m"},
        LoopCase{"FOR inside", "<INT i, n><FLOAT s>",
                 "<FOR i, k, i+2><IFS i, 12>{ <ADD s, i><INC n> }<FOR i, 0, i+1><IFS i, k>{ <SUB s, 0.5> }",
                 9, {"i", "n"}, {"s"}, ""},
        LoopCase{"braces that close loops and blocks", "<INT i, j, a, b, c, w><FLOAT s>",
                 "<FOR i, 0, i+1><IFS i, 4>{ <IFB i, 1>{ <INC a> }<FOR j, 0, j+1><IFS j, i>{ "
                 "<ADD s, j> }<INC b> }<LD w, 0><WHILE><IFS w, k>{ <INC w><IFE w, 2>{ <INC c> } }",
                 7, {"i", "j", "a", "b", "c", "w"}, {"s"}, ""},
        LoopCase{"names seen from procedures", "<INT x, r><FLOAT y>"
                 "<PROC P, FLOAT x><ADD x, 1.5><LD y, x><ADD r, x><END_PROC>"
                 "<PROC Q, INT y><ADD x, y><LD r, y*2><END_PROC>",
                 "<P k><ADD x, 1><Q k><LD y, y+x><P x><Q x>",
                 8, {"x", "r"}, {"y"}, ""},
        LoopCase{"$ texts", "<INT x><FLOAT f><STRING t, u><LD t, \"k\"><LD u, \"f\">",
                 "<LD x, $t><ADD f, $t><ADD x, $u><LD u, \"x\">", 6, {"x"}, {"f"}, ""},
        LoopCase{"INT wraps and limits", "<INT x, y><FLOAT big><LD y, 1><LD big, 300000000>",
                 "<MUL y, 7><ADD x, y><LD x, big*k>", 12, {"x", "y"}, {}, ""},
        LoopCase{"element out of range", "<MATRIX m[6]><INT x>",
                 "<LD m[k], k><LD x, m[k]>", 9, {"x", "k"}, {}, ""},
        LoopCase{"float texts", "<FLOAT f, g><INT x>",
                 "<ADD f, 0.1234567><LD g, f*3-0.0000001><LD x, g><IFB g, 1.2>{ <INC x> }", 20,
                 {"x"}, {"f", "g"}, ""}));

// An error met after the tag has been decoded is reported at that tag.
TEST(DecodedErrors, AreLoggedAtTheFailingTag) {
    zor::test::TempDir dir;
    const std::string log = dir.file("errors.log");
    setenv("ZOR_ERROR_LOG", log.c_str(), 1);
    auto r = run_script("<INT k><MATRIX m[4]>\n<WHILE><IFS k, 10>{\n  <INC k>   <LD m[k], k>\n}\n<EXIT>");
    unsetenv("ZOR_ERROR_LOG");
    EXPECT_EQ(r.error, "\nError: Parameter too big for MATRIX m[4]\n");
    EXPECT_EQ(int_var("k"), 4);
    std::string text = dir.read("errors.log");
    EXPECT_NE(text.find("at line 3, column 13, in <LD>"), std::string::npos) << text;
}

}  // namespace
