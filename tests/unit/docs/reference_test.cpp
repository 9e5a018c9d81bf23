// The command reference against the runtime's own command table: every command scripts
// can call has exactly one `## NAME` entry in docs/commands/*.md, every such heading
// names a command, and the index links every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "runtime/runtime.h"

namespace {

namespace fs = std::filesystem;

// Built once from the source tree given at compile time, so the tests read the checked-out pages
// wherever the test binary runs.
const fs::path kCommandPages = fs::path(ZOR_SOURCE_DIR) / "docs" / "commands";

// The iterator gives files in no fixed order, so the sort keeps failure lists the same from run to
// run. README.md is left out because it is the index, whose headings are not command names.
std::vector<fs::path> command_pages() {
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(kCommandPages))
        if (entry.path().extension() == ".md" && entry.path().filename() != "README.md")
            pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

// A file that cannot be opened gives an empty string rather than an error; TheIndexLinksEveryPage
// relies on this to notice an absent README.md. Binary mode keeps the bytes as stored.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The level-2 headings of a Markdown text, outside fenced code blocks, with their
// line numbers.
std::vector<std::pair<int, std::string>> level2_headings(const std::string& text) {
    std::vector<std::pair<int, std::string>> headings;
    std::istringstream in(text);
    std::string line;
    // The backticks that opened the current code block; empty means the line is outside any block.
    std::string fence;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t lead = line.find_first_not_of(' ');
        // Leading spaces are dropped only to recognise an indented fence. The heading check below
        // uses the untrimmed line, so a heading has to start in the first column.
        std::string trimmed = lead == std::string::npos ? "" : line.substr(lead);
        if (trimmed.rfind("```", 0) == 0) {
            // For "```zor" this is "```". For a line of backticks alone the search finds nothing
            // and substr takes the whole line.
            std::string ticks = trimmed.substr(0, trimmed.find_first_not_of('`'));
            // A block closes only on a fence at least as long as its opener, so "```" inside a
            // block opened with "````" is content and the headings after it stay hidden.
            if (fence.empty())
                fence = ticks;
            else if (ticks.size() >= fence.size())
                fence.clear();
            continue;
        }
        // The space in "## " keeps out "### Sub" and "##TWO". The rest of the line is kept
        // exactly, so a trailing space becomes part of the name and matches no command.
        if (fence.empty() && line.rfind("## ", 0) == 0) headings.emplace_back(number, line.substr(3));
    }
    return headings;
}

struct Entry {
    std::string page;
    int line;
};

// Every heading of every command page, by name.
std::multimap<std::string, Entry> all_entries() {
    // A multimap, because a map would drop the second entry of a name and NoCommandHasTwoEntries
    // would have nothing to find.
    std::multimap<std::string, Entry> entries;
    for (const fs::path& page : command_pages())
        for (const auto& [line, name] : level2_headings(read_file(page)))
            entries.emplace(name, Entry{page.filename().string(), line});
    return entries;
}

std::string join(const std::vector<std::string>& names) {
    std::string out;
    // The newline goes before each name, so the list starts below the message it is appended to,
    // and an empty list adds nothing.
    for (const std::string& n : names) out += "\n  " + n;
    return out;
}

class Reference : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime is connected before the names are read, since the tests expect library
        // commands such as SET_DISPLAY in the table.
        zor::runtime::connect();
        commands_ = zor::core::command_names();
        entries_ = all_entries();
    }
    std::vector<std::string> commands_;
    std::multimap<std::string, Entry> entries_;
};

TEST_F(Reference, TheCommandTableIsRead) {
    // The names come from the merged table: the interpreter's own commands and the
    // library's are both there, and nothing twice.
    EXPECT_TRUE(std::binary_search(commands_.begin(), commands_.end(), "LD"));
    EXPECT_TRUE(std::binary_search(commands_.begin(), commands_.end(), "SET_DISPLAY"));
    EXPECT_TRUE(std::binary_search(commands_.begin(), commands_.end(), "ENABLE_RPK"));
    // adjacent_find sees only equal neighbours, so it proves there are no duplicates only while
    // the names are sorted, which the binary searches need as well.
    EXPECT_EQ(std::adjacent_find(commands_.begin(), commands_.end()), commands_.end());
    // A lower bound, so that a nearly empty table cannot let EveryCommandHasAnEntry pass with
    // little to check.
    EXPECT_GT(commands_.size(), 300u);
}

