// The tag reader and the parameter readers: what they accept, what they read, and the
// messages that end a run.
#include <gtest/gtest.h>

#include "common/harness.h"

using zor::test::run_script;

namespace {

// Runs small scripts to check how tags and parameters are read, and which message ends the run
// when they are malformed. The table compares complete error texts, while the tests after it read
// variables back once a script has finished. Positions named in messages count from the start of
// the script text, so changing a script's prefix changes the expected number. Each run declares
// the variables it uses.
struct ErrorCase {
    const char* script;
    const char* message;
};

class ReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderErrors, EndTheRunWithTheirMessage) {
    auto r = run_script(GetParam().script);
    // A script error still ends with status 0; the failure shows in the error text alone.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, GetParam().message) << GetParam().script;
}

// One character more than a command name may have.
const std::string k51(51, 'A');
// One character more than the 255 a parameter text holds.
const std::string k256(256, '1');

// A blank before the comma is refused, though one before the closing > is accepted elsewhere. A
// blank also changes the message for an unclosed tag: 1<EXIT> reports the stray <, and 1 <EXIT> a
// bad parameter. An unclosed quote swallows the EXIT, so the EXIT is reported missing. After CP 1,
// 2 the { block is skipped; its EXIT satisfies the earlier search, but the run then goes past the
// end. Text after a reached EXIT is not read, so an unfinished tag there does no harm.
INSTANTIATE_TEST_SUITE_P(
    Messages, ReaderErrors,
    ::testing::Values(
        ErrorCase{"<BR ><EXIT>", "Error: 'BR' command does not accept parameters\n"},
        ErrorCase{"<INT a><LD a , 1><EXIT>", "Error: Bad parameter.\n"},
        ErrorCase{"<INT a><LD a, 1, 2><EXIT>",
                  "Error: Too many parameters for command 'LD'. \nDefault=2\n"},
        ErrorCase{"<INT a><LD a><EXIT>", "Error: Too few parameters for command 'LD'. \nDefault=2\n"},
        ErrorCase{"<INT a>\"text\" x<EXIT>", "Error: Found text after the closed quote.\n"},
        // The prescan meets a bad quote before any tag runs.
        ErrorCase{"<STRING s><LD s, \"ab\" c><EXIT>", "Error: Found text after the closed quote.\n"},
        ErrorCase{"<STRING s><LD s, ab\"c\"><EXIT>", "Error: Found text before a quoted sequence\n"},
        ErrorCase{"<INT a><LD a, <EXIT>", "Error: Found '<' character inside the command\n"},
        ErrorCase{"<INT a><LD a, 123456789012345678901234567890123><EXIT>",
                  "Error: Number too big\n"},
        ErrorCase{"<INT a><LD a, b><EXIT>", "Error[3]: Variable b is not defined\n"},
        ErrorCase{"<MATRIX m[2]><INT a><LD a, m><EXIT>",
                  "Error: Trying to use a MATRIX variable without an index\n"},
        ErrorCase{"<STRING s><INT a><LD a, s><EXIT>",
                  "Error: Argument 's' is not a numeric variable.\n"},
        ErrorCase{"<STRING s><INT a><LD a, $s><EXIT>", "Error: String variable 's' is empty\n"},
        ErrorCase{"<INT n><STRING s><LD s, $n><EXIT>",
                  "Error: Can't obtain text from variable 'n'. It is not defined as STRING.\n"},
        ErrorCase{"<NOPE><EXIT>", "Error: Command NOPE not found\n"},
        ErrorCase{"<INT a><LD a, 1>", "Error: <EXIT> command missing...\n"},
        // Running past the last tag: the EXIT sits in a skipped block.
        ErrorCase{"<CP 1, 2>{ <EXIT> }", "\nError: 'EXIT' command missing..\n"},
        ErrorCase{"<INT a><LD a, 1<EXIT>", "Error: Found '<' character inside the command\n"},
        ErrorCase{"<INT a><LD a, 1 <EXIT>", "Error: Bad parameter.\n"},
        ErrorCase{"<STRING s><LD s, \"never closed><EXIT>", "Error: <EXIT> command missing...\n"},
        ErrorCase{"<EXIT><LD a", "NO ERROR\n"},
        ErrorCase{"<INT a><LD a, 1", "Error: <EXIT> command missing...\n"},
        ErrorCase{"<CP 1, 2>{ <EXIT> }<INT a><LD a, 1", "Error: Reached end of the source while expecting a closed tag\n"}));

