// The text commands through whole scripts: what each stores, the parameter forms
// (plain, quoted, $ and $$ indirection, short texts), the messages of bad input, and the
// order in which parameters are read and checked.
#include <gtest/gtest.h>

#include <string>

#include "common/harness.h"
#include "core/state.h"

using zor::test::float_var;
using zor::test::int_var;
using zor::test::matrix_elem;
using zor::test::run_script;
using zor::test::string_has_text;
using zor::test::string_var;

namespace {

// Every body built by run() works on these variables. Several cases rely on their start state: the
// strings hold no text, so `<STRCAT s, $s>` on its own must fail as empty, and n and f start at 0,
// so a result of 0 there can mean that a command never ran. The matrix has three elements, m[0] to
// m[2].
const char kDecls[] = "<STRING s><STRING t><STRING u><INT n><FLOAT f><MATRIX m[3]>";

// Puts the declarations before the body and the closing EXIT after it, so a body holds just the
// commands under test and must not declare s, t, u, n, f or m again. Scripts that need other
// variables, such as the STRING a and b of the comparisons, call run_script directly.
zor::test::RunResult run(const std::string& body) {
    return run_script(std::string(kDecls) + body + "<EXIT>");
}

// A script and the text that s holds after it.
struct TextCase {
    const char* body;
    // Compared byte by byte, so cases can expect values above 0x7F such as \xE9 or \xFF.
    std::string expected;
};

// Runs each TextCase as a test of its own, so one failing script does not hide the rest of the
// table.
class TextResults : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextResults, StoreTheText) {
    auto r = run(GetParam().body);
    // Stops here on a script error, because s would then hold whatever the commands before the
    // error left in it. The body is printed since the generated test names only carry an index.
    ASSERT_EQ(r.error, "NO ERROR\n") << GetParam().body;
    // string_var also gives "" for a variable without any text, so holding a text is checked apart
    // from the text itself.
    EXPECT_TRUE(string_has_text("s")) << GetParam().body;
    EXPECT_EQ(string_var("s"), GetParam().expected) << GetParam().body;
}

