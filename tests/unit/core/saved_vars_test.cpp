// SAVE_VAR and LOAD_VAR: the exact bytes of each kind, loads of short and long files,
// STRING texts ending at byte 255, failures that must leave the old file and the
// variable as they were, and loads through an archive.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "common/harness.h"

using zor::test::float_var;
using zor::test::int_var;
using zor::test::matrix_elem;
using zor::test::run_script;
using zor::test::string_has_text;
using zor::test::string_var;
using zor::test::TempDir;

namespace {

// Two variables of each kind, so a value saved from one can be loaded into the other and compared.
// Variables a script does not set read as 0 or empty; several tests use k that way, as a marker
// that stays 0 when the run ends early.
const char kDecls[] =
    "<STRING s><STRING t><INT n><INT k><FLOAT f><FLOAT g><MATRIX m[3]><MATRIX w[3]>";

// Puts the declarations before the body and an EXIT after it. The variables stay readable through
// int_var and the other getters once the run is over, and error reads "NO ERROR\n" when nothing
// failed.
zor::test::RunResult run(const std::string& body) {
    return run_script(std::string(kDecls) + body + "<EXIT>");
}

// Takes ints so that values above 127, such as 0xFE, can stand in a braced list without a
// narrowing error. Zero bytes are kept, since push_back does not stop at a NUL.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

// The little-endian bytes of a double, built from its bit pattern.
std::string le_double(double v) {
    // Shifting the integer, and not copying its memory, puts the low byte first on any host. 1.5
    // has the pattern 0x3FF8000000000000, which gives six zero bytes, then F8 and 3F.
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    return out;
}

// Lists a folder without "." and "..". A folder that can't be opened gives an empty list. The
// names come in readdir order, unsorted, so a comparison with more than one expected name would
// need a sort first.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// expected is a std::string because most images hold NUL bytes, which a C string would cut off.
struct SaveCase {
    const char* body;  // sets up and saves into out.bin
    std::string expected;
};

class SavedBytes : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SavedBytes, FollowTheLayout) {
    // The scripts name their files by relative path and the checks read them through dir, so the
    // run has to take place inside this folder.
    TempDir dir(true);
    auto r = run(GetParam().body);
    ASSERT_EQ(r.error, "NO ERROR\n") << GetParam().body;
    EXPECT_EQ(dir.read("out.bin"), GetParam().expected) << GetParam().body;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.bin"}) << "no temporary file left";
}

// The integers show the byte order: 16909060 is 0x01020304 and is stored as 04 03 02 01, and -2 is
// stored as FE FF FF FF. A STRING is stored as its bare text, with no length and no terminator, so
// one that was never set gives an empty file. With $t the parameter is the text held by t: t holds
// "s", so s is what gets saved. The last case does the same for the file name and quotes the
// variable name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SavedBytes,
    ::testing::Values(
        SaveCase{"<LD n, -2><SAVE_VAR n, \"out.bin\">", bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        SaveCase{"<LD n, 16909060><SAVE_VAR n, \"out.bin\">", bytes({0x04, 0x03, 0x02, 0x01})},
        SaveCase{"<LD f, 1.5><SAVE_VAR f, \"out.bin\">",
                 bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F})},
        SaveCase{"<LD f, -2><SAVE_VAR f, \"out.bin\">",
                 bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0})},
        // a MATRIX declared with size 3 has four elements: 32 bytes
        SaveCase{"<LD m[0], 1.5><LD m[2], -2><SAVE_VAR m, \"out.bin\">",
                 bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}) + std::string(8, '\0') +
                     bytes({0, 0, 0, 0, 0, 0, 0, 0xC0}) + std::string(8, '\0')},
        SaveCase{"<LD s, \"abc\"><SAVE_VAR s, \"out.bin\">", "abc"},
        SaveCase{"<SAVE_VAR s, \"out.bin\">", ""},
        SaveCase{"<LD t, \"s\"><LD s, \"via $\"><SAVE_VAR $t, \"out.bin\">", "via $"},
        SaveCase{"<LD t, \"out.bin\"><LD n, 7><SAVE_VAR \"n\", $t>", bytes({7, 0, 0, 0})}));