TEST(Reader, NulAndHighBytesAreOrdinaryCharacters) {
    const char text[] = "<INT a>text\0with\x01nul<LD a, 3>\x80\xfe<EXIT>";
    // The length is passed because building the string from the pointer alone would stop at the
    // embedded NUL. Subtracting one drops the terminator.
    std::string script(text, sizeof text - 1);
    auto r = run_script(script);
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::test::int_var("a"), 3);
}

TEST(Reader, LongNamesAndParameters) {
    // Counting from 0 with the < at 0, the 51st letter stands at 51.
    auto r = run_script("<" + k51 + "><EXIT>");
    EXPECT_EQ(r.error, "Error: Command too big (MAX_COMMAND_NAME=50) at chr 51\n");

    // 255 characters are the most a parameter text holds.
    std::string p255 = "a" + std::string(254, 'b');
    r = run_script("<INT " + p255 + "><LD " + p255 + ", 7><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::test::int_var(p255), 7);

    // The digits begin at position 14, after two pieces of seven characters, so the 256th is at
    // 269.
    r = run_script("<INT a><LD a, " + k256 + "><EXIT>");
    EXPECT_EQ(r.error, "Error: Parameter too big (MAX_OPTION_SIZE=256) at chr 269\n");
}

TEST(Reader, BlanksAroundOperatorsAndBeforeTheEnd) {
    // The message shows the bare name, so the blanks on both sides were dropped before the lookup.
    auto r = run_script("< LD_TEST ><EXIT>");
    EXPECT_EQ(r.error, "Error: Command LD_TEST not found\n");
    r = run_script("<INT a>< LD a, 1 + 2 ><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::test::int_var("a"), 3);
}

TEST(Reader, SmallFloatsTravelAsSixDecimals) {
    // The literal is stored in f unrounded, but reading f as a parameter passes it on as 0.000000,
    // so g becomes 0.
    auto r = run_script("<FLOAT f, g><LD f, 0.0000004><LD g, f><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_DOUBLE_EQ(zor::test::float_var("f"), 0.0000004);
    EXPECT_DOUBLE_EQ(zor::test::float_var("g"), 0.0);
}

TEST(Reader, QuotedParametersKeepCommasAndEscapes) {
    // A quoted text is one parameter whatever it holds; '#' escapes the next character.
    auto r = run_script("<STRING s, t><LD s, \"x, y\"><LD t, \"a#\"b\"><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::test::string_var("s"), "x, y");
    // The # itself is removed and the quote after it becomes part of the text.
    EXPECT_EQ(zor::test::string_var("t"), "a\"b");
}

TEST(Reader, StringIndirection) {
    // Each $ follows one name: name holds "b", and b holds "hello".
    auto r = run_script(
        "<STRING name, b, out><LD name, \"b\"><LD b, \"hello\"><LD out, $$name><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::test::string_var("out"), "hello");

    // A '$' text names the variable that receives a result, or gives a number.
    r = run_script("<STRING which><INT a, b><LD which, \"a\"><LD $which, 41><INC a>"
                   "<LD which, \"2*3\"><LD b, $which><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    // LD stores 41 in a through the text of which, and INC then raises it.
    EXPECT_EQ(zor::test::int_var("a"), 42);
    // The text "2*3" names no variable and is evaluated as an expression.
    EXPECT_EQ(zor::test::int_var("b"), 6);
}

TEST(Reader, TextBetweenTagsIsIgnored) {
    // The > inside the quotes is not taken as the end of a tag. A comma may follow the closing
    // quote, where a word would be an error.
    auto r = run_script("some words <INT a> more, words \"quoted > text\", <LD a, 5> done<EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::test::int_var("a"), 5);
}

TEST(Reader, ResultParameterThatIsANumber) {
    // Both parameters are numbers, so there is no variable to receive the result.
    auto r = run_script("<SIN 5, 1><EXIT>");
    EXPECT_EQ(r.error, "Error: The root variable can't be a value.\n");
}

}  // namespace