// Numbers are cut toward zero (-3.7 gives -3) and held to the 64-bit range (1e300 gives
// 9223372036854775807), yet SET_STRING_LENGTH rounds up: 2.1 gives three spaces. GET_TEXT_SEQUENCE
// includes both ends, so 0.9 and 1.9 become 0 and 1 and give "he". REPLACE_TEXT does not search
// what it has just written: "a" to "aa" turns "ab" into "aab". Case changes touch ASCII letters
// only. Writing an empty character or code 0 ends the text there, so "abc" becomes "a".
INSTANTIATE_TEST_SUITE_P(
    Commands, TextResults,
    ::testing::Values(TextCase{"<LD s, \"old\"><VALUE_TO_TEXT s, -3.7>", "-3"},
                      TextCase{"<VALUE_TO_TEXT s, 3000000000>", "3000000000"},
                      TextCase{"<VALUE_TO_TEXT s, 1e300>", "9223372036854775807"},
                      TextCase{"<VALUE_TO_TEXT s, -1e300>", "-9223372036854775808"},
                      TextCase{"<VALUEF_TO_TEXT s, 2>", "2.000000"},
                      TextCase{"<LD f, 0.1><VALUEF_TO_TEXT s, f*3>", "0.300000"},
                      TextCase{"<CONCAT_VALUE_TO_TEXT s, 7.9>", "7"},
                      TextCase{"<LD s, \"a\"><CONCAT_VALUE_TO_TEXT s, -2>", "a-2"},
                      TextCase{"<LD s, \"a\"><CONCAT_VALUEF_TO_TEXT s, 0.5>", "a0.500000"},
                      // the target given plain, quoted, and through $ indirection
                      TextCase{"<VALUE_TO_TEXT \"s\", 5>", "5"},
                      TextCase{"<LD t, \"s\"><VALUE_TO_TEXT $t, 6>", "6"},
                      TextCase{"<LD t, \"$u\"><LD u, \"s\"><VALUE_TO_TEXT $t, 8>", "8"},
                      TextCase{"<LD s, \"abcdefg\"><SET_STRING_LENGTH s, 5>", "abcde"},
                      TextCase{"<LD s, \"ab\"><SET_STRING_LENGTH s, 5>", "ab   "},
                      TextCase{"<SET_STRING_LENGTH s, 2.1>", "   "},
                      TextCase{"<LD s, \"ab\"><STRCAT s, $s>", "abab"},
                      TextCase{"<LD s, \"ab\"><STRCAT s, $s><STRCAT s, $s>", "abababab"},
                      TextCase{"<LD s, \"ab\"><STRCAT s, \"c, d\">", "abc, d"},
                      TextCase{"<LD s, \"ab\"><LD t, \"q\"><STRCAT s, $t>", "abq"},
                      TextCase{"<STRCAT s, x>", "x"},
                      TextCase{"<LD t, \"s\"><LD s, \"z\"><STRCAT $t, $s>", "zz"},
                      TextCase{"<GET_TEXT_SEQUENCE s, \"hello\", 1, 3>", "ell"},
                      TextCase{"<GET_TEXT_SEQUENCE s, \"hello\", 4, 4>", "o"},
                      TextCase{"<GET_TEXT_SEQUENCE s, \"hello\", 0.9, 1.9>", "he"},
                      TextCase{"<LD t, \"world\"><GET_TEXT_SEQUENCE s, $t, 0, 4>", "world"},
                      TextCase{"<LD s, \"abc\"><INSERT_TEXT s, 3, \"d\">", "abcd"},
                      TextCase{"<LD s, \"abc\"><INSERT_TEXT s, 0, \"x\">", "xabc"},
                      TextCase{"<LD s, \"abc\"><INSERT_TEXT s, 1.8, \"--\">", "a--bc"},
                      TextCase{"<LD s, \"abc\"><INSERT_TEXT s, 1, \"\">", "abc"},
                      TextCase{"<INSERT_TEXT s, 0, \"new\">", "new"},
                      TextCase{"<LD s, \"abc\"><OVERWRITE_TEXT s, 2, \"xyz\">", "abxyz"},
                      TextCase{"<LD s, \"abcdef\"><OVERWRITE_TEXT s, 1, \"XY\">", "aXYdef"},
                      TextCase{"<LD s, \"abc\"><OVERWRITE_TEXT s, 3, \"d\">", "abcd"},
                      TextCase{"<LD s, \"aZ9 q\xE9\"><TO_UPPER s>", "AZ9 Q\xE9"},
                      TextCase{"<LD s, \"aZ9 Q\xC9\"><TO_LOWER s>", "az9 q\xC9"},
                      TextCase{"<LD s, \"aXa\"><REPLACE_TEXT s, \"a\", \"bb\">", "bbXbb"},
                      TextCase{"<LD s, \"aaaa\"><REPLACE_TEXT s, \"aa\", \"b\">", "bb"},
                      TextCase{"<LD s, \"ab\"><REPLACE_TEXT s, \"a\", \"aa\">", "aab"},
                      TextCase{"<LD s, \"a-b-c\"><REPLACE_TEXT s, \"-\", \"\">", "abc"},
                      TextCase{"<LD s, \"abc\"><REPLACE_TEXT s, \"\", \"x\">", "abc"},
                      TextCase{"<LD t, \"s\"><LD s, \"xyx\"><REPLACE_TEXT $t, \"x\", \"\">", "y"},
                      TextCase{"<GET_CHAR s, \"hello\", 1>", "e"},
                      TextCase{"<GET_CHAR s, \"hello\", 4.9>", "o"},
                      TextCase{"<LD s, \"abc\"><SET_CHAR s, \"Zq\", 1>", "aZc"},
                      TextCase{"<LD s, \"abc\"><SET_CHAR s, \"\", 1>", "a"},
                      TextCase{"<LD s, \"abc\"><SET_CHAR_CODE s, 1, 0>", "a"},
                      TextCase{"<LD s, \"abc\"><SET_CHAR_CODE s, 1, 65.7>", "aAc"},
                      TextCase{"<LD s, \"abc\"><SET_CHAR_CODE s, 2, 255>", "ab\xFF"}));

// A script and the number that n (INT) or f (FLOAT) holds after it.
struct NumberCase {
    const char* body;
    // Either "n" or "f"; it tells the test which reader to use.
    const char* var;
    // A double serves both kinds, because it holds every 32-bit INT exactly.
    double expected;
};

class NumberResults : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberResults, WriteTheResult) {
    auto r = run(GetParam().body);
    ASSERT_EQ(r.error, "NO ERROR\n") << GetParam().body;
    // Only "n" is read as an INT. Any other name falls through to FLOAT f, so a case for a third
    // variable needs a change here first.
    double got = std::string(GetParam().var) == "n" ? int_var("n") : float_var("f");
    EXPECT_DOUBLE_EQ(got, GetParam().expected) << GetParam().body;
}

