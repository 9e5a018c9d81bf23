// ENABLE_RPK and DISABLE_RPK run from script text through the command table.
#include "archive/archive_commands.h"
#include "archive_test_support.h"
#include "common/harness.h"

namespace zor::archive::testing {
namespace {

TEST_F(ArchiveTest, EnableAndDisableFromAScript) {
    ASSERT_NE(core::find_command("ENABLE_RPK"), nullptr);
    const std::string pack = dir / "pack.rpk";
    write_file(pack, rpk_entry("a.png", "x"));

    struct Case {
        std::string script;
        bool mode_after;
        std::string error;  // the error buffer at the end
    };
    const Case cases[] = {
        {"<STRING s><LD s, \"" + pack + "\"><ENABLE_RPK $s><EXIT>", true, "NO ERROR\n"},
        {"<ENABLE_RPK \"" + pack + "\"><DISABLE_RPK><EXIT>", false, "NO ERROR\n"},
        {"<ENABLE_RPK \"" + dir / "pack.dat" + "\"><EXIT>", false,
         "Error: Can't load " + dir / "pack.dat" +
             " archive file\nSuported formats are RPK and ZIP."},
    };
    for (const Case& c : cases) {
        zor::test::RunResult r = zor::test::run_script(c.script);
        EXPECT_EQ(archive_mode(), c.mode_after) << c.script;
        EXPECT_EQ(r.error, c.error) << c.script;
    }
    // DISABLE_RPK checks its parameter count only after closing the archives.
    zor::test::RunResult r =
        zor::test::run_script("<ENABLE_RPK \"" + pack + "\"><DISABLE_RPK 1><EXIT>");
    EXPECT_FALSE(archive_mode());
    EXPECT_TRUE(state().archives.empty());
    EXPECT_NE(r.error, "NO ERROR\n");
}

}  // namespace
}  // namespace zor::archive::testing