TEST_F(Reference, EveryCommandHasAnEntry) {
    std::vector<std::string> missing;
    for (const std::string& name : commands_)
        if (entries_.count(name) == 0) missing.push_back(name);
    EXPECT_TRUE(missing.empty()) << missing.size()
                                 << " commands have no `## NAME` entry in docs/commands/*.md:"
                                 << join(missing);
}

TEST_F(Reference, EveryEntryNamesACommand) {
    std::vector<std::string> unknown;
    // The comparison is exact, including case, so a level-2 heading used for ordinary prose on a
    // command page is reported here.
    for (const auto& [name, entry] : entries_)
        if (!std::binary_search(commands_.begin(), commands_.end(), name))
            unknown.push_back(entry.page + ":" + std::to_string(entry.line) + ": ## " + name);
    EXPECT_TRUE(unknown.empty()) << "level-2 headings that name no command of the runtime:"
                                 << join(unknown);
}

TEST_F(Reference, NoCommandHasTwoEntries) {
    std::vector<std::string> twice;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Equal keys lie together in a multimap, so the range holds all entries of one name.
        // Continuing at its end reports a name once, with all its places, however many entries it
        // has.
        auto range = entries_.equal_range(it->first);
        if (std::distance(range.first, range.second) > 1) {
            std::string where = it->first + ":";
            for (auto e = range.first; e != range.second; ++e)
                where += " " + e->second.page + ":" + std::to_string(e->second.line);
            twice.push_back(where);
        }
        it = range.second;
    }
    EXPECT_TRUE(twice.empty()) << "commands with more than one entry:" << join(twice);
}

TEST_F(Reference, TheIndexLinksEveryPage) {
    std::string index = read_file(kCommandPages / "README.md");
    ASSERT_FALSE(index.empty()) << "docs/commands/README.md is missing";
    std::vector<std::string> unlinked;
    for (const fs::path& page : command_pages()) {
        // The parentheses make this the whole link target, so a mention of the page in plain text,
        // or a link with a "#" part, does not count.
        std::string link = "(" + page.filename().string() + ")";
        if (index.find(link) == std::string::npos) unlinked.push_back(page.filename().string());
    }
    EXPECT_TRUE(unlinked.empty()) << "pages that docs/commands/README.md does not link:"
                                  << join(unlinked);
}

// Every relative link of docs/*.md and docs/commands/*.md names a file or folder that
// exists (the part before any `#`); links to other sites are not followed.
TEST(ReferenceLinks, RelativeLinksLeadToFiles) {
    const fs::path docs = fs::path(ZOR_SOURCE_DIR) / "docs";
    // Captures the target between "](" and ")". A target followed by a quoted title does not
    // match, because the capture stops at white space and a ")" must come next.
    const std::regex link(R"(\]\(([^)\s]+)\))");
    std::vector<std::string> broken;
    int checked = 0;
    // The walk does not go into subfolders, so the commands folder is listed separately.
    for (const fs::path& folder : {docs, kCommandPages}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".md") continue;
            std::string text = read_file(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
                std::string target = (*it)[1];
                if (target.find("://") != std::string::npos || target[0] == '#') continue;
                // "commands/a.md#LD" becomes "commands/a.md"; without a "#" the target stays
                // whole. Targets that begin with "#" were skipped above, so the remainder is not
                // empty.
                target = target.substr(0, target.find('#'));
                ++checked;
                // Resolved against the folder of the page that holds the link, as a Markdown
                // viewer would do.
                if (!fs::exists(entry.path().parent_path() / target))
                    broken.push_back(entry.path().filename().string() + ": " + target);
            }
        }
    }
    // Guards against a pattern or folder that matches nothing, which would leave the broken list
    // empty and the test green.
    EXPECT_GT(checked, 20);
    EXPECT_TRUE(broken.empty()) << "links to files that do not exist:" << join(broken);
}

TEST(ReferenceHeadings, OnlyHeadingsOutsideCodeBlocksCount) {
    std::string text =
        "# Title\n## ONE\ntext\n```zor\n## NOT_A_HEADING\n```\n### Sub\n##TWO\n## THREE\n";
    auto found = level2_headings(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], std::make_pair(2, std::string("ONE")));
    EXPECT_EQ(found[1], std::make_pair(9, std::string("THREE")));
}

}  // namespace