// An unquoted s is the one-letter text "s" and has length 1, while $s is the text held by s, with
// length 0 if it has none. $$t takes two steps: t holds "u", u holds "hello", so 5. Matches do not
// overlap: in "aaa" the search for "aa" goes on at index 2 and counts 1. FIND_TEXT gives a
// zero-based index, or -1 for no match, and its optional start is cut to a whole number, 2.9 to 2.
// Cases that load n first show that the 0 was written and not just left from the declaration.
INSTANTIATE_TEST_SUITE_P(
    Commands, NumberResults,
    ::testing::Values(NumberCase{"<TEXT_TO_VALUE n, \"12abc\">", "n", 12},
                      NumberCase{"<TEXT_TO_VALUE n, \"-7.9\">", "n", -7},
                      NumberCase{"<LD s, \"1.5e2\"><TEXT_TO_VALUE f, $s>", "f", 150},
                      NumberCase{"<TEXT_TO_VALUE f, abc>", "f", 0},
                      NumberCase{"<GET_STRING_LENGTH n, s>", "n", 1},
                      NumberCase{"<LD s, \"abcd\"><GET_STRING_LENGTH n, $s>", "n", 4},
                      NumberCase{"<LD n, 9><GET_STRING_LENGTH n, $s>", "n", 0},
                      NumberCase{"<LD t, \"u\"><LD u, \"hello\"><GET_STRING_LENGTH n, $$t>", "n",
                                 5},
                      NumberCase{"<COUNT_WORD n, \"aab\", \"ab\">", "n", 1},
                      NumberCase{"<COUNT_WORD n, \"aaaa\", \"aa\">", "n", 2},
                      NumberCase{"<COUNT_WORD n, \"aaa\", \"aa\">", "n", 1},
                      NumberCase{"<LD n, 5><COUNT_WORD n, \"abc\", \"\">", "n", 0},
                      // a short text whose value begins with $ leads on to the variable it names
                      NumberCase{"<LD s, \"$t\"><LD t, \"xyxy\"><COUNT_WORD n, $s, \"y\">", "n", 2},
                      NumberCase{"<FIND_TEXT n, \"hello\", \"l\">", "n", 2},
                      NumberCase{"<FIND_TEXT n, \"hello\", \"l\", 3>", "n", 3},
                      NumberCase{"<FIND_TEXT n, \"hello\", \"l\", 4>", "n", -1},
                      NumberCase{"<FIND_TEXT n, \"hello\", \"lo\", 2.9>", "n", 3},
                      NumberCase{"<FIND_TEXT n, \"abc\", \"abc\">", "n", -1},
                      NumberCase{"<FIND_TEXT n, \"abc\", \"abcd\">", "n", -1},
                      NumberCase{"<FIND_TEXT n, \"abc\", \"\">", "n", -1},
                      NumberCase{"<FIND_TEXT f, \"abc\", \"c\">", "f", 2},
                      NumberCase{"<LD s, \"\xC8\"><GET_CHAR_CODE n, $s, 0>", "n", 200},
                      NumberCase{"<GET_CHAR_CODE f, \"AB\", 1>", "f", 66}));

