// Counting many names in one pass: every count must equal a plain search's, for names
// that overlap, nest in one another, repeat, or share their prefixes and suffixes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/occurrences.h"

namespace {

int plain_count(const std::string& text, const std::string& name, int cap) {
    int n = 0;
    // Searching on from p + 1 counts overlapping matches: "aa" is found 3 times in "aaaa". An
    // empty name matches at each position and at the end, so 5 times there.
    for (size_t p = text.find(name); p != std::string::npos && n < cap; p = text.find(name, p + 1)) ++n;
    return n;
}

void expect_plain_counts(const std::string& text, const std::vector<std::string>& names, int cap) {
    std::vector<int> got = zor::runtime::count_occurrences(text, names, cap);
    // Stops this helper on a size mismatch, before got[i] could read past the end.
    ASSERT_EQ(got.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(got[i], plain_count(text, names[i], cap)) << "name '" << names[i] << "' in '" << text << "'";
}

TEST(Occurrences, AgreesWithPlainSearch) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // A repeated name must get its count in both places. Explicit lengths keep the zero byte from
    // ending the strings early.
    const Case cases[] = {
        {"", {"a", ""}},
        {"aaaa", {"a", "aa", "aaa", "aaaaa", ""}},
        {"ushers", {"he", "she", "his", "hers", "s", "ushers"}},
        {"<LOAD_IMG p, \"a.png\">\n<SAVE_VAR \"ba.png\">", {"a.png", "ba.png", "b.png", "a.png"}},
        {"abcabcabd", {"abcabd", "cab", "bcab", "abd", "d", "x"}},
        {std::string("\x00\xff\x80z", 4), {std::string("\xff\x80", 2), std::string("\x00", 1), "z"}},
    };
    for (const Case& c : cases) {
        expect_plain_counts(c.text, c.names, 1000);
        // A cap of 2 cuts counts short: "a" in "aaaa" gives 2, not 4.
        expect_plain_counts(c.text, c.names, 2);
    }
}

TEST(Occurrences, RandomNamesOverSmallAlphabet) {
    // The fixed seed repeats the same words on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    auto word = [&](size_t max) {
        // The length may be 0, so empty texts and names occur too.
        std::string s(rng() % (max + 1), 'a');
        for (char& ch : s) ch = static_cast<char>('a' + rng() % 3);
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        std::string text = word(60);
        std::vector<std::string> names;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n; ++i) names.push_back(word(6));
        expect_plain_counts(text, names, round % 2 ? 2 : 1 << 20);
    }
}

}  // namespace