// A MATRIX is written a block of elements at a time; the file holds the same image as
// one built whole (every element's little-endian double, in index order), for one block
// and for sizes around and past the block's end.
TEST(SaveVar, AMatrixOfSeveralBlocksHasTheBytesOfItsWholeImage) {
    // A declared size of N gives N + 1 elements, so 8191 makes a file of 8192 * 8 = 65536 bytes
    // and 8192 makes one of 65544.
    for (int size : {3, 8191, 8192, 8193, 20000}) {
        TempDir dir(true);
        const std::string n = std::to_string(size);
        // The loop sets elements 0 to size - 1. Each value is a multiple of 0.25 and small enough
        // to be exact in a double, so the script's arithmetic and the C++ expression below give
        // the same bits. None of them is zero, so an element that was skipped would show up.
        auto r = run("<MATRIX big[" + n + "]><LD k, 0><WHILE><IFS k, " + n +
                     ">{ <LD big[k], k*1.25-3><INC k> }<SAVE_VAR big, \"out.bin\">");
        ASSERT_EQ(r.error, "NO ERROR\n") << size;
        // The elements the script set, and the one past the declared size (always 0).
        std::string image;
        for (int k = 0; k < size; ++k) image += le_double(k * 1.25 - 3);
        image += le_double(0);
        EXPECT_EQ(dir.read("out.bin"), image) << size;
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.bin"}) << size;
    }
}

