// Compiled loops against the text path: each script runs once with loops compiled and
// once by the text path alone (decoded statements included); both runs must leave the
// same variables, the same error and the same entry in ZOR_ERROR_LOG. The cases cover
// every construct the compiled form takes (FOR and WHILE heads, every IF command as the
// condition and as an IF block in the body, every arithmetic statement on INT, FLOAT
// and element targets, constant, variable, negated and expression operands) and the
// places where it must hand over to the text path (errors, limits, pending conditions,
// bodies it does not take).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/harness.h"
#include "core/hooks.h"
#include "core/state.h"
#include "core/vars.h"

using zor::test::run_script;

namespace {

// The flag is false both for loops the compiled form does not take and for runs that end before a
// loop was compiled, such as a division by zero on the first pass.
struct Case {
    const char* name;
    const char* script;
    bool compiles;  // whether some loop of the script runs compiled
};

// Every global variable's value, the error and the error log of one run.
struct Outcome {
    std::string text;
    // The counters stay out of text because the two runs may differ in them while they must agree
    // in everything text holds.
    long long compiled_passes = 0;
    long long site_calls = 0;
    long long direct_calls = 0;
};

// Runs the script with the faster forms all on or all off, then flattens what it left behind into
// one string, so that a single comparison covers variables, error, log and control state, and a
// failure prints both sides whole.
Outcome run_once(const std::string& script, bool compiled) {
    using namespace zor::core;
    // A folder for each run keeps the log to this run's entries; one shared by both runs could
    // still hold those of the first when the second is read.
    zor::test::TempDir dir;
    const std::string log = dir.file("errors.log");
    // Has to be set before the script runs for its errors to reach this file. It is unset again
    // below, as the environment belongs to the whole process.
    setenv("ZOR_ERROR_LOG", log.c_str(), 1);
    // The two switches move together, so the slow run has neither compiled loops nor remembered
    // arguments. The fast run combines both, and the counters tell which of them did the work.
    hooks().compiled_loops = compiled;
    hooks().call_sites = compiled;
    auto r = run_script(script);
    // The hooks outlive the run, so both go back to on whichever way this run used them; otherwise
    // a slow run would switch the faster forms off for the tests after it.
    hooks().compiled_loops = true;
    hooks().call_sites = true;
    unsetenv("ZOR_ERROR_LOG");
    std::ostringstream out;
    // Seventeen significant digits are enough to tell any two different doubles apart, so a result
    // that differs in its last bit, say from another order of additions, fails the comparison. The
    // default of six would hide it.
    out.precision(17);
    out << r.error << "|log:" << dir.read("errors.log") << "|";
    // Walks the slots by kind and index and prints names along with values, so a variable created
    // in another order, left over or lacking shows up too. Resources such as SOUND are not
    // printed.
    for (int kind : {kInt, kFloat, kMatrix, kString}) {
        for (int i = 0; i < var_count(kind); ++i) {
            const Slot& s = var(kind, i);
            out << s.name << '=';
            if (kind == kString) out << '"' << s.text << '"';
            if (kind == kInt) out << s.ival;
            if (kind == kFloat) out << s.fval;
            // Prints the whole matrix and not just the elements a script names, so a stray write
            // to a neighbouring element is caught.
            if (kind == kMatrix)
                for (size_t k = 0; k < s.elems.size(); ++k) out << s.elems[k] << ',';
            out << ' ';
        }
    }
    // Control state at the end: a compiled loop cut short by an error, a jump or an EXIT must hand
    // back the same condition result, brace depth and stack heights as the text path. Two runs
    // whose variables agree can still differ here.
    const Flow& f = state().flow;
    out << "|cond=" << f.cond_result << " braces=" << f.brace_depth << " loops=" << f.loop_height
        << " conds=" << f.conds.size();
    // The counts are taken as this run's alone, which relies on run_script starting them at zero:
    // expect_agreement demands 0 from a slow run even when a fast one came before it.
    const Caches& c = state().rd.caches;
    return Outcome{out.str(), c.compiled_passes, c.site_calls, c.direct_calls};
}

// Runs a script by the text path alone and with the faster forms on, expects the same
// outcome, and that the faster form (counted by `used`) ran exactly when `expected`.
void expect_agreement(const char* name, const char* script, bool expected, long long Outcome::*used) {
    // The text run supplies the expected values. The case tables hold none, so a new case needs
    // only a name, a script and the flag.
    Outcome text = run_once(script, false);
    Outcome fast = run_once(script, true);
    EXPECT_EQ(fast.text, text.text) << name;
    // A count above 0 would mean that the switches did not hold the faster form back, and the
    // comparison above would set that form against itself.
    EXPECT_EQ(text.*used, 0) << name;
    // The count matters as much as the outcome: a script that quietly fell back to the text path
    // would agree trivially. The reverse is checked too, so when the faster form begins to take a
    // script it used to leave alone, the case fails until its flag is changed.
    if (expected)
        EXPECT_GT(fast.*used, 0) << name;
    else
        EXPECT_EQ(fast.*used, 0) << name;
    // With ZOR_TEST_VERBOSE set to any value the reference outcome is printed, which shows what a
    // script leaves behind even when both runs agree and no failure would print it.
    if (getenv("ZOR_TEST_VERBOSE")) printf("%s: %s\n", name, text.text.c_str());
}

class CompiledLoops : public ::testing::TestWithParam<Case> {};

TEST_P(CompiledLoops, AgreeWithTheTextPath) {
    const Case& c = GetParam();
    expect_agreement(c.name, c.script, c.compiles, &Outcome::compiled_passes);
}

// Several scripts stop at a chosen point. In the product step i runs 1, 3, 9 up to 43046721, so n
// ends at 17. In the INT wrap case the 12th power of 7 is the first to leave the range. The
// 20-element matrix is overrun on the 20th pass, when k reaches 20. The jump at k = 40 finds s at
// 820 and ends with 1820. Loops start on the text path and are compiled later: an unknown command
// reached at i = 3 ends the run before any compiled pass, while one reached at i = 21 does not.
INSTANTIATE_TEST_SUITE_P(
    Loops, CompiledLoops,
    ::testing::Values(
        Case{"FOR sum", "<INT i><FLOAT s><FOR i, 0, i+1><IFS i, 1000>{ <ADD s, i> }<EXIT>", true},
        Case{"FOR with a FLOAT variable and steps",
             "<FLOAT x, s><INT n><FOR x, 0.5, x+0.25><IFSE x, 40>{ <ADD s, x><INC n> }"
             "<FOR x, 100, x-3.5><IFB x, -7>{ <SUB s, x> }<EXIT>",
             true},
        Case{"FOR with a product step",
             "<INT i, n><FOR i, 1, i*3><IFS i, 100000000>{ <INC n> }<EXIT>", true},
        Case{"WHILE", "<INT i, j><FLOAT s><WHILE><IFS i, 300>{ <ADD s, 0.1><INC i><DEC j> }<EXIT>",
             true},
        Case{"every statement and operand",
             "<INT i, a, b, c><FLOAT f, g, h><LD b, 7><LD g, 2.5>"
             "<FOR i, 0, i+1><IFS i, 200>{ <LD a, i*2-1><ADD b, -a><SUB c, i><MUL b, 3>"
             "<LD f, g*0.1+i><ADD g, -f><SUB f, 0.125><MUL g, 1.0001><INC c><DEC a>"
             "<ADD h, i/7><LD a, -c><ADD f, -g><SUB h, b><INC f><DEC g><MUL h, 0.5> }<EXIT>",
             true},
        Case{"every IF command in the condition and in blocks",
             "<INT i, a, b, c, d, e, g, h><FOR i, 0, i+1><IFSE i, 30>{ <IFE i, 3>{ <INC a> }"
             "<IFNE i, 4>{ <INC b> }<IFB i, 20>{ <INC c> }<IFBE i, 20>{ <INC d> }"
             "<IFS i, 5>{ <INC e> }<IFW i, 10, 2>{ <INC g> }<IFWE i, 2, 10>{ <INC h><DEC a> } }"
             "<LD i, 0><WHILE><IFNE i, 17>{ <INC i> }<WHILE><IFBE i, 5>{ <DEC i> }"
             "<WHILE><IFW i, -10, 12>{ <INC i> }<WHILE><IFWE i, 30, 12>{ <INC i> }"
             "<WHILE><IFE i, 31>{ <INC i> }<EXIT>",
             true},
        Case{"matrix elements", "<MATRIX m[50]><INT i><FLOAT t><FOR i, 0, i+1><IFS i, 49>{ "
             "<LD m[i], 49-i><ADD m[i+1], m[i]/3><LD t, m[i]/7><INC m[0]><DEC m[49]>"
             "<SUB m[i], 0.5><MUL m[i], 2><IFB m[i], m[i+1]>{ <LD t, m[i]><LD m[i], m[i+1]><LD m[i+1], t> } }<EXIT>",
             true},
        Case{"bubble sort", "<INT i, j, t, last><MATRIX m[40]>"
             "<FOR i, 0, i+1><IFS i, 40>{ <LD m[i], 40-i> }"
             "<FOR i, 0, i+1><IFS i, 39>{ <LD last, 39-i><FOR j, 0, j+1><IFS j, last>{"
             " <IFB m[j], m[j+1]>{ <LD t, m[j]><LD m[j], m[j+1]><LD m[j+1], t> } } }<EXIT>",
             true},
        Case{"INT wraps", "<INT i, x, y><LD y, 1><FOR i, 0, i+1><IFS i, 90>{ <MUL y, 7><ADD x, y><SUB x, 2147483647> }<EXIT>",
             true},
        Case{"a FOR step that leaves the INT range",
             "<INT i, n><FOR i, 1, i*2><IFS i, 2147483647>{ <INC n> }<EXIT>", true},
        Case{"an element out of range in the body",
             "<INT k><MATRIX m[20]>\n<WHILE><IFS k, 30>{\n  <INC k>   <LD m[k], k>\n}\n<EXIT>", true},
        Case{"an element out of range in a condition",
             "<INT k><MATRIX m[5]><WHILE><IFS m[k], 10>{ <INC k> }<EXIT>", true},
        Case{"a division by zero in the body",
             "<INT k, z><FLOAT f><WHILE><IFS k, 10>{ <INC k><LD f, k/z> }<EXIT>", false},
        Case{"a condition left pending before the loop",
             "<INT i, a><IFE a, 0><FOR i, 0, i+1><IFS i, 5>{ <INC a> }<EXIT>", false},
        Case{"a FOR variable that is an element",
             "<MATRIX m[3]><INT n><FOR m[1], 0, m[1]+1><IFS m[1], 50>{ <INC n> }<EXIT>", false},
        Case{"a FOR variable that is no number",
             "<STRING s><INT n><FOR s, 0, s+1><IFS n, 5>{ <INC n> }<EXIT>", false},
        Case{"loops in a procedure, seen from its caller",
             "<INT i, r><FLOAT x>"
             "<PROC P, INT n, FLOAT y><FOR i, 0, i+1><IFS i, n>{ <ADD r, i><ADD x, y><ADD y, 0.5> }<END_PROC>"
             "<P 70, 1.5><P 5, x><LD i, 3><P i, 2><EXIT>",
             true},
        Case{"loops nested in loops the compiled form does not take",
             "<INT i, j, n, w><WHILE><IFS w, 6>{ <INC w><FOR j, 0, j+1><IFS j, w>{ <ADD n, j> }"
             "<IFE w, 3>{ <CONTINUE> } }<FOR i, 0, i+1><IFS i, 100>{ <IFE i, 50>{ <BREAK> }<INC n> }<EXIT>",
             true},
        Case{"bodies the compiled form does not take",
             "<INT i, n><STRING t><LD t, \"n\"><FOR i, 0, i+1><IFS i, 80>{ <ADD n, $t> }"
             "<FOR i, 0, i+1><IFS i, 80>{ <IFE i, 3>{ <INC n> }<ELSE>{ <DEC n> } }"
             "<FOR i, 0, i+1><IFS i, 80>{ <INC n> \"text\" }<EXIT>",
             false},
        Case{"a jump into a loop body",
             "<INT i, n><JP inside><FOR i, 0, i+1><IFS i, 80>{ <INC n><LABEL inside><ADD n, 2> }<EXIT>", false},
        Case{"a compiled loop run again after it ended",
             "<INT i, n, r><LABEL again><FOR i, 0, i+1><IFS i, 90>{ <INC n><ADD n, i> }"
             "<INC r><CP r, 5><JPS again><EXIT>",
             true},
        Case{"text between the tags of a compiled body",
             "<INT i, n>\nsome words <FOR i, 0, i+1>\n  <IFS i, 80> then\n  {\n    <INC n>  and\n"
             "    <ADD n, i>\n  <IFB i, 40>{ <DEC n> } more\n  }\n<EXIT>",
             true},
        Case{"unknown commands in IF blocks entered late",
             "<INT i, a, b, c, d, e, g, h><FOR i, 0, i+1><IFSE i, 30>{ <IFE i, 3>{ <C c> }"
             "<IFBE i, 20>{ <IINC b> }<IFB i, 20>{ <INC c> }<IFBE i, 20>{ <INC d> }"
             "<IFS i, 5>{ <INC e> }<IFW i, 10, 2>{ <INC g> }<IFWE i, 2, 10>{ <INC h><DEC a> } }"
             "<LD i, 0><WHILE><IFNE i, 17>{ <INC i> }<WHILE><IFBE i, 5>{ <DEC i> }"
             "<WHILE><IFW i, -10, 12>{ <INC i> }<WHILE><IFWE i, 30, 12>{ <INC i> }"
             "<WHILE><IFE i, 31>{ <INC i> }<EXIT>",
             false},
        Case{"an unknown command in an IF block entered after compiling",
             "<INT i, a, b><FOR i, 0, i+1><IFSE i, 30>{ <IFE i, 25>{ <C c> }<IFB i, 20>{ <IINC b> }"
             "<INC a> }<EXIT>",
             true},
        Case{"an unknown command in an IF block never entered",
             "<INT i, a><FOR i, 0, i+1><IFSE i, 30>{ <IFE i, 99>{ <C c> }<ADD a, i> }<EXIT>", true},
        Case{"procedure calls in the body",
             "<INT i, r, c><PROC ADD2, INT a, INT b><LD r, a+b><INC c><END_PROC>"
             "<FOR i, 0, i+1><IFS i, 300>{ <ADD2 i, 1><IFE i, 7>{ <ADD2 c, c> }<ADD c, 2> }<EXIT>",
             true},
        Case{"a procedure that declares many variables and changes the loop's",
             "<INT i, n><FLOAT t><PROC MANY, INT k><INT a1, a2, a3, a4, a5, a6, a7, a8, a9, a10>"
             "<FLOAT b1, b2, b3, b4, b5, b6, b7, b8, b9><LD a9, k><ADD t, a9><ADD i, 2><END_PROC>"
             "<FOR i, 0, i+1><IFS i, 200>{ <MANY i><INC n> }<WHILE><IFS n, 400>{ <MANY n><INC n> }<EXIT>",
             true},
        Case{"a recursive procedure around the same compiled loop",
             "<INT s, d><PROC R, INT k><INT i><FOR i, 0, i+1><IFS i, k>{ <ADD s, i><R k-1> }"
             "<INC d><END_PROC><R 6><EXIT>",
             true},
        Case{"an error inside a called procedure",
             "<INT i, s><MATRIX m[5]><PROC P, INT k><ADD s, k><LD m[k], 1><END_PROC>"
             "<FOR i, 0, i+1><IFS i, 20>{ <P i> }<EXIT>",
             true},
        Case{"a procedure that jumps out of the loop",
             "<INT i, s><PROC P, INT k><ADD s, k><IFE k, 40>{ <JP out> }<END_PROC>"
             "<FOR i, 0, i+1><IFS i, 100>{ <P i> }<LABEL out><ADD s, 1000><EXIT>",
             true},
        Case{"a procedure that leaves a condition pending",
             "<INT i, s><PROC P, INT k><ADD s, k><IFE k, 30><END_PROC>"
             "<FOR i, 0, i+1><IFS i, 60>{ <P i><INC s> }<EXIT>",
             false},
        Case{"a procedure that ends the program",
             "<INT i, s><PROC P, INT k><ADD s, k><IFE k, 45>{ <EXIT> }<END_PROC>"
             "<FOR i, 0, i+1><IFS i, 100>{ <P i> }<LD s, -1><EXIT>",
             true},
        Case{"a procedure with a long loop of its own",
             "<INT i, j, s><PROC LONG, INT k><INT q><WHILE><IFS q, 3000>{ <INC q><ADD s, 1> }<END_PROC>"
             "<FOR i, 0, i+1><IFS i, 5>{ <LONG i><INC j> }<EXIT>",
             true},
        Case{"nested calls with compiled loops inside",
             "<INT i, s><PROC LEAF, INT k><ADD s, k><END_PROC>"
             "<PROC MID, INT k><INT j><FOR j, 0, j+1><IFS j, k>{ <LEAF j> }<END_PROC>"
             "<FOR i, 0, i+1><IFS i, 40>{ <MID i> }<EXIT>",
             true},
        Case{"calls with elements as arguments",
             "<INT i, s><MATRIX m[50]><PROC P, INT k><ADD s, k><END_PROC>"
             "<FOR i, 0, i+1><IFS i, 50>{ <LD m[i], i*2><P m[i]> }<EXIT>",
             false},
        Case{"a call that returns by RET",
             "<INT i, s><PROC P, INT k><ADD s, k><IFE k, 9>{ <RET> }<INC s><END_PROC>"
             "<FOR i, 0, i+1><IFS i, 20>{ <P i> }<EXIT>",
             true},
        Case{"a long loop over the pass budget",
             "<INT i><FLOAT s><WHILE><IFSE i, 100000>{ <ADD s, i><INC i> }<EXIT>", true}));

// Procedure calls binding the arguments an earlier call of the same tag read, against
// calls reading and evaluating them afresh: the same values, errors and log entries.
struct CallCase {
    const char* name;
    const char* script;
    bool remembered;  // whether some call binds remembered arguments
};

// Remembering belongs to a tag, not to a procedure: two tags that call the same procedure each
// have to read their own arguments first. A script therefore needs a tag that runs more than once,
// by a loop, a jump back or recursion, before a call can be counted.
class CallSites : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallSites, AgreeWithReadingTheArgumentsAgain) {
    const CallCase& c = GetParam();
    // The fast run has compiled loops on as well, so a call may come from either path; only
    // site_calls is judged. Some scripts repeat by JP or recursion with no loop at all, where
    // remembering has to work without a compiled loop.
    expect_agreement(c.name, c.script, c.remembered, &Outcome::site_calls);
}

