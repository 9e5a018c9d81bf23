// The compiled evaluation of sums and products must give exactly what the text
// rewriting gives, errors included: random expressions are evaluated both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/harness.h"
#include "core/errors.h"
#include "core/expr.h"

namespace {

// Feeds random sums and products to two evaluators and requires bit-identical doubles. A script
// run first leaves the variables and matrix elements that both evaluators then read from the
// shared interpreter state. Each round builds one text, tries the compiled path, and goes on to
// the rewriting when that path accepted the text. A Quit thrown by either call is turned into an
// Outcome, so the failing expression can be printed with its error.
struct Outcome {
    bool failed = false;
    double value = 0;
    std::string error;
};

// The result of f is converted to double: for the compiled call that is just its bool, and the
// number itself comes back through the reference argument.
template <typename F>
Outcome outcome_of(F f) {
    Outcome o;
    try {
        o.value = f();
    } catch (const zor::core::Quit&) {
        o.failed = true;
        o.error = zor::core::error_text();
    }
    return o;
}

std::string random_expression(std::mt19937& rng) {
    static const char* const kOperands[] = {
        "0", "1", "2", "3", "7", "2.5", "0.1", "0.0000004", "1000000", "123456.789",
        "i", "n", "f", "g", "z", "big", "m[0]", "m[i]", "m[1+1]", "m[i-1]", "m[n+4]",
        "m[f]", "tiny", "q", "m[9]"};
    static const char kOps[] = {'+', '-', '*', '/'};
    std::uniform_int_distribution<int> count(1, 5), pick(0, 1000);
    std::string e;
    int operands = count(rng);
    for (int k = 0; k < operands; ++k) {
        if (k) e += kOps[pick(rng) % 4];
        // Two of the six outcomes add a sign, so doubled operators such as 2--3 and 1*+7 also
        // occur.
        int sign = pick(rng) % 6;
        if (sign == 0) e += '-';
        if (sign == 1) e += '+';
        e += kOperands[pick(rng) % (sizeof kOperands / sizeof kOperands[0])];
    }
    return e;
}

TEST(CompiledExpressions, AgreeWithTextRewriting) {
    auto r = zor::test::run_script(
        "<INT i, n, z, big><FLOAT f, g, tiny, q><MATRIX m[5]>"
        "<LD i, 2><LD n, -3><LD big, 2000000000><LD f, 1.25><LD g, -0.3333333>"
        "<LD tiny, 0.0000004><LD q, 0.5>"
        "<LD m[0], 4><LD m[1], -2.5><LD m[2], 0.125><LD m[3], 9><LD m[4], -7><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // Counts the expressions both ways evaluated, so that a compiled path that declined everything
    // could not pass.
    int compared = 0;
    for (int k = 0; k < 60000; ++k) {
        // Seeding with the round number lets a failing expression be rebuilt from k alone.
        std::mt19937 rng(static_cast<unsigned>(k));
        std::string e = random_expression(rng);
        double fast = 0;
        bool compiled = false;
        Outcome quick = outcome_of([&] { return compiled = zor::core::evaluate_compiled(e, fast); });
        ASSERT_FALSE(quick.failed) << e << ": the compiled path reported " << quick.error;
        if (!compiled) continue;  // the full rewriting decides these
        Outcome slow = outcome_of([&] { return zor::core::evaluate_by_rewriting(e); });
        ASSERT_FALSE(slow.failed) << e << " compiled to " << fast << " but fails: " << slow.error;
        // Comparing bytes also tells 0.0 from -0.0, which == would not.
        ASSERT_EQ(0, memcmp(&fast, &slow.value, sizeof(double)))
            << e << " compiled " << fast << " rewritten " << slow.value;
        ++compared;
    }
    // Most random sums and products take the compiled path.
    EXPECT_GT(compared, 20000);
}

}  // namespace