TEST(SaveVar, ReplacesAnExistingFileWhole) {
    TempDir dir(true);
    // The old file is longer than the new text; writing over it without truncating would leave 97
    // z's after "abc".
    dir.write("out.bin", std::string(100, 'z'));
    auto r = run("<LD s, \"abc\"><SAVE_VAR s, \"out.bin\"><SAVE_VAR t, \"empty.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(dir.read("out.bin"), "abc");
    EXPECT_EQ(dir.read("empty.bin"), "");
}

TEST(SaveVar, KeepsTheReplacedFilesPermissions) {
    TempDir dir(true);
    dir.write("out.bin", "old");
    // The mode is set with chmod because the mode given at creation is subject to the umask. A
    // save that swaps in a new file has to carry 0640 over, or the new file's own mode would show
    // here.
    chmod(dir.file("out.bin").c_str(), 0640);
    auto r = run("<LD n, 1><SAVE_VAR n, \"out.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    struct stat st;
    ASSERT_EQ(stat(dir.file("out.bin").c_str(), &st), 0);
    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.read("out.bin"), bytes({1, 0, 0, 0}));
}

TEST(SaveVar, WritesThroughASymbolicLink) {
    TempDir dir(true);
    dir.write("real.bin", "old");
    // The target is relative, so it is resolved from the folder that holds the link.
    ASSERT_EQ(symlink("real.bin", dir.file("link.bin").c_str()), 0);
    auto r = run("<LD s, \"new\"><SAVE_VAR s, \"link.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    struct stat st;
    // lstat looks at the link itself. A rename onto link.bin would turn it into a plain file and
    // leave "old" in real.bin; the two checks below catch both effects.
    ASSERT_EQ(lstat(dir.file("link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read("real.bin"), "new");
}

struct FailCase {
    const char* path;
    const char* message;
};

class SaveFailures : public ::testing::TestWithParam<FailCase> {};

// The folder is not empty, so the listings show both that no temporary file was left at either
// level and that the folder's content survived. GET_ERROR_MESSAGE and LD run after the failure
// without clearing it: the run still ends with the message of the failed save.
TEST_P(SaveFailures, ReportAndLeaveNothingBehind) {
    TempDir dir(true);
    mkdir(dir.file("folder").c_str(), 0777);
    dir.write("folder/keep", "k");
    auto r = run(std::string("<ENABLE_ERROR_CATCHING><LD n, 5><SAVE_VAR n, \"") + GetParam().path +
                 "\"><GET_ERROR_MESSAGE s><LD k, 1>");
    EXPECT_EQ(r.error, GetParam().message);
    EXPECT_EQ(int_var("k"), 1) << "the script goes on under error catching";
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"folder"});
    EXPECT_EQ(entries(dir.file("folder")), std::vector<std::string>{"keep"});
}

// A missing parent, a directory, a directory with a trailing slash, and an empty name. The name
// goes into the message as it was written, so the empty one leaves two blanks in a row.
INSTANTIATE_TEST_SUITE_P(Paths, SaveFailures,
                         ::testing::Values(FailCase{"no/such/dir/x.bin",
                                                    "Error: Can't save no/such/dir/x.bin file\n"},
                                           FailCase{"folder", "Error: Can't save folder file\n"},
                                           FailCase{"folder/", "Error: Can't save folder/ file\n"},
                                           FailCase{"", "Error: Can't save  file\n"}));

TEST(SaveVar, AFailureWithoutCatchingEndsTheRun) {
    TempDir dir(true);
    auto r = run("<SAVE_VAR n, \"no/such/x.bin\"><LD k, 1>");
    EXPECT_EQ(r.error, "Error: Can't save no/such/x.bin file\n");
    EXPECT_EQ(int_var("k"), 0);
}

TEST(SaveVar, AReadOnlyFileIsNotReplaced) {
    // Root may write any file, so the save runs in a child process that has given up
    // root (the folder is open to everyone; only the file is read-only).
    TempDir dir(true);
    // With the folder open to everyone, the child could create a temporary file and rename it over
    // ro.bin. The refusal therefore has to come from a check of the file's own mode, since a
    // rename needs write permission on the folder only.
    chmod(dir.path().c_str(), 0777);
    dir.write("ro.bin", "old");
    chmod(dir.file("ro.bin").c_str(), 0444);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user id is dropped, the process no longer has the right
        // to change its group. When the tests do not run as root, both calls are skipped.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        auto r = run("<ENABLE_ERROR_CATCHING><SAVE_VAR n, \"ro.bin\">");
        // _exit skips destructors and exit handlers, so the child does not tear down the folder or
        // the test program's state that the parent still uses. The outcome travels back as the
        // exit status.
        _exit(r.error == "Error: Can't save ro.bin file\n" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong message, 3: could not give up root";
    EXPECT_EQ(dir.read("ro.bin"), "old");
}

TEST(SaveVar, AWriteThatFailsHalfWayKeepsTheOldFile) {
    // A file-size limit makes the write fail after the temporary file was created.
    TempDir dir(true);
    dir.write("save.bin", "old content");
    struct sigaction ignore {
    }, old_action{};
    ignore.sa_handler = SIG_IGN;
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that SAVE_VAR can report.
    sigaction(SIGXFSZ, &ignore, &old_action);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The save asks
    // for 1000 bytes, far past 16.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = run("<ENABLE_ERROR_CATCHING><SET_STRING_LENGTH s, 1000><SAVE_VAR s, \"save.bin\">");
    // Limit and signal action are put back before the checks, so that a failure report written to
    // a file is not cut short and later tests can write normally.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &old_action, nullptr);
    EXPECT_EQ(r.error, "Error: Can't save save.bin file\n");
    EXPECT_EQ(dir.read("save.bin"), "old content");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"save.bin"});
}

TEST(LoadVar, ReadsBackWhatWasSaved) {
    TempDir dir(true);
    auto r =
        run("<LD n, -123456><LD f, 0.1><LD m[0], 1.25><LD m[2], -7><LD s, \"a, b\">"
            "<SAVE_VAR n, \"n.bin\"><SAVE_VAR f, \"f.bin\"><SAVE_VAR m, \"m.bin\">"
            "<SAVE_VAR s, \"s.bin\">"
            "<LOAD_VAR k, \"n.bin\"><LOAD_VAR g, \"f.bin\"><LOAD_VAR w, \"m.bin\">"
            "<LOAD_VAR t, \"s.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("k"), -123456);
    // Compared with f and not with a literal: 0.1 has no exact double, and what matters is that
    // the saved bits come back unchanged.
    EXPECT_EQ(float_var("g"), float_var("f"));
    EXPECT_EQ(matrix_elem("w", 0), 1.25);
    EXPECT_EQ(matrix_elem("w", 2), -7);
    EXPECT_EQ(string_var("t"), "a, b");
}

TEST(LoadVar, AShortFileReplacesOnlyTheBytesItHas) {
    TempDir dir(true);
    dir.write("two.bin", bytes({0xAA, 0xBB}));
    dir.write("twelve.bin", le_double(3.5) + bytes({1, 2, 3, 4}));
    dir.write("empty.bin", "");
    // n = 0x11223344: the low two bytes become AA BB, the high two stay.
    auto r =
        run("<LD n, 287454020><LOAD_VAR n, \"two.bin\">"
            "<LD m[1], 2><LD m[2], 9><LOAD_VAR m, \"twelve.bin\">"
            "<LD f, 4.5><LOAD_VAR f, \"empty.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 0x1122BBAA);
    EXPECT_EQ(matrix_elem("m", 0), 3.5);
    // element 1 keeps its high four bytes (those of 2.0) under the new low four
    double expected;
    // 2.0 is 0x4000000000000000. With 01 02 03 04 as its low four bytes it becomes
    // 0x4000000004030201, a value just above 2.
    std::string two = le_double(2.0);
    two.replace(0, 4, bytes({1, 2, 3, 4}));
    memcpy(&expected, two.data(), 8);  // little-endian host
    EXPECT_EQ(matrix_elem("m", 1), expected);
    // The file ends in the middle of element 1, so element 2 must keep its 9.
    EXPECT_EQ(matrix_elem("m", 2), 9);
    EXPECT_EQ(float_var("f"), 4.5);
}

TEST(LoadVar, ALongerFilesExtraBytesAreIgnored) {
    TempDir dir(true);
    dir.write("long.bin", bytes({5, 0, 0, 0, 9, 9, 9, 9, 9, 9}));
    // five doubles for a matrix of four elements
    dir.write("five.bin", le_double(1) + le_double(2) + le_double(3) + le_double(4) + le_double(5));
    // n takes 4 of the 10 bytes and m takes 32 of the 40. The STRING has no fixed size and takes
    // all 40, as none of the five doubles contains a byte 255.
    auto r = run("<LOAD_VAR n, \"long.bin\"><LOAD_VAR m, \"five.bin\"><LOAD_VAR s, \"five.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(matrix_elem("m", i), i + 1) << i;
    EXPECT_EQ(string_var("s").size(), 40u);
}

TEST(LoadVar, AStringEndsAtTheEndOfTheFileOrAtByte255) {
    TempDir dir(true);
    // The literal is split because "\xFFcd" would be read as one long hex escape. The explicit
    // length counts a, b, FF, c and d; in zero.bin it keeps the NUL and the b after it.
    dir.write("cut.bin", std::string("ab\xFF"
                                     "cd",
                                     5));
    dir.write("zero.bin", std::string("a\0b", 3));
    dir.write("empty.bin", "");
    auto r = run(
        "<LOAD_VAR s, \"cut.bin\"><LOAD_VAR t, \"empty.bin\"><STRING z><LOAD_VAR z, \"zero.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("s"), "ab");
    // t was never set, so loading an empty file has to give it an empty text and not just leave it
    // alone.
    EXPECT_TRUE(string_has_text("t"));
    EXPECT_EQ(string_var("t"), "");
    EXPECT_EQ(string_var("z"), std::string("a\0b", 3));
}

TEST(LoadVar, AMissingFileIsReportedAndTheVariableKept) {
    TempDir dir(true);
    mkdir(dir.file("folder").c_str(), 0777);
    // t is filled between the two failures and so holds the first message, while the run ends with
    // the second. A directory is reported in the same words as a missing file. The message read by
    // the script has no newline at its end; the one in r.error has.
    auto r =
        run("<ENABLE_ERROR_CATCHING><LD n, 3><LD s, \"keep\"><LOAD_VAR n, \"gone.bin\">"
            "<GET_ERROR_MESSAGE t><LOAD_VAR s, \"folder\"><LD k, 1>");
    EXPECT_EQ(r.error, "Error: Can't find folder file\n");
    EXPECT_EQ(string_var("t"), "Error: Can't find gone.bin file");
    EXPECT_EQ(int_var("n"), 3);
    EXPECT_EQ(string_var("s"), "keep");
    EXPECT_EQ(int_var("k"), 1);
}

TEST(LoadVar, AMissingFileWithoutCatchingEndsTheRun) {
    TempDir dir(true);
    auto r = run("<LOAD_VAR n, \"gone.bin\"><LD k, 1>");
    EXPECT_EQ(r.error, "Error: Can't find gone.bin file\n");
    EXPECT_EQ(int_var("k"), 0);
}

TEST(SavedVars, NamesMustBeDeclared) {
    TempDir dir(true);
    for (const char* tag : {"<SAVE_VAR nope, \"x.bin\">", "<LOAD_VAR nope, \"x.bin\">"}) {
        auto r = run(tag);
        EXPECT_EQ(r.error, "Error[3]: Variable nope is not defined\n") << tag;
    }
    // An undeclared name stops SAVE_VAR before any file is created.
    EXPECT_TRUE(entries(dir.path()).empty());
}

// LOAD_VAR in archive mode: the archive first, then the disk; the archive's layout rules.
class ArchiveLoad : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string rpk;
        // An entry is a header with name and byte count, the content, and a newline that the count
        // leaves out. The count is what lets content hold newlines itself, as vars/s.bin does.
        auto add = [&](const std::string& name, const std::string& content) {
            rpk += "[[NEW_ENTRY:" + name + ":" + std::to_string(content.size()) + "]\n" + content +
                   "\n";
        };
        // One byte more than an INT holds; the EE must be ignored, leaving 0x2A = 42.
        add("vars/n.bin", bytes({0x2A, 0, 0, 0, 0xEE}));
        add("vars/s.bin", std::string("x\xFFy\nz", 5));
        add("vars/half.bin", bytes({0xAA, 0xBB}));
        add("f.bin", le_double(-0.75));
        dir.write("data.rpk", rpk);
        dir.write("disk.bin", bytes({9, 0, 0, 0}));
        dir.write("f.bin", le_double(100));  // the archive's entry wins
        // The archive state is global to the process, so it is cleared before this archive is
        // enabled and again in TearDown; otherwise later tests would look for their files in here.
        zor::archive::reset();
        zor::archive::enable_archive(dir.file("data.rpk"));
        ASSERT_TRUE(zor::archive::archive_mode());
    }
    void TearDown() override { zor::archive::reset(); }
    TempDir dir{true};
};

TEST_F(ArchiveLoad, ReadsEntriesInTheSavedLayout) {
    auto r =
        run("<LOAD_VAR n, \"vars/n.bin\"><LOAD_VAR s, \"vars/s.bin\"><LOAD_VAR f, \"f.bin\">"
            "<LD k, 287454020><LOAD_VAR k, \"vars/half.bin\"><LOAD_VAR g, \"disk.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 42);
    EXPECT_EQ(string_var("s"), std::string("x\xFFy\nz", 5));  // the whole content
    EXPECT_EQ(float_var("f"), -0.75);
    EXPECT_EQ(int_var("k"), 0x1122BBAA);
    double disk;
    std::string nine = bytes({9, 0, 0, 0, 0, 0, 0, 0});
    memcpy(&disk, nine.data(), 8);
    EXPECT_EQ(float_var("g"), disk);  // only the disk has it: the first 4 bytes replaced
}

TEST_F(ArchiveLoad, FollowsTheCurrentArchiveDirectory) {
    // "n.bin" is looked up as vars/n.bin after the CHDIR, while "~/" starts again from the
    // archive's root. The f.bin on disk holds 100, so falling back to it would be noticed.
    auto r = run("<CHDIR \"vars\"><LOAD_VAR n, \"n.bin\"><LOAD_VAR f, \"~/f.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 42);
    EXPECT_EQ(float_var("f"), -0.75);
}

TEST_F(ArchiveLoad, FollowsArchiveModeAsTheScriptSwitchesIt) {
    // Undoes the enabling done in SetUp, so that the script's own ENABLE_RPK has to turn archive
    // mode on. CHDIR then moves only within the archive; the process stays in dir, where the n.bin
    // on disk is found after DISABLE_RPK.
    zor::archive::reset();
    dir.write("n.bin", bytes({7, 0, 0, 0}));
    auto r = run("<ENABLE_RPK \"" + dir.file("data.rpk") +
                 "\"><CHDIR \"vars\"><LOAD_VAR n, \"n.bin\">"
                 "<DISABLE_RPK><LOAD_VAR k, \"n.bin\">");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 42);  // vars/n.bin in the archive
    EXPECT_EQ(int_var("k"), 7);   // n.bin on disk once archive mode is off
}

TEST_F(ArchiveLoad, AMissingEntryIsReportedAndTheVariableKept) {
    auto r = run("<ENABLE_ERROR_CATCHING><LD n, 3><LOAD_VAR n, \"nowhere.bin\"><LD k, 1>");
    // The archive form of the message begins with a newline and ends in "in archive", unlike the
    // one for a plain disk load.
    EXPECT_EQ(r.error, "\nError: Can't find nowhere.bin file in archive\n");
    EXPECT_EQ(int_var("n"), 3);
    EXPECT_EQ(int_var("k"), 1);
}

}  // namespace
