// The parameters the script check treats as variable names, loaders' files and keywords,
// learnt by running each handler on made-up names: what it learns for commands of every
// kind of reader, that learning it does none of the commands' work, and that a keyword
// word is decided by the handler's own decision.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/harness.h"
#include "core/places.h"
#include "core/state.h"
#include "runtime/runtime.h"
#include "runtime/script_check.h"

namespace {

using zor::runtime::kRoleFile;
using zor::runtime::kRoleImgOrMovie;
using zor::runtime::kRoleKeyword;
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
    const int N = kRoleNumeric, T = 0, F = kRoleFile, K = kRoleKeyword;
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
        {"LOAD_MOVIE", {core::kMovie, F}},  // its player is chosen by the name first
        {"LOAD_MOVIE_IN_MEMORY", {core::kMovie, F}},
        // a file written, not opened by a loader
        {"SAVE_VAR", {N, T}},
        {"DRAW_SCALED_IMG", {kRoleImgOrMovie, N, N, N, N}},
        // keywords, decided by the handler as soon as they are read: whatever follows
        // the keyword is not reached by the probe and gets no role
        {"SET_DISPLAY", {N, N, K}},
        {"SET_BLEND_MODE", {K}},
        {"SET_FOG_TYPE", {K}},
        {"IF_IS_PRESSED", {K}},
        {"IF_IS_NOT_PRESSED", {K}},
        {"RELEASE_KEY", {K}},
        {"IF_IS_PRESSED_REMOTE", {K, T}},
        {"RELEASE_REMOTE_BUTTON", {K, T}},
        {"SET_REMOTE_COMMUNICATION_TYPE", {K}},
        {"SET_MESH_MAP_MODE", {K}},
        {"GENERATE_MESH_TEXTURE_COORDS", {core::kMesh, K}},
        {"SET_FACE_ORIENTATION", {K}},
        {"SET_MOVIE_PLAY_MODE", {core::kMovie, K}},
        {"SET_TEXT_HORIZONTAL_ALIGNMENT", {K}},
        {"SET_TEXT_VERTICAL_ALIGNMENT", {K}},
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

namespace {

// A keyword written in a tag, as the check decides on it and as a run of the same tag
// does: the check's message must be the run's (or none when the run accepts the word).
// Rows whose accepted word leads the run on into work that needs what the test has not
// set up (a window, a loaded mesh, an open remote) only check that the word is accepted.
struct KeywordRow {
    const char* setup;  // tags before, declaring what the parameters before need
    const char* command;
    size_t k;            // the keyword parameter
    const char* before;  // the parameters before it, as written
    const char* word;    // as written (any case, quoted or not), with what follows it
    bool accepted;
    bool run_compared;
};

TEST(ParameterRoles, KeywordWordsDecidedAsARunDecides) {
    zor::runtime::connect();
    zor::runtime::parameter_roles();
    const KeywordRow rows[] = {
        {"", "SET_BLEND_MODE", 1, "", "alpha", true, true},
        {"", "SET_BLEND_MODE", 1, "", "\"Add\"", true, true},
        {"", "SET_BLEND_MODE", 1, "", "MULTIPLY", true, true},
        {"", "SET_BLEND_MODE", 1, "", "ALPHAX", false, true},
        {"", "SET_BLEND_MODE", 1, "", "\"\"", false, true},
        {"", "SET_FOG_TYPE", 1, "", "exp2", true, true},
        {"", "SET_FOG_TYPE", 1, "", "\"linear\"", true, true},
        {"", "SET_FOG_TYPE", 1, "", "EXP3", false, true},
        {"", "IF_IS_PRESSED", 1, "", "key_esc", true, true},
        {"", "IF_IS_PRESSED", 1, "", "\"MOUSE_B$\"", true, true},
        {"", "IF_IS_PRESSED", 1, "", "\"\"", true, true},  // the empty name decides nothing
        {"", "IF_IS_PRESSED", 1, "", "UP", false, true},
        {"", "IF_IS_NOT_PRESSED", 1, "", "\"KEY_SPACE\"", true, true},
        {"", "IF_IS_NOT_PRESSED", 1, "", "SPACE", false, true},
        {"", "RELEASE_KEY", 1, "", "KEY_ENTRE", false, true},
        {"", "RELEASE_KEY", 1, "", "\"mouse_b1\"", true, true},
        {"", "SET_REMOTE_COMMUNICATION_TYPE", 1, "", "hid", true, true},
        {"", "SET_REMOTE_COMMUNICATION_TYPE", 1, "", "Standard", true, true},
        {"", "SET_REMOTE_COMMUNICATION_TYPE", 1, "", "USB", false, true},
        {"", "IF_IS_PRESSED_REMOTE", 1, "", "REMOTE_Z, 0", false, true},
        {"", "IF_IS_PRESSED_REMOTE", 1, "", "remote_home, 0", true, false},
        {"", "RELEASE_REMOTE_BUTTON", 1, "", "\"REMOTE_C\", 0", false, true},
        {"", "SET_MESH_MAP_MODE", 1, "", "plane_xz", true, true},
        {"", "SET_MESH_MAP_MODE", 1, "", "PLANE_YZ", false, true},
        {"<MESH m>", "GENERATE_MESH_TEXTURE_COORDS", 2, "m,", "TUBES", false, true},
        {"<MESH m>", "GENERATE_MESH_TEXTURE_COORDS", 2, "m,", "tube", true, false},
        {"", "SET_FACE_ORIENTATION", 1, "", "inside", true, true},
        {"", "SET_FACE_ORIENTATION", 1, "", "INSID", false, true},
        {"", "SET_TEXT_HORIZONTAL_ALIGNMENT", 1, "", "center", true, true},
        {"", "SET_TEXT_HORIZONTAL_ALIGNMENT", 1, "", "TOP", false, true},
        {"", "SET_TEXT_VERTICAL_ALIGNMENT", 1, "", "\"bottom\"", true, true},
        {"", "SET_TEXT_VERTICAL_ALIGNMENT", 1, "", "LEFT", false, true},
        {"", "SET_DISPLAY", 3, "640, 480,", "WINDOWED", false, true},
        {"", "SET_DISPLAY", 3, "640, 480,", "fullscreen", true, false},
        {"", "SET_MOVIE_PLAY_MODE", 2, "mv,", "backward", true, false},
        {"", "SET_MOVIE_PLAY_MODE", 2, "mv,", "FORWARDS", false, false},
    };
    for (const KeywordRow& row : rows) {
        std::string tag = std::string("<") + row.command + " " + row.before +
                          (row.k > 1 ? " " : "") + row.word + ">";
        std::string written = std::string(" ") + row.word;
        std::string refusal = zor::runtime::keyword_refusal(row.command, row.k, written);
        EXPECT_EQ(refusal.empty(), row.accepted) << tag << ": " << refusal;
        if (!row.run_compared) continue;
        zor::test::RunResult run =
            zor::test::run_script(std::string(row.setup) + tag + "\n<EXIT>\n");
        if (row.accepted)
            EXPECT_EQ(run.error, "NO ERROR\n") << tag;
        else
            EXPECT_EQ(refusal, core::one_line(run.error)) << tag;
    }
    // Not a keyword parameter: nothing to decide.
    EXPECT_EQ(zor::runtime::keyword_refusal("SET_DISPLAY", 1, " WINDOWED"), "");
    EXPECT_EQ(zor::runtime::keyword_refusal("ADD", 1, " x"), "");
}

}  // namespace
