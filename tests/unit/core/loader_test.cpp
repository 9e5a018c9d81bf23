// Loading script files: comment removal, tag-name upper-casing, INCLUDE expansion and
// the source changes of CHANGE_SOURCE and JP_IN_SOURCE.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/harness.h"
#include "core/errors.h"
#include "core/payload.h"
#include "core/source.h"
#include "core/state.h"

using zor::core::transform_script;
using zor::test::int_var;
using zor::test::run_script;
using zor::test::TempDir;

namespace {

// Checks the text a script becomes when it is loaded, then how loading behaves while a script
// runs. The table and the tests after it call transform_script directly, whose second argument
// selects the rules for included files. Tests that need files write them to a temporary directory
// and use relative names. Two tests bypass run_script and drive load_script_file on a freshly
// reset state, because the first load picks its file differently from later ones.
struct Transform {
    const char* in;
    const char* out;
};

class LoaderTransforms : public ::testing::TestWithParam<Transform> {};

// With false the text is treated as a main script, where block comments keep their line feeds and
// so leave line numbers unchanged.
TEST_P(LoaderTransforms, ProduceTheLoadedForm) {
    EXPECT_EQ(transform_script(GetParam().in, false), GetParam().out) << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(
    ScriptFiles, LoaderTransforms,
    ::testing::Values(
        Transform{"// note\n<exit>", "\n<EXIT>"},
        Transform{"/* a\nb\nc */<exit>", "\n\n<EXIT>"},
        Transform{"<ld a, B>", "<LD a, B>"},
        Transform{"<CLEAR>x y", "<CLEAR>X y"},
        Transform{"#<ld a>", "#<ld a>"},
        Transform{"< ld a>", "< LD a>"},
        Transform{"x \"a//b\" y", "x \"a"},
        Transform{"a //c\nb", "a \nb"},
        Transform{"a /* x\n */ b", "a \n b"},
        Transform{"a /* x **/ still */b", "a b"},
        Transform{"<ld a>\xff<ld b>", "<LD a>"},
        Transform{"/x", "/x"}));

TEST(Loader, IncludedFilesDifferInCommentsAndNames) {
    // In an included file a line feed does not end the upper-casing of a tag name, and
    // "**/" ends a block comment.
    EXPECT_EQ(transform_script("<ld\na>", true), "<LD\nA>");
    EXPECT_EQ(transform_script("a /* x **/b", true), "a b");
    // Here the line feed inside the comment is dropped, whereas a main script would keep it.
    EXPECT_EQ(transform_script("/* a\nb */<x>", true), "<X>");
}

TEST(Loader, IncludeExpandsNestedFromSubfoldersAndRestoresTheDirectory) {
    // The mkdir call and the script names below are relative, so they depend on the temporary
    // directory being the current one.
    TempDir dir(true);
    ASSERT_EQ(system("mkdir lib"), 0);
    // The nested name two.zor is found in the starting directory, although the file that includes
    // it lies in lib.
    dir.write("lib/one.zor", "<ADD a, 1><include two.zor>");
    dir.write("two.zor", "<ADD a, 10>");
    dir.write("main.zor", "<INT a><INCLUDE \"lib/one.zor\"><ADD a, 100><EXIT>");
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    std::string loaded = zor::core::loaded_form("main.zor");
    char after[4096];
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
    // The tags become inert text around the inserted file.
    EXPECT_EQ(loaded.find("<INCLUDE"), std::string::npos);
    EXPECT_NE(loaded.find("`"), std::string::npos);

    auto r = run_script("<INT a><INCLUDE \"lib/one.zor\"><ADD a, 100><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    // The three additions use different digits, so 111 shows that each ran exactly once.
    EXPECT_EQ(int_var("a"), 111);
}

TEST(Loader, IncludeErrors) {
    TempDir dir(true);
    EXPECT_EQ(run_script("<INCLUDE missing.zor><EXIT>").error,
              "\nError : Can't find the file 'missing.zor'\n");
    // The name is too long, and this is reported before any file is looked for.
    EXPECT_EQ(run_script("<INCLUDE " + std::string(256, 'n') + "><EXIT>").error,
              "\nError: Option too big\n");
    // A file that includes itself grows until it no longer fits.
    dir.write("self.zor", "<INCLUDE self.zor>" + std::string(20000, ' '));
    // Several limits could stop the growth, so just the common start of the messages is required.
    EXPECT_NE(run_script("<INCLUDE self.zor><EXIT>").error.find("Error: "), std::string::npos);
}

TEST(Loader, ChangeSourceKeepsVariablesAndJumpsToLabels) {
    TempDir dir(true);
    dir.write("second.zor", "<add a, 10><LABEL there><add a, 100><exit>");
    // The value 1 survives the change, and the new file runs from its top: 1 + 10 + 100. Its
    // lower-case tags show that it passes through the same transformation.
    auto r = run_script("<INT a><LD a, 1><CHANGE_SOURCE \"second.zor\"><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("a"), 111);

    // Starting at the label skips the addition of 10, so a ends at 100.
    r = run_script("<INT a><STRING f><LD f, \"second.zor\"><JP_IN_SOURCE $f, there><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("a"), 100);

    EXPECT_EQ(run_script("<CHANGE_SOURCE nothing.zor><EXIT>").error,
              "\nError : Can't find the file 'nothing.zor'\n");
    EXPECT_EQ(run_script("<JP_IN_SOURCE second.zor, gone><EXIT>").error,
              "\nError: LABEL gone does not exist\n");
    dir.write("noexit.zor", "<INT b>");
    // The EXIT of the calling script does not count for the file that replaces it.
    EXPECT_EQ(run_script("<CHANGE_SOURCE noexit.zor><EXIT>").error,
              "Error: <EXIT> command missing...\n");
}

TEST(Loader, FirstLoadUsesTheDefaultNamesOnce) {
    TempDir dir(true);
    dir.write("data.zor", "<INT n><CHANGE_SOURCE \"next.zor\"><EXIT>");
    dir.write("next.zor", "<LD n, 5><EXIT>");
    // Without run_script the test has to reset the state and clear the quit delay itself.
    zor::core::reset();
    zor::core::state().run.quit_delay_ms = 0;
    try {
        // The requested name is not used on this first load: data.zor is read, and no ignored.zor
        // exists here.
        zor::core::load_script_file("ignored.zor");
        EXPECT_EQ(zor::core::state().rd.src, "<INT n><CHANGE_SOURCE \"next.zor\"><EXIT>");
        // Later loads use the name they ask for.
        zor::core::load_script_file("next.zor");
        EXPECT_EQ(zor::core::state().rd.src, "<LD n, 5><EXIT>");
    } catch (const zor::core::Quit&) {
        FAIL() << zor::core::error_text();
    }
}

TEST(Loader, FirstLoadReadsTheRunnersScriptInsteadOfTheDefaults) {
    TempDir dir(true);
    dir.write("game.zor", "<INT g><EXIT>");
    dir.write("mine.zor", "<INT m><EXIT>");
    zor::core::reset();
    zor::core::state().run.quit_delay_ms = 0;
    // Naming a first script replaces the default for one load; the second call reads the game.zor
    // it asks for.
    zor::core::state().run.first_script = "mine.zor";
    try {
        zor::core::load_script_file("game.zor");
        EXPECT_EQ(zor::core::state().rd.src, "<INT m><EXIT>");
        zor::core::load_script_file("game.zor");
        EXPECT_EQ(zor::core::state().rd.src, "<INT g><EXIT>");
    } catch (const zor::core::Quit&) {
        FAIL() << zor::core::error_text();
    }
}

// The development runner's mark lies in marker bytes the search does not examine: both
// markers are found at the same place, and only the runner's is read as one.
TEST(Payload, RunnerMarkOnlyInTheRunnersMarker) {
    namespace payload = zor::core::payload;
    for (bool runner : {false, true}) {
        std::string file = "image bytes" + payload::marker_bytes(runner) + "script";
        const auto* data = reinterpret_cast<const unsigned char*>(file.data());
        size_t at = payload::find_marker(data, file.size());
        // The text before the marker is 11 bytes long. The check is fatal because data + at is
        // dereferenced next.
        ASSERT_EQ(at, 11u) << runner;
        EXPECT_EQ(payload::is_runner_marker(data + at), runner);
    }
}

TEST(Loader, WindowsLineEndsReadAsLineFeeds) {
    TempDir dir(true);
    // Each carriage return disappears and its line feed stays, so line counts do not change.
    dir.write("crlf.zor", "<int a>\r\n<ld a, 3>\r\n<exit>\r\n");
    EXPECT_EQ(zor::core::loaded_form("crlf.zor"), "<INT a>\n<LD a, 3>\n<EXIT>\n");
}

}  // namespace
