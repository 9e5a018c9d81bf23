// The parameters the script check treats as variable names and loaders' files, learnt
// by running each handler on made-up names: what it learns for commands of every kind
// of reader, and that learning it does none of the commands' work.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/state.h"
#include "runtime/script_check.h"

namespace {

using zor::runtime::kRoleFile;
using zor::runtime::kRoleImgOrMovie;
using zor::runtime::kRoleNumeric;
namespace core = zor::core;

int entries_in(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    closedir(d);
    return n;
}

// Learnt first in an empty folder: a probe that reached a command's work (SAVE_VAR,
// MKDIR, EXEC, a file a loader creates...) would leave something there.
const std::unordered_map<std::string, std::vector<int>>& roles_learnt_in_empty_folder() {
    static int left_behind = -2;
    char cwd[PATH_MAX];
    if (left_behind == -2) {
        EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
        char dir[] = "/tmp/zor_roles_XXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        EXPECT_EQ(chdir(dir), 0);
        zor::runtime::parameter_roles();
        left_behind = entries_in(".");
        EXPECT_EQ(chdir(cwd), 0);
        rmdir(dir);
    }
    EXPECT_EQ(left_behind, 0) << "the probe left files behind";
    return zor::runtime::parameter_roles();
}

TEST(ParameterRoles, LearntFromTheHandlers) {
    const auto& roles = roles_learnt_in_empty_folder();
    const int N = kRoleNumeric, T = 0, F = kRoleFile;
    struct Case {
        const char* command;
        std::vector<int> expected;  // parameters 1..n
    } cases[] = {
        // value and result parameters
        {"ADD", {N, N}},
        {"IFW", {N, N, N}},
        {"FOR", {N, N, T}},  // the third is the next-value text
        // a STRING target takes a text: the second is a name only for numbers
        {"LD", {N, T}},
        // resource variables, one kind each, and IMG-or-MOVIE
        {"DRAW_MESH", {core::kMesh}},
        {"APPEND_MESH", {core::kMesh, core::kMesh}},
        // the file a loader opens
        {"LOAD_IMG", {core::kImg, F}},
        {"LOAD_SOUND", {core::kSound, F}},
        {"LOAD_MUSIC", {core::kMusic, F}},
        {"LOAD_FONT", {core::kFont, F}},
        {"LOAD_MESH", {core::kMesh, F}},
        {"LOAD_VAR", {N, F}},
        // a file written, not opened by a loader
        {"SAVE_VAR", {N, T}},
        {"DRAW_SCALED_IMG", {kRoleImgOrMovie, N, N, N, N}},
        // a keyword is no variable
        {"SET_DISPLAY", {N, N, T}},
    };
    for (const Case& c : cases) {
        auto it = roles.find(c.command);
        ASSERT_NE(it, roles.end()) << c.command;
        std::vector<int> got(it->second.begin() + 1, it->second.end());
        EXPECT_EQ(got, c.expected) << c.command;
    }
    // Commands that take no variable name at all are not listed.
    for (const char* none : {"EXEC", "MKDIR", "DELETE_FILE", "CHDIR", "JP", "CALL"})
        EXPECT_EQ(roles.count(none), 0u) << none;
}

TEST(ParameterRoles, OneRolePerParameterOfTheCount) {
    const auto& counts = zor::runtime::parameter_counts();
    const auto& roles = roles_learnt_in_empty_folder();
    EXPECT_GT(roles.size(), 100u);
    for (const auto& entry : roles) {
        auto count = counts.find(entry.first);
        ASSERT_NE(count, counts.end()) << entry.first;
        EXPECT_EQ(static_cast<int>(entry.second.size()), count->second + 1) << entry.first;
    }
}

}  // namespace
