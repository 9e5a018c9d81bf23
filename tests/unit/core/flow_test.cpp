// Conditions and blocks, jumps, calls, procedures and loops.
#include <gtest/gtest.h>

#include "common/harness.h"

using zor::test::int_var;
using zor::test::run_script;

namespace {

// Runs a script that sets INT r and returns r.
int result_of(const std::string& body) {
    // The bodies can use these seven names without declaring them. A body that never sets r yields
    // 0, which is how the skipped blocks are recognised.
    auto r = run_script("<INT r, a, b, c, i, j, k>" + body + "<EXIT>");
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // recorded and r is still read.
    EXPECT_EQ(r.error, "NO ERROR\n") << body;
    return int_var("r");
}

// The body is placed between the declarations and the EXIT, so it must not end the script itself.
struct FlowCase {
    const char* body;
    int r;
};

class Flow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(Flow, SetsTheResult) { EXPECT_EQ(result_of(GetParam().body), GetParam().r) << GetParam().body; }

// After CP, ( is entered when the first value is smaller and [ when it is larger; the forms with =
// also accept equality, and ! is skipped on equality. IFW takes its bounds in either order but
// leaves them out, so 10 fails between 1 and 10, where IFWE accepts it. RET goes on after the
// CALL: sub sets r to 10 and the next tag makes it 11. In the JPS case 1 is below 2, so the first
// jump is taken and JPB is not, which leaves 4.
INSTANTIATE_TEST_SUITE_P(
    Blocks, Flow,
    ::testing::Values(
        // Before any comparison { and ( are skipped, [ and ! entered.
        FlowCase{"{ <LD r, 1> }", 0}, FlowCase{"[ <LD r, 1> ]", 1},
        FlowCase{"( <LD r, 1> )", 0}, FlowCase{"! <LD r, 1> %", 1},
        FlowCase{"<CP 2, 3>( <LD r, 1> )", 1}, FlowCase{"<CP 2, 3>[ <LD r, 1> ]", 0},
        FlowCase{"<CP 3, 3>[= <LD r, 1> ]", 1}, FlowCase{"<CP 3, 3>(= <LD r, 1> )", 1},
        FlowCase{"<CP 3, 3>! <LD r, 1> %", 0},
        FlowCase{"<CP 16777217, 16777216>[= <LD r, 1> ]<CP 16777217, 16777216>( <LD r, 2> )", 1},
        FlowCase{"<IFE 1, 1>{ <LD r, 1> }<ELSE>{ <LD r, 2> }", 1},
        FlowCase{"<IFE 1, 2>{ <LD r, 1> } some words <ELSE>{ <LD r, 2> }", 2},
        FlowCase{"<IFE 1, 2>{ <LD r, 1> }<ELSE>{ <ADD r, 2> }<ADD r, 10>", 12},
        FlowCase{"<IFW 5, 10, 1>{ <LD r, 1> }<IFW 10, 1, 10>{ <LD r, 2> }", 1},
        FlowCase{"<IFWE 10, 1, 10>{ <LD r, 2> }", 2},
        FlowCase{"<IFNE 1, 2><AND><NOT><IFB 1, 2>{ <LD r, 1> }", 1},
        FlowCase{"<NOT><IFE 1, 2><OR><IFE 1, 2>{ <LD r, 1> }", 1},
        // Left to right, no precedence: ((a=1) or (b=1)) and (c=1).
        FlowCase{"<LD a, 1><IFE a, 1><OR><IFE b, 1><AND><IFE c, 1>{ <LD r, 1> }", 0},
        FlowCase{"<LD a, 1><LD c, 1><IFE a, 1><OR><IFE b, 1><AND><IFE c, 1>{ <LD r, 1> }", 1},
        // A false start ends the condition at AND: the second IF never runs.
        FlowCase{"<IFE a, 1><AND><IFE nothing, 1>{ <LD r, 1> }<LD r, 5>", 5},
        FlowCase{"<NOT><IFE a, 1><AND><IFE b, 0>{ <LD r, 1> }", 1},
        FlowCase{"<JP over><LD r, 1><LABEL over><ADD r, 2>", 2},
        FlowCase{"<CP 1, 2><JPS s><LD r, 1><LABEL s><CP 1, 2><JPB b><ADD r, 4><LABEL b>", 4},
        FlowCase{"<CALL sub><ADD r, 1><JP end><LABEL sub><LD r, 10><RET><LABEL end>", 11},
        FlowCase{"<CP 1, 1><CALLNE sub><CALLE sub><JP end><LABEL sub><INC r><RET><LABEL end>",
                 1}));

// Each script jumps to m first, so the bodies run when called and not on the way down. Arguments
// are evaluated before the call: with j = 4, ADD2 receives 1 and 5 and stores 15. The recursion
// adds 4, 3, 2 and 1, then stops at n = 0 with 10. Passing an empty STRING through $e is accepted,
// although reading one as a number is an error.
INSTANTIATE_TEST_SUITE_P(
    Procedures, Flow,
    ::testing::Values(
        FlowCase{"<LD j, 4><JP m><PROC ADD2, INT x, INT y><LD r, x*10+y><END_PROC><LABEL m>"
                 "<ADD2 1, j+1>",
                 15},
        FlowCase{"<JP m><PROC P, FLOAT f, STRING s><LD r, f*2><END_PROC><LABEL m><P 1.5, word>", 3},
        FlowCase{"<JP m><PROC P><LD r, 7><END_PROC><LABEL m><P>", 7},
        // The built-in wins over a procedure of the same name... which cannot be
        // declared with a built-in name, so procedure names are upper-cased instead.
        FlowCase{"<JP m><PROC twice, INT v><LD r, v+v><END_PROC><LABEL m><TWICE 4>", 8},
        FlowCase{"<JP m><PROC REC, INT n><IFB n, 0>{ <ADD r, n><REC n-1> }<END_PROC>"
                 "<LABEL m><REC 4>",
                 10},
        FlowCase{"<JP m><PROC S, STRING t><LD r, 1><END_PROC><LABEL m><STRING e><S $e>", 1}));

// The condition is tested before the first pass, so a FOR that starts at 7 with limit 3 leaves i
// at 7. After a normal end the variable holds the value that failed: three passes and i = 3 give
// 303. BREAK leaves the loop from inside nested blocks, so r counts the passes for i = 0 to 3. In
// the WHILE inside a FOR, j is not set back between passes, so r grows to 8 in total and not per
// pass.
INSTANTIATE_TEST_SUITE_P(
    Loops, Flow,
    ::testing::Values(
        FlowCase{"<FOR i, 0, i+1><IFS i, 3>{ <ADD r, 1> }<ADD r, i*100>", 303},
        FlowCase{"<WHILE><IFS i, 3>{ <INC i> }<LD r, i>", 3},
        FlowCase{"<FOR i, 7, i+1><IFS i, 3>{ <ADD r, 1> }<LD r, i>", 7},
        FlowCase{"<FOR i, 0, i+1><IFS i, 10>{ <IFE i, 4>{ <BR>{ <BREAK> } } <INC r> }", 4},
        // CONTINUE does not advance the variable: the pass after it runs with i = 3.
        FlowCase{"<FOR i, 0, i+1><IFS i, 5>{ <INC r><IFE i, 2>{ <INC i><CONTINUE> } }", 5},
        FlowCase{"<FOR i, 0, i+1><IFS i, 3>{ <FOR j, 0, j+1><IFS j, 4>{ <INC r> } }", 12},
        FlowCase{"<FOR i, 0, i+2><IFS i, 9>{ <WHILE><IFS j, i>{ <INC j><INC r> } }", 8},
        FlowCase{"<JP m><PROC P><FOR k, 0, k+1><IFS k, 2>{ <INC r> }<END_PROC><LABEL m>"
                 "<FOR i, 0, i+1><IFS i, 3>{ <P> }",
                 6}));

// The loop tag is the first character of each script, so nothing precedes the position the loop
// returns to. The undeclared variable then ends the run with an ordinary message.
TEST(Flow, LoopTagAtTheVeryStart) {
    auto r = run_script("<WHILE><IFS n, 3>{ <INC n> }<EXIT>");
    EXPECT_EQ(r.error, "Error[3]: Variable n is not defined\n");
    // The INT tag stands after the EXIT and is not reached, so it declares nothing for the loop
    // before it.
    r = run_script("<FOR i, 0, i+1><IFS i, 3>{ <INC r> }<EXIT><INT i, r>");
    EXPECT_EQ(r.error, "Error[3]: Variable i is not defined\n");
}

// The message is compared whole, including whether it starts with a line feed.
struct ErrorCase {
    const char* script;
    const char* message;
};

class FlowErrors : public ::testing::TestWithParam<ErrorCase> {};

// These scripts bring their own EXIT, or leave it out on purpose, and go straight to run_script
// because result_of expects a run without errors.
TEST_P(FlowErrors, Report) {
    EXPECT_EQ(run_script(GetParam().script).error, GetParam().message) << GetParam().script;
}

// A forward jump can find a label that stands before the EXIT, but one after it does not exist for
// the script. The procedure that is declared and not called is the control case and gives NO
// ERROR. In the last case the label calls itself without a RET, so return positions pile up until
// the limit is met. Wording and spelling must match what the interpreter emits, byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Messages, FlowErrors,
    ::testing::Values(
        ErrorCase{"{ <EXIT>", "\nError: Missing closed brace\n"},
        ErrorCase{"[ <EXIT>", "\nError: Missing closed '[' bracket\n"},
        ErrorCase{"( <EXIT>", "\nError: Missing closed '(' bracket\n"},
        ErrorCase{"! <EXIT>", "\nError: Missing closed '!' bracket\n"},
        ErrorCase{"<LABEL a><LABEL a><EXIT>", "\nError: PROC or LABEL a already exists\n"},
        ErrorCase{"<LABEL 1a><EXIT>", "\nError: LABEL name or PROC name must begin with a letter\n"},
        ErrorCase{"<PROC A><PROC B><END_PROC><EXIT>", "Error: Missing END_PROC for 'A' procedure \n"},
        ErrorCase{"<END_PROC><EXIT>", "Error: END_PROC without procedure\n"},
        ErrorCase{"<EXIT 1>", "Error: 'EXIT' command does not accept parameters\n"},
        ErrorCase{"<JP nowhere><EXIT>", "\nError: LABEL nowhere does not exist\n"},
        ErrorCase{"<JP later><EXIT><LABEL later>", "\nError: LABEL later does not exist\n"},
        ErrorCase{"<RET><EXIT>", "Error: RET without CALL\n"},
        ErrorCase{"<BREAK><EXIT>", "Error: Break without WHILE or FOR\n"},
        ErrorCase{"<CONTINUE><EXIT>", "Error: CONTINUE without WHILE or FOR\n"},
        ErrorCase{"<AND><EXIT>", "Error: 'AND' withowt 'IF'\n"},
        ErrorCase{"<IFE 1, 1><OR><OR><EXIT>", "Error: Invalid binary operation\n"},
        ErrorCase{"<IFE 1, 1><IFE 1, 1><EXIT>",
                  "Error: Sintax error - two conditions without binary operation\n"},
        ErrorCase{"<IFE 1, 1><NOT>{ }<EXIT>", "Error: Expected a condition after binary operator\n"},
        ErrorCase{"<JP m><PROC P, INT a, INT b><END_PROC><LABEL m><P 1><EXIT>",
                  "Error: Too few parameters for PROC 'P' (default=2)\n"},
        ErrorCase{"<JP m><PROC P, INT a><END_PROC><LABEL m><P 1, 2><EXIT>",
                  "Error: Too many parameters for PROC 'P' (default=1)\n"},
        ErrorCase{"<JP m><PROC P, WORD a><END_PROC><LABEL m><P 1><EXIT>",
                  "Error: Missing format type or unsupported format\n"},
        ErrorCase{"<SOUND s><JP m><PROC P, INT a><END_PROC><LABEL m><P s><EXIT>",
                  "Error: in PROC 'P' at parameter 1 - Incompatible parameter type\nFound 7, required 1\n"},
        ErrorCase{"<JP m><PROC P><END_PROC><LABEL m><EXIT>", "NO ERROR\n"},
        ErrorCase{"<PROC P>", "Error: <EXIT> command missing...\n"},
        ErrorCase{"<LABEL x><CALL x><EXIT>", "Error: Too many nest calls (MAX_LIFO_SIZE==200)\n"}));

TEST(Flow, NestingLimits) {
    // The conditions are all true, so execution keeps going deeper until the loop limit is met.
    // The braces are closed again so that the missing-brace check does not answer first.
    std::string loops;
    for (int n = 0; n < 256; ++n) loops += "<WHILE><IFE 1, 1>{ ";
    for (int n = 0; n < 256; ++n) loops += "} ";
    EXPECT_EQ(run_script(loops + "<EXIT>").error, "Error: Too many nested loops\n");

    // Numbering keeps the names distinct; a repeated name would end the run with the
    // duplicate-label message instead.
    std::string labels;
    for (int n = 0; n < 2000; ++n) labels += "<LABEL l" + std::to_string(n) + ">";
    EXPECT_EQ(run_script(labels + "<EXIT>").error, "Error: Too many labels\n");

    // P declares no parameters, yet the expected message is the general limit on 256 arguments and
    // not the mismatch with the declaration. The count while reading therefore comes before that
    // comparison.
    std::string args = "<JP m><PROC P><END_PROC><LABEL m><P 0";
    for (int n = 1; n < 256; ++n) args += ", 0";
    EXPECT_EQ(run_script(args + "><EXIT>").error, "Error: Too many parameters for PROCEDURE\n");
}

}  // namespace
