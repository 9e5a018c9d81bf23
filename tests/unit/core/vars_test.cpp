// Variable declarations, names, scopes and the arithmetic commands that write them.
#include <gtest/gtest.h>

#include "common/harness.h"
#include "core/state.h"
#include "core/vars.h"

using zor::test::float_var;
using zor::test::int_var;
using zor::test::run_script;

namespace {

// A complete script, with its own EXIT since nothing is added to it, and the error it must end
// with.
struct ErrorCase {
    const char* script;
    const char* message;
};

class DeclarationErrors : public ::testing::TestWithParam<ErrorCase> {};

// The whole message is compared, including the line break that some messages start with and the
// one that others lack at the end.
TEST_P(DeclarationErrors, Report) {
    EXPECT_EQ(run_script(GetParam().script).error, GetParam().message) << GetParam().script;
}

// INT, FLOAT, STRING and MATRIX names share one space, and the message names the kind declared
// first: a FLOAT a after an INT a is reported as "already exists as integer". IMG and FONT are
// refused until a display is set, whatever the name.
INSTANTIATE_TEST_SUITE_P(
    Messages, DeclarationErrors,
    ::testing::Values(
        ErrorCase{"<INT a><INT a><EXIT>", "\nError: Variable a already exists as integer\n"},
        ErrorCase{"<INT a><FLOAT a><EXIT>", "\nError: Variable a already exists as integer\n"},
        ErrorCase{"<STRING a><MATRIX a[2]><EXIT>", "\nError: Variable a already exists as STRING\n"},
        ErrorCase{"<INT 5x><EXIT>", "\nError: Variable name must begin with a letter\n"},
        ErrorCase{"<INT 0abc><EXIT>", "\nError: Variable name must begin with a letter\n"},
        ErrorCase{"<MATRIX m><EXIT>", "Error: Incorect definition of matrix m.\n"},
        ErrorCase{"<MATRIX m[]><EXIT>", "Error: Incorect definition of matrix m[].\n"},
        ErrorCase{"<IMG a><EXIT>", "Error: You must call <SET_DISPLAY> before the <IMG> command\n"},
        ErrorCase{"<FONT a><EXIT>", "Error: You must call <SET_DISPLAY> before the <FONT> command\n"},
        ErrorCase{"<SOUND s><SOUND s><EXIT>", "\nError: Variable s already exists as SOUND\n"},
        ErrorCase{"<INT a><INC a><DIV a, 0><EXIT>", "Error: Divided by zero"}));

TEST(Declarations, NamespacesAndAcceptedNames) {
    // SOUND names are kept apart from the others, so INT a and SOUND a can both exist. A leading
    // underscore or minus is accepted, while a digit is refused.
    auto r = run_script("<INT a, b, c><SOUND a><INT _x, -x><MATRIX m[10]><LD m[9], 3><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    // The five are a, b, c, _x and -x. The counts come from the state the last run left, so they
    // must be read before the next run_script call.
    EXPECT_EQ(zor::core::var_count(zor::core::kInt), 5);
    EXPECT_EQ(zor::core::var_count(zor::core::kSound), 1);
    // The number in the declaration is a count: m[10] has the elements 0 to 9, so m[10] is already
    // outside.
    EXPECT_EQ(run_script("<MATRIX m[10]><LD m[10], 3><EXIT>").error,
              "\nError: Parameter too big for MATRIX m[10]\n");
}

TEST(Declarations, CapacityOfTheTables) {
    // 16384 INTs fit; the 16385th is refused. SOUND stops one earlier.
    std::string ints = "<INT";
    // Gives every variable its own name, v0, v1 and so on, since a repeated name would fail as a
    // duplicate before the table is full.
    for (int i = 0; i < 16384; ++i) ints += (i ? ", v" : " v") + std::to_string(i);
    ints += ">";
    EXPECT_EQ(run_script(ints + "<EXIT>").error, "NO ERROR\n");
    EXPECT_EQ(run_script(ints + "<INT extra><EXIT>").error,
              "Error: Too many INT variables (NUMBER_OF_INT_VARIABLES=16384)\n");
    std::string sounds = "<SOUND";
    // One name fewer than for INT, although the message for the 16384th SOUND gives the same limit
    // of 16384.
    for (int i = 0; i < 16383; ++i) sounds += (i ? ", v" : " v") + std::to_string(i);
    sounds += ">";
    EXPECT_EQ(run_script(sounds + "<EXIT>").error, "NO ERROR\n");
    EXPECT_EQ(run_script(sounds + "<SOUND extra><EXIT>").error,
              "Error: Too many SOUND variables (NUMBER_OF_SOUND_VARIABLES=16384)\n");
}

TEST(Scopes, LocalsHideGlobalsAndDisappear) {
    // JP main jumps over the procedure body, so it runs only when called. P is called twice: the
    // second call could not declare x again if the first x had survived END_PROC. LD x, 9 changes
    // the local alone, so the global still gives 5 afterwards.
    auto r = run_script(
        "<INT x, seen, after><LD x, 5><JP main>"
        "<PROC P><INT x><LD x, 9><LD seen, x><END_PROC>"
        "<LABEL main><P><P><LD after, x><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("seen"), 9);
    EXPECT_EQ(int_var("after"), 5);

    // The locals of an outer call are not visible from an inner one.
    r = run_script(
        "<INT g><JP main><PROC INNER><LD g, outer><END_PROC>"
        "<PROC OUTER><INT outer><INNER><END_PROC><LABEL main><OUTER><EXIT>");
    EXPECT_EQ(r.error, "Error[3]: Variable outer is not defined\n");
}

// Every call ends by writing values other than 0 into its locals, so anything left over would show
// in the next call. In each of the three rounds P adds 1 to zeros and the two Q calls add 2, which
// gives 9. Each P call appends one "a" to seen; a text surviving in t would make it longer.
// Setting k to 9 must not reach i, or the loop would end after its first round.
TEST(Scopes, LocalsStartEmptyAtEveryCall) {
    // Each call's locals hold the start values of their kinds, whatever the locals of an
    // earlier call (of the same procedure or another one) left in the same places.
    auto r = run_script(
        "<INT zeros, i><STRING seen><JP main>"
        "<PROC P, INT k><INT x><FLOAT y><MATRIX m[3]><STRING t>"
        "<IFE x, 0><AND><IFE y, 0><AND><IFE m[2], 0>{ <INC zeros> }"
        "<STRCAT t, \"a\"><STRCAT seen, $t><LD x, k><LD y, 2.5><LD m[2], 7><LD k, 9><END_PROC>"
        "<PROC Q><INT w><FLOAT v><IFE w, 0><AND><IFE v, 0>{ <INC zeros> }<LD w, 3><LD v, 1><END_PROC>"
        "<LABEL main><FOR i, 1, i+1><IFSE i, 3>{ <P i><Q><Q> }<EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("zeros"), 9);
    EXPECT_EQ(zor::test::string_var("seen"), "aaa");
}

struct ArithCase {
    const char* commands;
    // "i", the name of a FLOAT, or "m1", which stands for the element m[1] and is no variable name
    // of the scripts.
    const char* var;
    double expected;
};

class Arithmetic : public ::testing::TestWithParam<ArithCase> {};

TEST_P(Arithmetic, Computes) {
    std::string script = std::string("<INT i><FLOAT f, x><MATRIX m[2]><STRING s>") +
                         GetParam().commands + "<EXIT>";
    auto r = run_script(script);
    ASSERT_EQ(r.error, "NO ERROR\n") << GetParam().commands;
    std::string v = GetParam().var;
    double got = v == "i" ? int_var("i") : v == "m1" ? zor::test::matrix_elem("m", 1) : float_var(v);
    // The tolerance absorbs rounding in the last digits but is tight enough to tell a float result
    // from a double one: for the root of 2 they differ by about 2.4e-8.
    EXPECT_NEAR(got, GetParam().expected, 1e-9) << GetParam().commands;
}

// INT arithmetic wraps at 32 bits: 2000000000 twice is 4000000000, less 4294967296 gives
// -294967296. SUB cuts its operand first, so 10 less 2.7 is 8 and not 7, while DIV uses the
// fraction: 3 by 0.5 is 6. POW cuts the exponent, so 0.5 acts as 0 and gives 1. MOD takes the sign
// of the dividend. A STRING target of ADD is passed over without an error.
INSTANTIATE_TEST_SUITE_P(
    Commands, Arithmetic,
    ::testing::Values(
        ArithCase{"<LD i, 2.9>", "i", 2}, ArithCase{"<LD i, -2.9>", "i", -2},
        ArithCase{"<LD f, 1e3>", "f", 1000}, ArithCase{"<LD i, 1e3>", "i", 1},
        ArithCase{"<LD i, 2147483647><INC i>", "i", -2147483648.0},
        ArithCase{"<LD i, -2147483648><DEC i>", "i", 2147483647},
        ArithCase{"<LD i, 2000000000><ADD i, 2000000000>", "i", -294967296},
        ArithCase{"<LD i, 65536><MUL i, 65536>", "i", 0},
        ArithCase{"<LD i, 10><SUB i, 2.7>", "i", 8},
        ArithCase{"<LD i, 3><DIV i, 0.5>", "i", 6}, ArithCase{"<LD i, -7><DIV i, 2>", "i", -3},
        ArithCase{"<LD f, 1><DIV f, 4>", "f", 0.25},
        ArithCase{"<POW f, 2, -2>", "f", 0.25}, ArithCase{"<POW f, 2, 0.5>", "f", 1},
        ArithCase{"<POW i, 3, 4>", "i", 81},
        ArithCase{"<MOD i, -7, 3>", "i", -1}, ArithCase{"<MOD i, 7.9, 3>", "i", 1},
        ArithCase{"<SQR f, 2>", "f", static_cast<double>(static_cast<float>(1.41421356f))},
        ArithCase{"<RND f, 2, 2>", "f", 2},
        ArithCase{"<LD x, 0.0000004><SIN f, x>", "f", 0},
        ArithCase{"<DEG_TO_RAD f, 180>", "f", 3.141592653589793},
        ArithCase{"<RAD_TO_DEG f, 3.141592653589793>", "f", 180.00000000000003},
        ArithCase{"<ABS f, -2.5>", "f", 2.5}, ArithCase{"<COS m[1], 0>", "m1", 1},
        ArithCase{"<ADD m[1], 2.5><INC m[1]>", "m1", 3.5},
        ArithCase{"<LD f, 5><ADD s, 1><C_PRINT_VALUE f><C_PRINT_TEXT \"x\"><BR>", "f", 5}));

TEST(Arithmetic, RandomIntegersCoverTheRangeWithHalfWeightEnds) {
    // The loop makes 7000 draws, k from 0 to 6999, and counts each in the element with its own
    // number. h needs seven elements for the values 1 to 6, and h[0] must stay 0.
    std::string script = "<INT i, k><MATRIX h[7]><FOR k, 0, k+1><IFS k, 7000>{ <RND i, 6, 1>"
                         "<INC h[i]> }<EXIT>";
    auto r = run_script(script);
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::test::matrix_elem("h", 0), 0);
    double total = 0;
    for (int v = 1; v <= 6; ++v) {
        EXPECT_GT(zor::test::matrix_elem("h", v), 0) << v;
        total += zor::test::matrix_elem("h", v);
    }
    EXPECT_EQ(total, 7000);
    // The ends get about half the share of the middle values.
    EXPECT_LT(zor::test::matrix_elem("h", 1), zor::test::matrix_elem("h", 3));
    EXPECT_LT(zor::test::matrix_elem("h", 6), zor::test::matrix_elem("h", 4));
}

TEST(Arithmetic, TextAssignment) {
    // An unquoted $t copies the text of t, but a quoted "$x" is stored as written and not
    // followed, so it does not matter that no x exists. Loading "" leaves e without a text.
    auto r = run_script(
        "<STRING s, t, u, e><LD t, \"abc\"><LD s, $t><LD u, \"$x\"><LD e, \"\"><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::test::string_var("s"), "abc");
    EXPECT_EQ(zor::test::string_var("u"), "$x");
    EXPECT_FALSE(zor::test::string_has_text("e"));
}

// The quotient is 10000000000, above the INT maximum of 2147483647. DIV ends the run with an error
// here, unlike INC, ADD and MUL, which wrap around.
TEST(Arithmetic, ResultsThatDoNotFitAnInt) {
    auto r = run_script("<INT i><LD i, 1000000><DIV i, 0.0001><EXIT>");
    EXPECT_EQ(r.error, "Error: Value 10000000000.000000 doesn't fit in the INT variable i\n");
}

}  // namespace