// Hard cases are calls whose arguments change under a remembered tag. In the first overflow case
// big grows tenfold from 1000, so the 8th call passes 10000000000, too big for an INT. With $t the
// name itself changes: t holds a for i up to 15 and b from 16 on, giving 16 calls of 3 and 14 of
// 5, so s ends at 118 and nothing may be remembered. Inside OUTER the name a means its own local,
// not the global that holds 100. F 150 goes 151 calls deep and adds 11325 to s, then F 20 adds
// 210.
INSTANTIATE_TEST_SUITE_P(
    Calls, CallSites,
    ::testing::Values(
        CallCase{"names, numbers and expressions",
                 "<INT i, r, c><FLOAT f, g><MATRIX m[5]>"
                 "<PROC ADD2, INT a, INT b><LD r, a+b><INC c><END_PROC>"
                 "<PROC MIX, FLOAT x, INT n, FLOAT y><ADD f, x*n-y><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 50>{ <ADD2 i, 1><ADD2 -i, i*3-7><LD m[i/10], i>"
                 "<MIX i/3, m[i/10]+0.7, -2.5><MIX 1.25e1, i, f/1000> }<EXIT>",
                 true},
        CallCase{"arguments seen from the caller's scope, nested calls",
                 "<INT a, n><FLOAT t>"
                 "<PROC INNER, INT a, FLOAT x><ADD t, a*x><INC n><END_PROC>"
                 "<PROC OUTER, INT k><INT a><LD a, k*2><INNER a, k><INNER k, a><END_PROC>"
                 "<LD a, 100><FOR n, 0, n+1><IFS n, 60>{ <OUTER n><INNER a, 0.5> }<EXIT>",
                 true},
        CallCase{"a value too big for an INT parameter",
                 "<INT i, s><FLOAT big><PROC P, INT v><ADD s, v><END_PROC>"
                 "<LD big, 1000><FOR i, 0, i+1><IFS i, 40>{ <P big><MUL big, 10> }<EXIT>",
                 true},
        CallCase{"too many and too few arguments",
                 "<INT i, s><PROC P, INT v, INT w><ADD s, v-w><END_PROC>"
                 "<LABEL again><INC i><P i, 2><IFE i, 5>{ <P i> }<JP again><EXIT>",
                 true},
        CallCase{"too many arguments at a remembered call",
                 "<INT i, s><PROC P, INT v><ADD s, v><END_PROC>"
                 "<LABEL again><INC i><IFS i, 4>{ <P i> }<IFE i, 4>{ <JP other> }<JP again>"
                 "<LABEL other><P i, 1><EXIT>",
                 true},
        CallCase{"an undefined name and a STRING as an INT argument",
                 "<INT i, s><STRING w><LD w, \"7\"><PROC P, INT v><ADD s, v><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 9>{ <P i><IFE i, 6>{ <P w> } }<EXIT>",
                 true},
        CallCase{"an argument that stops being defined",
                 "<INT i, s><PROC Q, INT v><ADD s, v><END_PROC>"
                 "<PROC P, INT k><INT z><LD z, k><Q z><END_PROC>"
                 "<PROC R, INT k><Q z><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 9>{ <P i><IFE i, 7>{ <R i> } }<EXIT>",
                 true},
        CallCase{"STRING parameters, quoted and plain",
                 "<INT i, n><STRING acc, w><LD w, \"ab\">"
                 "<PROC S, STRING t, INT k><STRCAT acc, $t><ADD n, k><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 20>{ <S \"x#\"y\", i><S w, 1><S \"plain\", -i> }<STRCAT acc, \"!\"><EXIT>",
                 true},
        CallCase{"dollar arguments are read at every call",
                 "<INT i, a, b, s><STRING t><PROC P, INT v><ADD s, v><END_PROC>"
                 "<LD a, 3><LD b, 5><FOR i, 0, i+1><IFS i, 30>{ <LD t, \"a\"><IFB i, 15>{ <LD t, \"b\"> }"
                 "<P $t> }<EXIT>",
                 false},
        CallCase{"recursion to the call limit",
                 "<INT d><PROC DOWN, INT k><INC d><DOWN k+1><END_PROC><DOWN 0><EXIT>", true},
        CallCase{"recursion that returns",
                 "<INT s><PROC F, INT k><ADD s, k><IFB k, 0>{ <F k-1> }<END_PROC>"
                 "<F 150><F 20><EXIT>",
                 true},
        CallCase{"a call by name to a plain label",
                 "<INT i, s><PROC P, INT v><ADD s, v><END_PROC>"
                 "<JP start><LABEL PLAIN><ADD s, 1000><P 7><P 8><JP done>"
                 "<LABEL start><FOR i, 0, i+1><IFS i, 5>{ <P i> }<PLAIN 1, 2><LABEL done><EXIT>",
                 true}));