// The number commands write to INT, FLOAT and matrix elements. A STRING target is neither an error
// nor a conversion: the command passes and s still holds "keep".
TEST(TextCommands, ResultsGoToMatrixElementsAndLeaveOtherKindsAlone) {
    auto r =
        run("<GET_STRING_LENGTH m[1], \"abcd\"><FIND_TEXT m[2], \"xyz\", \"z\">"
            "<LD s, \"keep\"><GET_STRING_LENGTH s, \"abc\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_DOUBLE_EQ(matrix_elem("m", 1), 4);
    // The index is zero-based, so "z" in "xyz" is at 2.
    EXPECT_DOUBLE_EQ(matrix_elem("m", 2), 2);
    EXPECT_EQ(string_var("s"), "keep");
}

// A length of zero or less takes the text away altogether instead of leaving an empty one. The
// difference matters later, since commands such as TO_UPPER refuse a variable without text but
// accept an empty text.
TEST(TextCommands, SetStringLengthOfZeroOrLessLeavesNoText) {
    // nan has its own case because every ordered comparison with it is false, so a plain test for
    // "less than or equal to zero" would let it through.
    for (const char* n : {"0", "-1", "nan"}) {
        auto r = run(std::string("<LD s, \"abc\"><SET_STRING_LENGTH s, ") + n + ">");
        ASSERT_EQ(r.error, "NO ERROR\n") << n;
        EXPECT_FALSE(string_has_text("s")) << n;
        EXPECT_EQ(string_var("s"), "") << n;
    }
}

// A variable without text counts as length 0 here, so position 0 is valid and the insert passes.
// With nothing to insert, no empty text is created either; with "new" the same command would store
// "new".
TEST(TextCommands, InsertWithEmptyTextIntoVariableWithoutTextLeavesItWithout) {
    auto r = run("<INSERT_TEXT s, 0, \"\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_FALSE(string_has_text("s"));
}

TEST(TextCommands, ToUpperOfAnEmptyTextPasses) {
    // This is the way to get a text that exists but is empty: the length of 1 stores one space,
    // and the empty character written at 0 cuts it off. Loading "" would not do, because LD then
    // leaves the variable without text and TO_UPPER would end the run with an error.
    auto r = run("<SET_STRING_LENGTH s, 1><SET_CHAR s, \"\", 0><TO_UPPER s>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(string_has_text("s"));
    EXPECT_EQ(string_var("s"), "");
}

// Guards the commands that take a $ text whole against falling back to the 256-character parameter
// limit. STRING s goes from 300 to 600 characters, and each later step works beyond the limit.
TEST(TextCommands, TextsLongerThanAParameterWorkWhereTheWholeTextIsTaken) {
    std::string long_text(300, 'a');
    // STRCAT s, $s appends the variable to itself, so source and target are the same text while it
    // grows. Positions 590 to 599 are both included, which makes ten characters, and 600 equals
    // the length, so the insert appends at the end.
    auto r = run("<LD s, \"" + long_text +
                 "\"><STRCAT s, $s><GET_STRING_LENGTH n, $s>"
                 "<GET_TEXT_SEQUENCE t, $s, 590, 599><INSERT_TEXT s, 600, \"b\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 600);
    EXPECT_EQ(string_var("t"), std::string(10, 'a'));
    EXPECT_EQ(string_var("s"), std::string(600, 'a') + "b");
}

struct CompareCase {
    const char* a;  // text of STRING a
    const char* b;  // text of STRING b
    // The exact value left in the condition result: -1 if a sorts before b, 0 if equal, 1 if
    // after.
    int expected;
};

// Runs each pair of texts through STRING variables, so that the operands reach the command by $
// and not as written text.
class Comparison : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Comparison, SetsTheConditionResult) {
    // The texts are pasted between quotes in the script, so a case must not contain a quote of its
    // own.
    auto r = run_script(std::string("<STRING a><STRING b><LD a, \"") + GetParam().a +
                        "\"><LD b, \"" + GetParam().b + "\"><COMPARE_STRINGS $a, $b><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // The command has no target variable; its result goes to the shared interpreter state, which
    // still holds it after the run has ended. It must be read before the next script runs.
    EXPECT_EQ(zor::core::state().flow.cond_result, GetParam().expected)
        << GetParam().a << " vs " << GetParam().b;
}

// The order is by byte value. A text that is the start of the other is the smaller one ("ab"
// before "abc"), and capitals come before small letters: "B" is 0x42 and "a" is 0x61, so -1.
INSTANTIATE_TEST_SUITE_P(
    Texts, Comparison,
    ::testing::Values(CompareCase{"abc", "abd", -1}, CompareCase{"abd", "abc", 1},
                      CompareCase{"abc", "abc", 0}, CompareCase{"ab", "abc", -1},
                      CompareCase{"abc", "ab", 1}, CompareCase{"B", "a", -1},
                      // unsigned bytes: 0xC8 is above every ASCII letter
                      CompareCase{"\xC8", "z", 1}, CompareCase{"a b, c", "a b, c", 0}));

// A quoted and a bare operand with the same letters must compare equal, which fails if the quotes
// stay part of the text.
TEST(CompareStrings, WrittenOperandsLoseTheirQuotes) {
    auto r = run("<COMPARE_STRINGS \"abc\", abc>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::core::state().flow.cond_result, 0);
    // The second script declares the same variables again without an error, so a run does not
    // inherit the declarations of the one before.
    r = run("<COMPARE_STRINGS abc, \"abd\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::core::state().flow.cond_result, -1);
}

// With 300 characters each, both texts are over the 256-character parameter limit. If the operands
// were cut to that limit, the differing last character would be lost and the result would be 0
// instead of -1.
TEST(CompareStrings, DollarOperandsCompareTheWholeText) {
    // Equal in their first 299 characters, different in the last one.
    std::string x(299, 'x');
    auto r = run_script("<STRING a><STRING b><LD a, \"" + x + "a\"><LD b, \"" + x +
                        "b\"><COMPARE_STRINGS $a, $b><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::core::state().flow.cond_result, -1);
}

TEST(CompareStrings, AnOperandWhoseTextBeginsWithDollarIsTakenAsItIs) {
    auto r = run("<LD s, \"$t\"><LD t, \"zzz\"><LD u, \"$t\"><COMPARE_STRINGS $s, $u>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::core::state().flow.cond_result, 0);
}

// The brackets choose the case: { } runs on equal, [ ] on greater and ( ) on less. Each block adds
// its own digit, 1, 10 and 100, so 111 means that all three ran exactly once, and a wrong sum
// shows which one did not.
TEST(CompareStrings, DecidesBlocksLikeCp) {
    auto r =
        run("<COMPARE_STRINGS \"a\", \"a\">{<LD n, 1>}"
            "<COMPARE_STRINGS \"b\", \"a\">[<ADD n, 10>]"
            "<COMPARE_STRINGS \"a\", \"b\">(<ADD n, 100>)");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 111);
}

TEST(CompareStrings, LeavesAPendingConditionToDecideTheNextBlock) {
    // The false IFE is still pending and decides the block, not the equal texts.
    auto r = run("<IFE 1, 2><COMPARE_STRINGS \"a\", \"a\">{<LD n, 1>}");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // n still has its start value, so the block was skipped although the two texts are equal.
    EXPECT_EQ(int_var("n"), 0);
}

// A script that must fail and the full text of its error. The failing command has to be the last
// one in the body, because the test adds a marker command right after it.
struct ErrorCase {
    const char* body;
    // A std::string so that cases can share the long kTip message as well as take literals.
    std::string message;
};

class TextErrors : public ::testing::TestWithParam<ErrorCase> {};

// Checks three things for each case: the run ends in an orderly way, the message matches to the
// last character, and nothing after the error is executed.
TEST_P(TextErrors, EndTheRunWithTheMessage) {
    // The run ends at the error: the LD after it never runs.
    auto r = run(std::string(GetParam().body) + "<LD f, 1>");
    // A script error does not change the status, which stays 0. The error text alone tells a
    // failed run from a good one.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, GetParam().message) << GetParam().body;
    EXPECT_EQ(float_var("f"), 0) << GetParam().body;
}

// INSERT_TEXT and OVERWRITE_TEXT share this message for a position past the end of the text. The
// variable name s is written into it, so just cases that target s can use it.
const std::string kTip =
    "Error: The second parameter indicate a value that exceeds the length of the STRING "
    "variable 's'.\n\nTIP: If you are trying to concatenate the text, make the value of the "
    "second parameter equal to the length of the STRING variable 's'.\n";

// Where a command has several faults, the message shows which check comes first: for -1 and -2 the
// third parameter is reported, and for 5 and 9 in "hello" the third again, as its last index is 4.
// Ranges are checked on the number as given, before it is cut: 255.5 is refused as a code though
// 255 is allowed, and 1e300 is reported as too big. The undefined names $nowhere and nowhere would
// raise their own error if read, so getting the earlier message proves that they were not.
INSTANTIATE_TEST_SUITE_P(
    Messages, TextErrors,
    ::testing::Values(
        // targets of the wrong kind, by command family
        ErrorCase{"<VALUE_TO_TEXT n, 1>", "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<VALUEF_TO_TEXT f, 1>", "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<CONCAT_VALUE_TO_TEXT n, 1>",
                  "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<CONCAT_VALUEF_TO_TEXT n, 1>",
                  "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<SET_STRING_LENGTH m, 1>",
                  "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<STRCAT n, \"a\">", "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<GET_TEXT_SEQUENCE n, \"ab\", 0, 1>",
                  "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<INSERT_TEXT n, 0, \"a\">",
                  "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<OVERWRITE_TEXT n, 0, \"a\">",
                  "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<REPLACE_TEXT n, \"a\", \"b\">",
                  "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<GET_CHAR n, \"a\", 0>",
                  "Error: The first parameter must be a STRING variable.\n"},
        ErrorCase{"<SET_CHAR n, \"a\", 0>",
                  "Error: The first parameter must be a STRING variable.\n"},
        ErrorCase{"<SET_CHAR_CODE n, 0, 65>",
                  "Error: The first parameter must be a STRING variable.\n"},
        ErrorCase{"<TO_UPPER n>", "Error: The parameter must be a STRING variable.\n"},
        ErrorCase{"<TO_LOWER f>", "Error: The parameter must be a STRING variable.\n"},
        ErrorCase{"<VALUE_TO_TEXT nope, 1>", "Error[3]: Variable nope is not defined\n"},
        // commands that need the target to hold a text
        ErrorCase{"<TO_UPPER s>", "Error: STRING variable s is empty\n"},
        ErrorCase{"<TO_LOWER s>", "Error: STRING variable s is empty\n"},
        ErrorCase{"<REPLACE_TEXT s, \"a\", \"b\">", "Error: STRING variable s is empty\n"},
        ErrorCase{"<SET_CHAR s, \"a\", 0>", "Error: STRING variable s is empty\n"},
        ErrorCase{"<SET_CHAR_CODE s, 0, 65>", "Error: STRING variable s is empty\n"},
        ErrorCase{"<STRCAT s, $s>", "Error: String 's' is empty! \n"},
        ErrorCase{"<GET_TEXT_SEQUENCE s, $t, 0, 0>", "Error: String variable 't' is empty\n"},
        // sequence checks, in their order
        ErrorCase{"<GET_TEXT_SEQUENCE s, \"hello\", -1, -2>",
                  "Error: The third parameter must be positive\n"},
        ErrorCase{"<GET_TEXT_SEQUENCE s, \"hello\", nan, 1>",
                  "Error: The third parameter must be positive\n"},
        ErrorCase{"<GET_TEXT_SEQUENCE s, \"hello\", 1, -1>",
                  "Error: The fourth parameter must be positive\n"},
        ErrorCase{"<GET_TEXT_SEQUENCE s, \"hello\", 3, 1>",
                  "Error: The third parameter must be smaller or equal to the fourth\n"},
        ErrorCase{"<GET_TEXT_SEQUENCE s, \"hello\", 5, 9>",
                  "Error: The third parameter exceeds the text length\n"},
        ErrorCase{"<GET_TEXT_SEQUENCE s, \"hello\", 1, 5>",
                  "Error: The fourth parameter exceeds the text length\n"},
        ErrorCase{"<GET_TEXT_SEQUENCE s, \"hello\", 1, 1e300>",
                  "Error: The fourth parameter exceeds the text length\n"},
        ErrorCase{"<GET_TEXT_SEQUENCE s, \"\", 0, 0>",
                  "Error: The third parameter exceeds the text length\n"},
        // insert and overwrite positions
        ErrorCase{"<LD s, \"abc\"><INSERT_TEXT s, -1, \"d\">",
                  "Error: The second parameter must be positive\n"},
        ErrorCase{"<LD s, \"abc\"><OVERWRITE_TEXT s, -1e300, \"d\">",
                  "Error: The second parameter must be positive\n"},
        ErrorCase{"<LD s, \"abc\"><INSERT_TEXT s, nan, \"d\">",
                  "Error: The second parameter must be positive\n"},
        ErrorCase{"<LD s, \"abc\"><INSERT_TEXT s, 4, \"d\">", kTip},
        ErrorCase{"<LD s, \"abc\"><OVERWRITE_TEXT s, 1e300, \"d\">", kTip},
        ErrorCase{"<INSERT_TEXT s, 1, \"d\">", kTip},
        // searching
        ErrorCase{"<FIND_TEXT n, \"abc\">",
                  "Error: Too few parameters for command 'FIND_TEXT'. \nDefault=3\n"},
        ErrorCase{"<FIND_TEXT n, \"abc\", \"b\", 0, 1>",
                  "Error: Too many parameters for command 'FIND_TEXT'. \nDefault=4\n"},
        ErrorCase{"<FIND_TEXT n, \"abc\", \"b\", -1>",
                  "Error: The specified character to find from is outside the string\n"},
        ErrorCase{"<FIND_TEXT n, \"abc\", \"b\", 3>",
                  "Error: The specified character to find from is outside the string\n"},
        ErrorCase{"<FIND_TEXT n, \"abc\", \"b\", nan>",
                  "Error: The specified character to find from is outside the string\n"},
        ErrorCase{"<FIND_TEXT n, \"\", \"\">",
                  "Error: The specified character to find from is outside the string\n"},
        // characters and codes
        ErrorCase{"<GET_CHAR s, \"abc\", 3>",
                  "Error: The character position is outside the string\n"},
        ErrorCase{"<GET_CHAR s, \"abc\", -1>",
                  "Error: The character position is outside the string\n"},
        ErrorCase{"<GET_CHAR s, \"\", 0>", "Error: The character position is outside the string\n"},
        ErrorCase{"<LD s, \"abc\"><SET_CHAR s, \"x\", 3>",
                  "Error: The character position is outside the string\n"},
        ErrorCase{"<LD s, \"abc\"><SET_CHAR s, \"x\", -1e300>",
                  "Error: The character position is outside the string\n"},
        ErrorCase{"<GET_CHAR_CODE n, \"\", 0>",
                  "Error: You must provide at least one letter to get the char code from\n"},
        ErrorCase{"<GET_CHAR_CODE n, \"ab\", 2>",
                  "Error: The character position is outside the string\n"},
        ErrorCase{"<LD s, \"abc\"><SET_CHAR_CODE s, 3, 65>",
                  "Error: The character position is outside the string\n"},
        ErrorCase{"<LD s, \"abc\"><SET_CHAR_CODE s, 0, 256>",
                  "Error: The character code must be between 0 and 255\n"},
        ErrorCase{"<LD s, \"abc\"><SET_CHAR_CODE s, 0, -1>",
                  "Error: The character code must be between 0 and 255\n"},
        ErrorCase{"<LD s, \"abc\"><SET_CHAR_CODE s, 0, 255.5>",
                  "Error: The character code must be between 0 and 255\n"},
        // lengths nothing could hold
        ErrorCase{"<SET_STRING_LENGTH s, 1e300>", "Error: Can't alocate memory for variable s\n"},
        ErrorCase{"<SET_STRING_LENGTH s, 1e12>", "Error: Can't alocate memory for variable s\n"},
        // an earlier parameter's error comes before anything is read from a later one
        ErrorCase{"<GET_CHAR n, $nowhere, 0>",
                  "Error: The first parameter must be a STRING variable.\n"},
        ErrorCase{"<SET_CHAR_CODE s, 0, nowhere>", "Error: STRING variable s is empty\n"},
        ErrorCase{"<LD s, \"abc\"><SET_CHAR_CODE s, 5, nowhere>",
                  "Error: The character position is outside the string\n"},
        ErrorCase{"<GET_CHAR_CODE n, \"\", nowhere>",
                  "Error: You must provide at least one letter to get the char code from\n"},
        ErrorCase{"<TO_UPPER s, t>",
                  "Error: Too many parameters for command 'TO_UPPER'. \nDefault=1\n"},
        ErrorCase{"<GET_CHAR s, \"a\">",
                  "Error: Too few parameters for command 'GET_CHAR'. \nDefault=3\n"}));

// The counterpart of the long-text test: these commands read $s as a short text, which must fit in
// a parameter. STRCAT appears in both, since appending s to itself takes the whole text, while
// appending s to another variable falls under the limit.
TEST(TextCommands, ShortTextsLongerThanAParameterReportTheParameterLimit) {
    std::string long_text(256, 'a');
    for (const char* cmd :
         {"<COUNT_WORD n, $s, \"a\">", "<FIND_TEXT n, $s, \"a\">",
          "<LD t, \"abc\"><REPLACE_TEXT t, \"a\", $s>", "<LD t, \"x\"><STRCAT t, $s>"}) {
        auto r = run("<LD s, \"" + long_text + "\">" + cmd + "<LD f, 1>");
        // rfind with start 0 can match only at the beginning, so this is a prefix test. The rest
        // of the message holds the position in the script, which differs from command to command.
        EXPECT_EQ(r.error.rfind("Error: Parameter too big (MAX_OPTION_SIZE=256) at chr ", 0), 0u)
            << cmd << ": " << r.error;
        EXPECT_EQ(float_var("f"), 0) << cmd;
    }
    // 255 characters still fit.
    auto r = run("<LD s, \"" + std::string(255, 'a') + "\"><COUNT_WORD n, $s, \"a\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 255);
}

}  // namespace
