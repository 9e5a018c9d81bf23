// Resolving script file names against a tree of mixed-case names: exact names first,
// "\" as a separator, case-insensitive components with the first match in byte order,
// names to be created, the retry of open_resolved, and the cached listings.
#include "platform/disk_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "common/harness.h"
#include "platform/files.h"

namespace zor::platform {
namespace {

using zor::test::TempDir;

// A tree as a game written elsewhere might ship it; the test runs inside it.
class DiskNames : public ::testing::Test {
   protected:
    void SetUp() override {
        forget_listings();
        for (const char* d : {"data", "data/Sub", "Gfx", "dup", "Levels"})
            ASSERT_EQ(mkdir(dir.file(d).c_str(), 0777), 0) << d;
        for (const char* f : {"data/ball.png", "data/Sub/Deep.TXT", "Gfx/Hero.PNG", "a.png",
                              "A.png", "dup/x.txt", "dup/X.txt", "dup/X.TXT", "plain.txt"})
            dir.write(f, f);
    }
    void TearDown() override { forget_listings(); }

    TempDir dir{true};
};

TEST_F(DiskNames, ExistingNamesResolve) {
    struct Case {
        std::string name;
        std::optional<std::string> resolved;  // nothing: used as written, or not found
    };
    const std::string abs = dir.path();
    std::string abs_back = abs;
    for (char& c : abs_back)
        if (c == '/') c = '\\';
    const Case cases[] = {
        // Names that exist as written are not touched, even where another case exists.
        {"data/ball.png", std::nullopt},
        {"a.png", std::nullopt},
        {"A.png", std::nullopt},
        {"Levels", std::nullopt},
        // "\" separates, and each missing component is matched ignoring case.
        {"Data\\Ball.PNG", "data/ball.png"},
        {"DATA/BALL.PNG", "data/ball.png"},
        {"data\\sub\\deep.txt", "data/Sub/Deep.TXT"},
        {"gfx\\hero.png", "Gfx/Hero.PNG"},
        {"Data//Ball.png", "data/ball.png"},
        {"data/../GFX/hero.png", "data/../Gfx/Hero.PNG"},
        {"LEVELS\\", "Levels/"},
        {"A.PNG\\", std::nullopt},
        {"a.png\\\\", std::nullopt},
        {abs + "/DATA/Ball.png", abs + "/data/ball.png"},
        {abs_back + "\\Gfx\\HERO.png", abs + "/Gfx/Hero.PNG"},
        // Several matches: the first in byte order.
        {"A.PNG", "A.png"},
        {"dup\\x.TXT", "dup/X.TXT"},
        {"DUP/x.tXt", "dup/X.TXT"},
        {"dup/x.txt", std::nullopt},
        // Not found anywhere.
        {"missing.png", std::nullopt},
        {"Data\\missing.png", std::nullopt},
        {"nodir\\ball.png", std::nullopt},
        {"plain.txt\\x", std::nullopt},
        {"", std::nullopt},
        {"\\\\", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_existing(c.name), c.resolved) << c.name;
}

TEST_F(DiskNames, NamesToCreateKeepTheScriptsSpellingWhenNew) {
    const std::pair<const char*, const char*> cases[] = {
        {"new.bin", "new.bin"},
        {"Data\\New.bin", "data/New.bin"},
        {"data\\SUB\\Out.Bin", "data/Sub/Out.Bin"},
        {"DATA\\Fresh\\", "data/Fresh/"},
        // An existing entry in another case is the one written over.
        {"PLAIN.TXT", "plain.txt"},
        {"data\\BALL.png", "data/ball.png"},
        {"A.png", "A.png"},
        {"dup\\x.TXT", "dup/X.TXT"},
        // A directory above that matches nothing: the creation is to fail, not to make
        // a file whose name holds a "\".
        {"nodir\\x.bin", "nodir/x.bin"},
        {"Data\\none\\x.bin", "Data/none/x.bin"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(resolve_new(name), expected) << name;
}

TEST_F(DiskNames, OpenResolvedTriesTheExactNameFirstAndRetriesOnlyWhenResolved) {
    struct Case {
        const char* name;
        bool opener_succeeds;  // on an existing file
        std::vector<std::string> tried;
        bool result;
    };
    const Case cases[] = {
        {"data/ball.png", true, {"data/ball.png"}, true},
        {"Data\\Ball.PNG", true, {"Data\\Ball.PNG", "data/ball.png"}, true},
        {"missing.png", true, {"missing.png"}, false},
        // The exact name exists but the opener refuses it: no other spelling is tried.
        {"a.png", false, {"a.png"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tried;
        bool result = open_resolved(c.name, [&](const std::string& p) {
            tried.push_back(p);
            return c.opener_succeeds && access(p.c_str(), F_OK) == 0;
        });
        EXPECT_EQ(tried, c.tried) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

// The mtime of a directory put back after a change, as when the change falls within
// the time stamp's granularity: only an explicit forget can tell the listing is old.
struct timespec mtime_of(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mtim;
}
void set_mtime(const std::string& path, struct timespec t) {
    struct timespec times[2] = {t, t};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(DiskNames, ListingsAreKeptUntilForgotten) {
    const std::string data = dir.file("data");
    EXPECT_FALSE(resolve_existing("DATA\\Late.txt"));  // reads and keeps data's listing
    struct timespec before = mtime_of(data);
    dir.write("data/late.txt", "x");
    set_mtime(data, before);
    EXPECT_FALSE(resolve_existing("DATA\\Late.txt")) << "the kept listing is used";
    forget_listings();
    EXPECT_EQ(resolve_existing("DATA\\Late.txt"), "data/late.txt");

    // A directory that changes its time stamp is read again without being told.
    dir.write("data/later.txt", "x");
    struct timespec moved = before;
    moved.tv_sec += 10;
    set_mtime(data, moved);
    EXPECT_EQ(resolve_existing("data\\LATER.txt"), "data/later.txt");
}

TEST_F(DiskNames, FileCommandsForgetTheListingsTheyChange) {
    const std::string data = dir.file("data");
    struct Step {
        const char* what;
        bool (*change)();
        const char* asked;
        std::optional<std::string> resolved_after;
    };
    const Step steps[] = {
        {"make_dir", [] { return make_dir("DATA\\Made"); }, "data\\MADE", "data/Made"},
        {"write_file_atomic", [] { return write_file_atomic("Data\\Saved.Bin", "x"); },
         "data\\saved.bin", "data/Saved.Bin"},
        {"delete_file", [] { return delete_file("DATA\\SAVED.BIN"); }, "data\\saved.bin",
         std::nullopt},
        {"delete_dir", [] { return delete_dir("data\\made"); }, "data\\MADE", std::nullopt},
    };
    for (const Step& s : steps) {
        resolve_existing("data\\nothing");  // the listing of data is kept
        struct timespec before = mtime_of(data);
        ASSERT_TRUE(s.change()) << s.what;
        set_mtime(data, before);
        EXPECT_EQ(resolve_existing(s.asked), s.resolved_after) << s.what;
    }
    EXPECT_EQ(dir.read("data/ball.png"), "data/ball.png");
}

TEST_F(DiskNames, ChangeDirResolvesAndMissingNamesStayMissing) {
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_TRUE(change_dir("DATA\\sub"));
    char now[4096];
    ASSERT_TRUE(getcwd(now, sizeof now));
    EXPECT_EQ(std::string(now), std::string(cwd) + "/data/Sub");
    EXPECT_TRUE(change_dir("..\\.."));
    EXPECT_FALSE(change_dir("Nowhere\\Sub"));
    ASSERT_TRUE(getcwd(now, sizeof now));
    EXPECT_EQ(std::string(now), cwd);
    EXPECT_TRUE(delete_file("Data\\Gone.png")) << "a missing file is not an error";
    EXPECT_TRUE(delete_dir("Nowhere\\Dir"));
    EXPECT_FALSE(make_dir("Nowhere\\Dir"));
    EXPECT_FALSE(write_file_atomic("Nowhere\\x.bin", "x"));
    EXPECT_NE(access("Nowhere\\x.bin", F_OK), 0) << "no file named with a \"\\\"";
    EXPECT_NE(access("Nowhere\\Dir", F_OK), 0);
}

}  // namespace
}  // namespace zor::platform
