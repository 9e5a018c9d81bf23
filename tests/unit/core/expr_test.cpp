// Expression evaluation by text rewriting: every intermediate result is rounded to six
// decimals and the sign and precedence rules follow from the rewriting.
#include <gtest/gtest.h>

#include "common/harness.h"

using zor::test::float_var;
using zor::test::run_script;

namespace {

// Runs short scripts that evaluate one expression each and compares either the stored number or
// the exact error text. Value cases are pasted straight into an LD tag, while error cases travel
// through a STRING and are read back with $s. Both fixtures declare f, i and the three-element
// matrix m before the expression, so a case can use just those names. The remaining tests cover
// the length limit and expressions used as the index of a target element.
struct Case {
    const char* expr;
    double value;
};

class Expressions : public ::testing::TestWithParam<Case> {};

TEST_P(Expressions, EvaluateAsTheLanguageDefines) {
    // The cases rely on i = 2, m[1] = 7 and m[2] = 1: m[m[2]]+i becomes m[1]+2, which is 9.
    std::string script = std::string("<FLOAT f><INT i><MATRIX m[3]><LD i, 2><LD m[1], 7>"
                                     "<LD m[2], 1><LD f, ") +
                         GetParam().expr + "><EXIT>";
    auto r = run_script(script);
    // The fatal check stops the case here, so f is not read after a failed run.
    ASSERT_EQ(r.error, "NO ERROR\n") << GetParam().expr;
    EXPECT_DOUBLE_EQ(float_var("f"), GetParam().value) << GetParam().expr;
}

// A minus joins the operand after it before the power is taken, so 10-3^2 is 10 plus (-3)^2, or
// 19. Results replace their brackets as text, which turns (1)(2) into 12. Rounding between steps
// makes 1/3*3 into 0.333333*3, or 0.999999. An index loses its fraction: m[2.9] reads m[2].
INSTANTIATE_TEST_SUITE_P(
    Language, Expressions,
    ::testing::Values(Case{"10-3^2", 19}, Case{"2^3^2", 8}, Case{"5-2*-3", 11},
                      Case{"1/3*3", 0.999999}, Case{"1e-5", -4}, Case{"(1)(2)", 12},
                      Case{"2^0.5", 2}, Case{"-2^2", 4}, Case{"3-2-1", 0}, Case{"4^-2", 0.0625},
                      Case{"2^-0.5", 0.5}, Case{"(2+3)*2", 10}, Case{"2*(1-3)", -4},
                      Case{"2-(1-3)", 4}, Case{"-(2+3)*2", -10}, Case{"m[2.9]", 1},
                      Case{"m[i-1]*2", 14}, Case{"m[m[2]]+i", 9}, Case{"i*i+i", 6},
                      Case{"1/3", 0.333333}, Case{"2 * (i + 1)", 6}));

struct ErrorCase {
    const char* expr;
    const char* message;
};

class ExpressionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionErrors, Report) {
    // Through a STRING, so that unbalanced brackets reach the evaluator rather than the
    // block balance check of the whole script.
    std::string script = std::string("<FLOAT f><INT i><MATRIX m[3]><STRING s><LD i, 3><LD s, \"") +
                         GetParam().expr + "\"><LD f, $s><EXIT>";
    auto r = run_script(script);
    EXPECT_EQ(r.error, GetParam().message) << GetParam().expr;
}

// With i = 3, m[i] is one past the last element and m[i-4] asks for index -1. The variable x is
// deliberately left undeclared.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExpressionErrors,
    ::testing::Values(
        ErrorCase{"7/0", "Error: divided by zero.\n"},
        ErrorCase{"m[i]", "Error: Parameter too big for MATRIX m[3]\n"},
        ErrorCase{"m[i-4]", "Error: Negative result in expresion '[i-4]' for the matrix.\n"},
        ErrorCase{"(1+2", "Error: Missing 1 ')' characters.\n"},
        ErrorCase{"1+2)", "Error: Missing 1 '(' characters.\n"},
        ErrorCase{"m[1+m[0]", "Error: Missing 1 ']' characters.\n"},
        ErrorCase{"i*f[1]", "Error: Variable f is not defined as MATRIX\n"},
        ErrorCase{"m+1", "Error: Invalid use of variable m. It is defined as MATRIX\n"},
        ErrorCase{"10000000000000000000000000*1+1", "Error: operand too big.\n"},
        ErrorCase{"x+1", "Error[3]: Variable x is not defined\n"}));

TEST(Expressions, LengthLimits) {
    // The parameter text holds 255 characters; procedure arguments have no such limit,
    // so they carry long expressions to the evaluator.
    auto sum_of_length = [](size_t n) {
        // Adding "+1" gives odd lengths only, so an even n is reached with a leading 0 that leaves
        // the value alone: 511 and 512 characters both hold 256 ones.
        std::string e = "1";
        while (e.size() + 2 <= n) e += "+1";
        if (e.size() < n) e.insert(0, "0");
        return e;
    };
    std::string e511 = sum_of_length(511), e512 = sum_of_length(512);
    ASSERT_EQ(e511.size(), 511u);
    ASSERT_EQ(e512.size(), 512u);
    // The jump to main keeps the procedure body from running until P is called.
    const std::string proc = "<FLOAT f><JP main><PROC P, FLOAT v><LD f, v><END_PROC><LABEL main>";
    auto r = run_script(proc + "<P " + e511 + "><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_DOUBLE_EQ(float_var("f"), 256);
    r = run_script(proc + "<P " + e512 + "><EXIT>");
    EXPECT_EQ(r.error, "Error: Couldn't replace variables. Expresion is bigger than 511 characters.\n");
}

TEST(Expressions, ResultTargets) {
    // The second target depends on the first store: m[2] is 5, so m[m[2]-2] is m[3].
    auto r = run_script("<MATRIX m[4]><INT i><LD i, 1><LD m[i+1], 5><LD m[m[2]-2], 9><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_DOUBLE_EQ(zor::test::matrix_elem("m", 2), 5);
    EXPECT_DOUBLE_EQ(zor::test::matrix_elem("m", 3), 9);

    // A bad index in the target gives a message that starts with a line feed, unlike the same
    // error met while reading an operand.
    EXPECT_EQ(run_script("<MATRIX m[4]><LD m[4], 1><EXIT>").error,
              "\nError: Parameter too big for MATRIX m[4]\n");
    EXPECT_EQ(run_script("<INT a><LD a[1], 1><EXIT>").error,
              "\nError: MATRIX variable a is not defined\n");
    EXPECT_EQ(run_script("<MATRIX m[4]><LD m, 1><EXIT>").error,
              "Error: Invalid use of variable m. It is defined as MATRIX\n");
}

}  // namespace
