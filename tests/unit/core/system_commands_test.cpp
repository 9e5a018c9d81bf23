// The system and file commands against the real host: environment variables, the
// application-data folder, the error-message commands, EXEC, QUIT, the version number,
// files and directories (also in archive mode) and LAUNCH_BROWSER with an opener of our
// own on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "archive/archive.h"
#include "common/harness.h"
#include "core/state.h"
#include "core/system.h"

using zor::test::float_var;
using zor::test::int_var;
using zor::test::run_script;
using zor::test::string_has_text;
using zor::test::string_var;
using zor::test::TempDir;

namespace {

// Sets, unsets and afterwards restores environment variables.
class EnvGuard {
   public:
    // A name that had no value before is unset again and not set to an empty string, as programs
    // can tell the two apart.
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        unsetenv(name.c_str());
    }
    // Only the first call for a name records anything, so several changes in one test still lead
    // back to the value from before the test. Call it directly when the script, and not the guard,
    // is going to change the variable.
    void remember(const std::string& name) {
        if (saved_.count(name)) return;
        const char* v = getenv(name.c_str());
        // The value is copied at once, because a later setenv may invalidate the pointer that
        // getenv returned.
        saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }

   private:
    // nullopt means the variable was not set; an empty string means it was set to nothing.
    std::map<std::string, std::optional<std::string>> saved_;
};

// n and f start at 0. The tests set one of them as the last step of a script to see whether the
// run got that far.
const char kDecls[] = "<STRING s><STRING t><INT n><FLOAT f>";

zor::test::RunResult run(const std::string& body) {
    return run_script(std::string(kDecls) + body + "<EXIT>");
}