// Procedure calls from compiled loops entered directly (the call, the PROC tag's
// declarations and bindings made without reading either tag, the body's lookups of the
// parameters set to their new slots) against the text path: every value, error and log
// entry the same, and the direct entry used exactly where expected.
class DirectCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(DirectCalls, AgreeWithTheTextPath) {
    const CallCase& c = GetParam();
    // The remembered flag of CallCase is read here as whether some call is entered directly.
    // Direct entry has no switch of its own in run_once: with compiled loops and call sites off,
    // the slow run must already show a count of 0.
    expect_agreement(c.name, c.script, c.remembered, &Outcome::direct_calls);
}

// Direct entry needs a compiled loop around the call, so several scripts make ordinary passes
// before the special one. Here big starts at 7: nine calls fit an INT and the 10th, with
// 7000000000, does not. Counting down from 20, k is 0 on the 21st call and 100/k fails inside the
// body. RET at k = 9 skips one INC s and the jump comes at k = 25, so s is 325 + 24, then 1349. In
// the resource case ten calls pass k as an INT, then k is declared as a SOUND and the same tag
// runs again.
INSTANTIATE_TEST_SUITE_P(
    Calls, DirectCalls,
    ::testing::Values(
        CallCase{"two INT parameters",
                 "<INT i, r, c><PROC ADD2, INT a, INT b><LD r, a+b><INC c><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 300>{ <ADD2 i, 1> }<EXIT>",
                 true},
        CallCase{"parameters in values, results, negations and element indices",
                 "<INT i, s><FLOAT f, g><MATRIX m[40]>"
                 "<PROC P, FLOAT x, INT n><LD m[n], x*2><ADD f, -x><LD g, m[n-1]+x><INC n>"
                 "<ADD s, n><SUB s, -n><MUL x, 3><ADD f, x/n><LD m[n+1], n><END_PROC>"
                 "<FOR i, 1, i+1><IFS i, 38>{ <P i/4, i><P 0.125, 38-i> }<EXIT>",
                 true},
        CallCase{"parameters that hide globals of the same names",
                 "<INT a, i, s><FLOAT b><LD a, 100><LD b, 0.25>"
                 "<PROC P, INT a, FLOAT b><ADD s, a*b><LD a, 5><LD b, a><ADD s, b><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 50>{ <P i, b*i><ADD s, a><P a, a+b> }<EXIT>",
                 true},
        CallCase{"arguments converted and truncated",
                 "<INT i, s><FLOAT t><PROC P, INT k, FLOAT x, INT n><ADD s, k><ADD t, x><SUB s, n><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 40>{ <P 2.7, -i, i/3><P -2.7, 1e2, -i*0.5><P i, i, i> }<EXIT>",
                 true},
        CallCase{"a value too big for an INT parameter",
                 "<INT i, s><FLOAT big><PROC P, INT v><ADD s, v><END_PROC>"
                 "<LD big, 7><FOR i, 0, i+1><IFS i, 40>{ <P big><MUL big, 10> }<EXIT>",
                 true},
        CallCase{"an argument that comes to name a resource",
                 "<INT i, s, k><PROC P, INT v><ADD s, v><END_PROC>"
                 "<LABEL again><FOR i, 0, i+1><IFS i, 10>{ <P k><INC k> }"
                 "<IFE k, 10>{ <SOUND k><JP again> }<EXIT>",
                 true},
        CallCase{"an error in the body after a direct entry",
                 "<INT i, s><FLOAT f><PROC P, INT k><ADD s, k><LD f, 100/k><END_PROC>"
                 "<FOR i, 20, i-1><IFB i, -5>{ <P i> }<EXIT>",
                 true},
        CallCase{"bodies with blocks, text, loops, locals and calls of their own",
                 "<INT i, s, n><PROC LEAF, INT k><ADD n, k><END_PROC>"
                 "<PROC P, INT k, INT j> words ( <INC n> ) [ <DEC n> ]<IFB k, j>{ <ADD s, k> }<ELSE>{ <SUB s, j> }"
                 "<INT q><WHILE><IFS q, k>{ <INC q><ADD s, q> }<LEAF q><STRING t><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 30>{ <P i, 15><ADD s, 1> }<EXIT>",
                 true},
        CallCase{"a procedure whose first tag comes after text and a block",
                 "<INT i, s><PROC P, INT k> words #[ and [ <INC s> ]<ADD s, k><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 30>{ <P i> }<EXIT>",
                 true},
        CallCase{"a procedure that returns by RET or jumps away",
                 "<INT i, s><PROC P, INT k><ADD s, k><IFE k, 9>{ <RET> }<IFE k, 25>{ <JP out> }<INC s><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 40>{ <P i> }<LABEL out><ADD s, 1000><EXIT>",
                 true},
        CallCase{"too many and too few arguments at a call made before",
                 "<INT i, s><PROC P, INT v, INT w><ADD s, v-w><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 20>{ <P i, 2><IFE i, 12>{ <P i> } }<EXIT>",
                 true},
        CallCase{"STRING and resource parameters are not entered directly",
                 "<INT i, n><STRING acc><SOUND snd>"
                 "<PROC S, STRING t, INT k><STRCAT acc, $t><ADD n, k><END_PROC>"
                 "<PROC R, SOUND q, INT k><ADD n, k><END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 20>{ <S \"x\", i><R snd, 2> }<EXIT>",
                 false},
        CallCase{"direct calls at the call limit",
                 "<INT s, d><PROC LEAF, INT k><ADD s, k><END_PROC>"
                 "<PROC R, INT k><INT i><FOR i, 0, i+1><IFS i, 3>{ <LEAF i+k> }<INC d><R k+1><END_PROC>"
                 "<R 0><EXIT>",
                 true},
        CallCase{"the same procedure called from a loop and recursively",
                 "<INT i, s, d><PROC F, INT k><ADD s, k><INC d><IFB k, 0>{ <F k-1> }<END_PROC>"
                 "<FOR i, 0, i+1><IFS i, 12>{ <F i> }<F 30><EXIT>",
                 true}));

// Loops nested 256 deep report the loop limit at the same tag either way.
TEST(CompiledLoopLimits, TooManyNestedLoops) {
    // The 255 WHILE loops around one FOR make 256. Since n starts at 0, the conditions all hold on
    // the way in, and the full depth is reached on the first pass.
    std::string script = "<INT i, n>";
    for (int k = 0; k < 255; ++k) script += "<WHILE><IFS n, 1>{ ";
    script += "<FOR i, 0, i+1><IFS i, 3>{ <INC n> }";
    for (int k = 0; k < 255; ++k) script += "}";
    script += "<EXIT>";
    // Calls run_once directly, because expect_agreement would also demand a verdict on one of the
    // counters, which this test leaves open.
    Outcome text = run_once(script, false);
    Outcome compiled = run_once(script, true);
    EXPECT_EQ(compiled.text, text.text);
    // Agreement alone would also hold if neither run met the limit, so the message itself is
    // looked for. Searching the slow run is enough, as the comparison above carries the result
    // over to the fast one.
    EXPECT_NE(text.text.find("Too many nested loops"), std::string::npos) << text.text;
}

}  // namespace