// lstat does not follow links, so a dangling link counts as existing.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// stat follows links, so a link to a directory counts as a directory.
bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(SystemCommands, OsTypeIsLinux) {
    auto r = run("<GET_OS_TYPE s>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("s"), "LINUX");
}

TEST(SystemCommands, GetEnvCopiesTheValueOrGivesNull) {
    EnvGuard env;
    env.set("ZOR_TEST_ONE", "a, b=c");
    env.unset("ZOR_TEST_NONE");
    // t is both the source of the name and the target. Its text has to be read before "NULL" is
    // written into it.
    auto r = run("<GET_ENV s, \"ZOR_TEST_ONE\"><LD t, \"ZOR_TEST_NONE\"><GET_ENV t, $t>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("s"), "a, b=c");
    EXPECT_EQ(string_var("t"), "NULL");
}

TEST(SystemCommands, SetEnvReachesTheProcessAndItsChildren) {
    EnvGuard env;
    // The script itself changes this process's environment, so the guard must record the variable
    // before the run.
    env.remember("ZOR_TEST_SET");
    TempDir dir(true);
    // In a script's string, #" stands for a quote. The shell therefore sees "$ZOR_TEST_SET" in
    // quotes and passes the blanks on in one argument. child.txt is written by that shell, which
    // shows that the value is inherited by child processes.
    auto r =
        run("<SET_ENV \"ZOR_TEST_SET\", \"x y, z\"><GET_ENV s, ZOR_TEST_SET>"
            "<EXEC \"printf %s #\"$ZOR_TEST_SET#\" > child.txt\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("s"), "x y, z");
    ASSERT_NE(getenv("ZOR_TEST_SET"), nullptr);
    EXPECT_STREQ(getenv("ZOR_TEST_SET"), "x y, z");
    EXPECT_EQ(dir.read("child.txt"), "x y, z");
}

struct ErrorCase {
    const char* body;
    const char* message;
};

class SystemErrors : public ::testing::TestWithParam<ErrorCase> {};

// The closing LD must not run, so f stays 0. The status is 0 even though the run ended on an
// error; the message alone tells a failed run from a good one.
TEST_P(SystemErrors, EndTheRunWithTheMessage) {
    EnvGuard env;
    // Covers the cases that try to set this variable, should one of them get through.
    env.remember("ZOR_TEST_BAD");
    TempDir dir(true);
    auto r = run(std::string(GetParam().body) + "<LD f, 1>");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, GetParam().message) << GetParam().body;
    EXPECT_EQ(float_var("f"), 0) << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SystemErrors,
    ::testing::Values(
        ErrorCase{"<GET_OS_TYPE n>", "Error: The parameter must be a STRING variable.\n"},
        ErrorCase{"<GET_ENV n, \"HOME\">", "Error: The parameter must be a STRING variable.\n"},
        ErrorCase{"<GET_HOME_DIR f>", "Error: The parameter must be a STRING variable.\n"},
        ErrorCase{"<GET_ERROR_MESSAGE n>", "Error: The parameter must be a STRING variable.\n"},
        ErrorCase{"<GET_ARGUMENT n, 0>", "Error: First parameter must be a STRING variable.\n"},
        ErrorCase{"<GET_ENV nope, \"HOME\">", "Error[3]: Variable nope is not defined\n"},
        ErrorCase{"<SET_ENV \"\", \"v\">",
                  "Error: Invalid name of variable ''. It must be at least one character long.\n"},
        ErrorCase{"<SET_ENV \"A=B\", \"v\">",
                  "Error: Invalid name of variable 'A=B'. The '=' character must not be present "
                  "in the variable name.\n"},
        ErrorCase{"<SET_ENV \"ZOR_TEST_BAD\", \"\">",
                  "Error: Invalid value of variable 'ZOR_TEST_BAD'. It must be at least one "
                  "character long.\n"},
        ErrorCase{"<SET_ENV \"ZOR_TEST_BAD\", \"a=b\">",
                  "Error: Invalid value of variable 'ZOR_TEST_BAD'. The '=' character must not "
                  "be included.\n"},
        ErrorCase{"<GET_ARGUMENT s, -1>", "Error: You can't use a negative argument\n"},
        ErrorCase{"<GET_ARGUMENT s, nan>", "Error: You can't use a negative argument\n"},
        // the in-process run has no arguments at all
        ErrorCase{"<GET_ARGUMENT s, 0.5>",
                  "Error: You can't get the argument 0 because the last valid parameter is -1\n"},
        ErrorCase{"<GET_ARGUMENT s, 1e300>",
                  "Error: You can't get the argument 9223372036854775807 because the last "
                  "valid parameter is -1\n"},
        ErrorCase{"<CHDIR \"no/such/dir\">", "Error: Can't find path no/such/dir\n"},
        ErrorCase{"<MKDIR \"no/such/parent\">", "Error: Can't create directory no/such/parent\n"},
        ErrorCase{"<LAUNCH_BROWSER>",
                  "Error: Too few parameters for command 'LAUNCH_BROWSER'. \nDefault=1\n"},
        ErrorCase{"<RESET_ERROR_MESSAGE 1>",
                  "Error: 'RESET_ERROR_MESSAGE' command does not accept parameters\n"},
        ErrorCase{"<GET_ZOR_VERSION f, n>",
                  "Error: Too many parameters for command 'GET_ZOR_VERSION'. \nDefault=1\n"}));

// The variable has a value beforehand, so the test can tell a refused SET_ENV from one that
// cleared or changed it before failing.
TEST(SystemCommands, SetEnvIsLeftUnchangedByAFailedCheck) {
    EnvGuard env;
    env.set("ZOR_TEST_KEEP", "before");
    auto r = run("<SET_ENV \"ZOR_TEST_KEEP\", \"a=b\">");
    EXPECT_NE(r.error, "NO ERROR\n");
    EXPECT_STREQ(getenv("ZOR_TEST_KEEP"), "before");
}

// nullptr and "" are separate inputs, as a variable can be set but empty.
struct HomeCase {
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    const char* expected;
};

class HomeDir : public ::testing::TestWithParam<HomeCase> {};

TEST_P(HomeDir, FollowsTheDataHomeRules) {
    EnvGuard env;
    if (GetParam().xdg)
        env.set("XDG_DATA_HOME", GetParam().xdg);
    else
        env.unset("XDG_DATA_HOME");
    if (GetParam().home)
        env.set("HOME", GetParam().home);
    else
        env.unset("HOME");
    auto r = run("<GET_HOME_DIR s>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("s"), GetParam().expected);
}

// XDG_DATA_HOME counts only when it is an absolute path; unset, empty or relative, it gives way to
// HOME plus /.local/share/. The result ends in exactly one slash whether or not the input had one:
// /data/x and /data/x/ both give /data/x/. An empty HOME is treated like an unset one, and with
// neither usable the text is "NULL".
INSTANTIATE_TEST_SUITE_P(Environment, HomeDir,
                         ::testing::Values(HomeCase{"/data/x", "/home/u", "/data/x/"},
                                           HomeCase{"/data/x/", "/home/u", "/data/x/"},
                                           HomeCase{nullptr, "/home/u", "/home/u/.local/share/"},
                                           HomeCase{"", "/home/u/", "/home/u/.local/share/"},
                                           HomeCase{"relative", "/home/u", "/home/u/.local/share/"},
                                           HomeCase{"/data/x", nullptr, "/data/x/"},
                                           HomeCase{nullptr, nullptr, "NULL"},
                                           HomeCase{"relative", "", "NULL"}));

TEST(ErrorMessages, StartAsNoErrorAndFollowTheCatchingSwitches) {
    TempDir dir(true);
    // The failed LOAD_VAR targets a, which must keep the "NO ERROR" it read before. The second
    // ENABLE_ERROR_CATCHING does not clear the message, so c equals b; RESET_ERROR_MESSAGE does,
    // so d is "NO ERROR". MKDIR then fails because x does not exist, and DISABLE_ERROR_CATCHING
    // discards that message too, which is why both e and the final result show no error.
    auto r = run_script(
        "<STRING a><STRING b><STRING c><STRING d><STRING e>"
        "<GET_ERROR_MESSAGE a>"
        "<ENABLE_ERROR_CATCHING><LOAD_VAR a, \"missing.bin\"><GET_ERROR_MESSAGE b>"
        "<ENABLE_ERROR_CATCHING><GET_ERROR_MESSAGE c>"
        "<RESET_ERROR_MESSAGE><GET_ERROR_MESSAGE d>"
        "<MKDIR \"x/y\"><DISABLE_ERROR_CATCHING><GET_ERROR_MESSAGE e><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("a"), "NO ERROR");
    EXPECT_EQ(string_var("b"), "Error: Can't find missing.bin file");
    EXPECT_EQ(string_var("c"), "Error: Can't find missing.bin file");
    EXPECT_EQ(string_var("d"), "NO ERROR");
    EXPECT_EQ(string_var("e"), "NO ERROR");
    EXPECT_FALSE(zor::core::state().run.catching);
}

TEST(ErrorMessages, ARecoverableErrorWithoutCatchingEndsTheRun) {
    TempDir dir(true);
    auto r = run("<DISABLE_ERROR_CATCHING><MKDIR \"x/y\"><LD n, 1>");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "Error: Can't create directory x/y\n");
    EXPECT_EQ(int_var("n"), 0);
}

TEST(ErrorMessages, AFatalErrorEndsTheRunEvenWhileCatching) {
    // Catching covers only recoverable errors. A failed CHDIR ends the run regardless, whereas a
    // failed MKDIR under catching lets the script continue.
    auto r = run("<ENABLE_ERROR_CATCHING><CHDIR \"no/such\"><LD n, 1>");
    EXPECT_EQ(r.error, "Error: Can't find path no/such\n");
    EXPECT_EQ(int_var("n"), 0);
}

TEST(Exec, RunsTheCommandLineThroughTheShellAndWaits) {
    TempDir dir(true);
    // The second command appends to the file that the first one creates, so the order of the lines
    // shows that EXEC waits for each command. A nonzero exit status is not an error for the
    // script, and neither is a second parameter.
    auto r =
        run("<LD s, \"echo second >> out.txt\"><EXEC \"echo first > out.txt\"><EXEC $s>"
            "<EXEC \"exit 3\", \"the count is not checked\"><LD n, 1>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(dir.read("out.txt"), "first\nsecond\n");
    EXPECT_EQ(int_var("n"), 1);
}

TEST(Exec, ACommandLineLongerThanAParameterIsRefused) {
    TempDir dir(true);
    // The command line is 5 + 260 + 10 = 275 characters, over the limit of 256. It must be refused
    // as a whole: out.txt would exist if a command with the redirection had been run.
    auto r = run("<EXEC \"echo " + std::string(260, 'a') + " > out.txt\"><LD n, 1>");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(r.error.rfind("Error: Parameter too big (MAX_OPTION_SIZE=256)", 0), 0u) << r.error;
    EXPECT_FALSE(exists(dir.file("out.txt")));
    EXPECT_EQ(int_var("n"), 0);
}

TEST(Quit, EndsTheRunAtOnceWithAnyParameters) {
    // QUIT accepts parameters and ends the run without an error, so n staying 0 is the only sign
    // that the rest was skipped.
    for (const char* tag : {"<QUIT>", "<QUIT 1, 2>"}) {
        auto r = run(std::string(tag) + "<LD n, 1>");
        EXPECT_EQ(r.status, 0) << tag;
        EXPECT_EQ(r.error, "NO ERROR\n") << tag;
        EXPECT_EQ(int_var("n"), 0) << tag;
    }
}

TEST(Version, StartsAt1_2217AndFollowsUseZorVersion) {
    // Reset here and again at the end, so the test neither depends on a version chosen earlier nor
    // leaves 2.5 behind for others.
    zor::core::reset_system();
    auto r = run("<GET_ZOR_VERSION f>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_DOUBLE_EQ(float_var("f"), 1.2217);
    r = run("<USE_ZOR_VERSION 2.5><GET_ZOR_VERSION f><GET_ZOR_VERSION n>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_DOUBLE_EQ(float_var("f"), 2.5);
    // Read into an INT, 2.5 loses its fraction.
    EXPECT_EQ(int_var("n"), 2);
    zor::core::reset_system();
}

TEST(Arguments, TheInProcessRunHasNone) {
    // n starts at 7, so the 0 must have been written by the command.
    auto r = run("<LD n, 7><GET_NUMBER_OF_ARGUMENTS n>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 0);
}

TEST(Files, IfFileExistsTestsReadableFilesOnly) {
    TempDir dir(true);
    dir.write("here.txt", "x");
    mkdir(dir.file("folder").c_str(), 0777);
    // Each condition adds its own power of ten, so the sum names the branches taken: 1 + 10 +
    // 10000 = 10011. The missing file (100) and the directory (1000) add nothing, and NOT turns
    // the last test round.
    auto r =
        run("<LD t, \"here.txt\">"
            "<IF_FILE_EXISTS \"here.txt\">{<ADD n, 1>}"
            "<IF_FILE_EXISTS $t>{<ADD n, 10>}"
            "<IF_FILE_EXISTS \"gone.txt\">{<ADD n, 100>}"
            "<IF_FILE_EXISTS \"folder\">{<ADD n, 1000>}"
            "<NOT><IF_FILE_EXISTS \"gone.txt\">{<ADD n, 10000>}");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 10011);
}

TEST(Files, IfFileExistsDoesNotWaitForAWriterOfAFifo) {
    TempDir dir(true);
    // A plain blocking open of a FIFO for reading waits until some process opens it for writing.
    // None does here, so a check done that way would hang the test and not merely fail it.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    auto r = run("<IF_FILE_EXISTS \"pipe\">{<LD n, 1>}");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 1);
}

TEST(Files, MkdirCreatesAndAcceptsAnExistingDirectory) {
    TempDir dir(true);
    // Catching is off, so any error would end the run before n is set. The second MKDIR "a"
    // therefore has to succeed on a directory that already exists.
    auto r = run("<LD s, \"b\"><MKDIR \"a\"><MKDIR \"a\"><MKDIR \"a/c\"><MKDIR $s><LD n, 1>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(is_dir(dir.file("a")));
    EXPECT_TRUE(is_dir(dir.file("a/c")));
    EXPECT_TRUE(is_dir(dir.file("b")));
    EXPECT_EQ(int_var("n"), 1);
}

TEST(Files, MkdirOverAFileIsAnError) {
    TempDir dir(true);
    dir.write("plain", "x");
    // That the name is taken is not enough for success: it must be taken by a directory. The error
    // is recoverable, so n is still set.
    auto r = run("<ENABLE_ERROR_CATCHING><MKDIR \"plain\"><GET_ERROR_MESSAGE s><LD n, 1>");
    ASSERT_EQ(r.error, "Error: Can't create directory plain\n");
    EXPECT_EQ(string_var("s"), "Error: Can't create directory plain");
    EXPECT_EQ(int_var("n"), 1);
}

TEST(Files, ChdirMovesTheProcess) {
    TempDir dir(true);
    mkdir(dir.file("sub").c_str(), 0777);
    auto r = run("<CHDIR \"sub\"><MKDIR \"made_here\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(is_dir(dir.file("sub/made_here")));
    char real[4096];
    // getcwd returns a path with links resolved, so the expected path is resolved as well;
    // otherwise a temporary folder reached through a link would not compare equal.
    ASSERT_NE(realpath(dir.file("sub").c_str(), real), nullptr);
    EXPECT_EQ(cwd(), real);
}

TEST(Files, DeleteFileRemovesFilesAndIgnoresMissingOnes) {
    TempDir dir(true);
    dir.write("a.txt", "x");
    dir.write("b c.txt", "x");
    // Catching is off, so reaching LD n also shows that deleting a missing file is no error. The
    // name with a blank is taken whole from the variable.
    auto r =
        run("<LD s, \"b c.txt\"><DELETE_FILE \"a.txt\"><DELETE_FILE $s>"
            "<DELETE_FILE \"missing\"><LD n, 1>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_FALSE(exists(dir.file("a.txt")));
    EXPECT_FALSE(exists(dir.file("b c.txt")));
    EXPECT_EQ(int_var("n"), 1);
}

TEST(Files, DeleteFileOfADirectoryIsAnError) {
    TempDir dir(true);
    mkdir(dir.file("d").c_str(), 0777);
    auto r = run("<ENABLE_ERROR_CATCHING><DELETE_FILE \"d\"><LD n, 1>");
    EXPECT_EQ(r.error, "Error: Can't delete file d\n");
    EXPECT_EQ(int_var("n"), 1);
    EXPECT_TRUE(is_dir(dir.file("d")));
}

TEST(Files, DeleteDirRemovesEmptyDirectoriesOnly) {
    TempDir dir(true);
    mkdir(dir.file("empty").c_str(), 0777);
    mkdir(dir.file("full").c_str(), 0777);
    dir.write("full/f", "x");
    // Catching is switched on only before the last DELETE_DIR, so the empty and the missing
    // directory have to pass without an error; only the full one may fail, and its file must
    // survive.
    auto r =
        run("<DELETE_DIR \"empty\"><DELETE_DIR \"missing\"><ENABLE_ERROR_CATCHING>"
            "<DELETE_DIR \"full\"><LD n, 1>");
    EXPECT_EQ(r.error, "Error: Can't delete directory full\n");
    EXPECT_EQ(int_var("n"), 1);
    EXPECT_FALSE(exists(dir.file("empty")));
    EXPECT_EQ(dir.read("full/f"), "x");
}

// Archive mode for CHDIR: an RPK with entries under gfx/ui/ and snd/.
class ArchiveMode : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string rpk;
        // Each entry holds the single byte x. The archive has no entries for directories; they
        // exist only as part of the names.
        for (const char* name : {"gfx/ui/a.png", "snd/b.wav", "top.txt"})
            rpk += std::string("[[NEW_ENTRY:") + name + ":1]\nx\n";
        dir.write("data.rpk", rpk);
        // Clears the process-wide archive state that an earlier test may have left, before this
        // archive is enabled.
        zor::archive::reset();
        zor::archive::enable_archive(dir.file("data.rpk"));
        ASSERT_TRUE(zor::archive::archive_mode());
    }
    void TearDown() override { zor::archive::reset(); }
    TempDir dir{true};
};

TEST_F(ArchiveMode, ChdirMovesInTheArchiveAndLeavesTheProcessAlone) {
    mkdir(dir.file("gfx").c_str(), 0777);
    std::string before = cwd();
    auto r = run("<CHDIR \"gfx/ui\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(zor::archive::state().current_dir.value_or("<none>"), "gfx/ui");
    EXPECT_EQ(cwd(), before);
}

TEST_F(ArchiveMode, ChdirToAMissingArchiveDirectoryIsFatal) {
    mkdir(dir.file("gfx").c_str(), 0777);  // on disk, but not a directory of the archive
    // The archive has gfx/ui/a.png but no file directly in gfx, so gfx is refused although gfx/ui
    // is accepted. The folder of that name on disk must not serve as a fallback, and the current
    // archive directory must stay unset.
    auto r = run("<CHDIR \"gfx\"><LD n, 1>");
    EXPECT_EQ(r.error, "Error: Can't find path in archive gfx\n");
    EXPECT_EQ(int_var("n"), 0);
    EXPECT_FALSE(zor::archive::state().current_dir.has_value());
}

TEST_F(ArchiveMode, IfFileExistsStillLooksOnlyOnDisk) {
    dir.write("disk.txt", "y");
    // top.txt exists only in the archive and disk.txt only on disk, so a sum of 10 means the
    // archive was not consulted.
    auto r =
        run("<IF_FILE_EXISTS \"top.txt\">{<ADD n, 1>}<IF_FILE_EXISTS \"disk.txt\">{<ADD n, 10>}");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 10);
}

// LAUNCH_BROWSER with an xdg-open of our own first on PATH, which records its arguments.
class Browser : public ::testing::Test {
   protected:
    void SetUp() override {
        // Recorded before a test changes PATH, so the guard restores the real value at the end.
        env.remember("PATH");
        bin = dir.file("bin");
        mkdir(bin.c_str(), 0777);
        record = dir.file("record.txt");
        std::ofstream(bin + "/xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record << ".part'\n"
            << "mv '" << record << ".part' '" << record << "'\n";
        chmod((bin + "/xdg-open").c_str(), 0755);
    }

    // The opener runs detached; wait (bounded) for its record to appear.
    std::string wait_for_record() {
        // At most 400 waits of 25 ms, about 10 seconds, and done as soon as the file appears.
        for (int i = 0; i < 400 && !exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return dir.read("record.txt");
    }

    EnvGuard env;
    TempDir dir;
    std::string bin, record;
};

TEST_F(Browser, StartsTheOpenerWithTheTextAsItsOnlyArgument) {
    // Our folder comes first, so its xdg-open is found before an installed one. The rest of PATH
    // is kept because the script needs it to find mv.
    env.set("PATH", bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
    // Blanks, quotes and shell syntax reach the opener untouched: no shell in between.
    auto r = run("<LAUNCH_BROWSER \"file:/tmp/a b;echo x $(id) 'q' > z\"><LD n, 1>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 1);
    EXPECT_EQ(wait_for_record(), "1\nfile:/tmp/a b;echo x $(id) 'q' > z\n");
    EXPECT_FALSE(exists(dir.file("z")));
    // Nothing is left for this process to reap.
    int status;
    // With no child at all, waitpid gives -1 and ECHILD; a child still running would give 0 and a
    // finished one its pid. errno is cleared first so that an old value can't satisfy the check.
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(Browser, AnOpenerThatCannotBeStartedIsFatal) {
    // PATH is replaced, not extended, so an installed xdg-open can't be found either. The failure
    // to start must reach the script although the opener runs detached, and it ends the run before
    // n is set.
    env.set("PATH", dir.file("nothing-here"));
    auto r = run("<LD s, \"page.html\"><LAUNCH_BROWSER $s><LD n, 1>");
    EXPECT_EQ(r.error, "Error: Can't open browser for page.html\n");
    EXPECT_EQ(int_var("n"), 0);
}

}  // namespace
