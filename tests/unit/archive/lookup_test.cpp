// Finding names: the loader chosen from the archive name, ENABLE_RPK and DISABLE_RPK,
// lookups relative to the current archive directory, CHDIR's rules, the fall back to
// the disk, and archive resource loading for the LOAD_ commands.
#include <sys/stat.h>

#include <cstring>

#include "archive/resource_load.h"
#include "archive_test_support.h"

namespace zor::archive::testing {
namespace {

// Checks which bytes a name leads to, using a small RPK pack written to a scratch folder. The
// ArchiveLookup fixture enables that pack before each of its tests, and its content helper turns a
// lookup into a string, so a test sees which entry was reached and not just that one was. The open
// archives and the current archive directory live in the shared state(), which the base fixture
// resets around each test. Tests that change the process's working directory put it back
// themselves.
TEST(ArchiveDetection, TypeComesFromTheNameAnywhereInIt) {
    // A name with both extensions gives the RPK loader in either order, and "zip" or "rpk" without
    // a dot gives none. Only the name is examined, so none of these files exist.
    const std::pair<const char*, const Loader*> cases[] = {
        {"pack.rpk", &kRpkLoader},  {"GAME.RPK", &kRpkLoader},
        {"a.rpk.zip", &kRpkLoader}, {"x.zip.rpk", &kRpkLoader},
        {"data.zip", &kZipLoader},  {"PACK.PK3", &kZipLoader},
        {"maps.pk4", &kZipLoader},  {"old.zip.bak", &kZipLoader},
        {"pack.dat", nullptr},      {"zip", nullptr},
        {"rpk", nullptr},           {"", nullptr},
    };
    for (const auto& [name, loader] : cases) EXPECT_EQ(detect_loader(name), loader) << name;
}

// An archive with entries at the root, in dir/ and only in gfx/ui/.
class ArchiveLookup : public ArchiveTest {
   protected:
    void SetUp() override {
        // The base set-up resets the archive layer, so it has to run before the pack is enabled.
        ArchiveTest::SetUp();
        pack = dir / "pack.rpk";
        // The folder is spelled both dir and Dir, which lookups must treat as one. gfx holds a
        // folder but no file of its own, which the CHDIR steps depend on, and one entry is stored
        // with a backslash.
        write_file(pack, rpk_entry("a.png", "root a") + rpk_entry("dir/b.wav", "dir b") +
                             rpk_entry("Dir/Sub/c.txt", "sub c") +
                             rpk_entry("gfx/ui/d.png", "ui d") + rpk_entry("win\\e.txt", "win e"));
        enable_archive(pack);
    }
    // The content of name through stream_open, or "<none>".
    std::string content(const std::string& name) {
        StreamPtr s = stream_open(name);
        return s ? read_all(s.get()) : "<none>";
    }
    std::string pack;
};

TEST_F(ArchiveLookup, FailedEnableLeavesNoArchiveAndGivesTheLoadMessage) {
    // This file holds valid RPK data under a name that gives no loader, so it fails on its name
    // alone. The other two names have a loader but no file.
    write_file(dir / "pack.dat", rpk_entry("a.png", "x"));
    for (const std::string& name : {dir / "pack.dat", dir / "missing.rpk", dir / "missing.zip"}) {
        EXPECT_EQ(enable_error(name),
                  "Error: Can't load " + name + " archive file\nSuported formats are RPK and ZIP.");
        EXPECT_TRUE(state().archives.empty());
        // The pack enabled by SetUp is gone as well: a failed enable does not fall back to it.
        EXPECT_EQ(content("a.png"), "<none>");
    }
}

TEST_F(ArchiveLookup, NamesAreFoundRelativeToTheCurrentDirectory) {
    EXPECT_TRUE(archive_mode());
    EXPECT_EQ(content("A.PNG"), "root a");
    EXPECT_EQ(content("dir/B.WAV"), "dir b");
    EXPECT_EQ(content("dir\\b.wav"), "dir b") << "\"\\\" counts as \"/\"";
    EXPECT_EQ(content("DIR\\SUB\\C.TXT"), "sub c");
    EXPECT_EQ(content("win\\e.txt"), "win e");
    EXPECT_EQ(content("Win/E.txt"), "win e") << "stored with \"\\\", found with \"/\"";
    ASSERT_TRUE(change_archive_dir("dir"));
    EXPECT_EQ(content("b.wav"), "dir b");
    // The root is not searched once a directory is set; "~/" is what reaches it.
    EXPECT_EQ(content("a.png"), "<none>");
    EXPECT_EQ(content("~/a.png"), "root a");
    EXPECT_EQ(content("Sub/c.txt"), "sub c");
    ASSERT_TRUE(change_archive_dir("Sub"));
    // The directory keeps the spelling the caller typed, not the "Dir/Sub" stored in the pack.
    EXPECT_EQ(*state().current_dir, "dir/Sub");
    EXPECT_EQ(content("C.TXT"), "sub c");
}

TEST_F(ArchiveLookup, ChdirFollowsItsRules) {
    struct Step {
        const char* path;
        bool ok;
        const char* dir_after;  // nullptr: the root
    };
    // The steps share one state, so each starts where the one before left off and their order
    // matters. A refused step leaves the directory as it was. A plain ".." is refused even from
    // dir, while "../ui" from gfx/ui is accepted because it ends in a folder with a file. Accepted
    // paths keep the typed case, as in "DIR/sub".
    const Step steps[] = {
        {"dir", true, "dir"},        {"..", false, "dir"},       {"~/", true, nullptr},
        {"gfx", false, nullptr},     {"gfx/ui", true, "gfx/ui"}, {"..", false, "gfx/ui"},
        {"../ui", true, "gfx/ui"},   {"~/DIR", true, "DIR"},     {"sub", true, "DIR/sub"},
        {"../..", false, "DIR/sub"}, {"./", false, "DIR/sub"},   {"~/nowhere", false, nullptr},
        {"win", true, "win"},        {"~/", true, nullptr},      {"..", false, nullptr},
        // "\" counts as "/", in the path and in "~\".
        {"gfx\\UI", true, "gfx/UI"}, {"..\\ui", true, "gfx/ui"}, {"~\\", true, nullptr},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(change_archive_dir(step.path), step.ok) << step.path;
        if (step.dir_after) {
            // Has to be an ASSERT, as the next line dereferences the value.
            ASSERT_TRUE(state().current_dir) << step.path;
            EXPECT_EQ(*state().current_dir, step.dir_after) << step.path;
        } else {
            EXPECT_FALSE(state().current_dir) << step.path;
        }
    }
}

TEST_F(ArchiveLookup, MissingNamesComeFromDiskRelativeToTheWorkingDirectory) {
    write_file(dir / "disk.txt", "from disk");
    // If the archive directory were applied to disk names, the lookup below would look for
    // dir/disk.txt and fail.
    ASSERT_TRUE(change_archive_dir("dir"));
    char old_cwd[4096];
    ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The result is kept and checked only after the old working directory is back, so that later
    // tests in this process start from where they expect.
    const std::string found = content("disk.txt");  // the archive directory plays no part
    ASSERT_EQ(chdir(old_cwd), 0);
    EXPECT_EQ(found, "from disk");
    StreamPtr s = stream_open(dir / "disk.txt");
    ASSERT_TRUE(s);
    // A stream without a loader came from the disk, not from an archive.
    EXPECT_FALSE(s->loader);
}

TEST_F(ArchiveLookup, SecondEnableReplacesTheFirstAndDisableKeepsTheDirectory) {
    // The directory is set before the second enable to show that it carries over: "other.txt" is
    // then found as dir/other.txt.
    ASSERT_TRUE(change_archive_dir("dir"));
    const std::string second = dir / "second.rpk";
    write_file(second, rpk_entry("dir/other.txt", "other"));
    enable_archive(second);
    EXPECT_EQ(state().archives.size(), 1u);
    // b.wav is only in the first pack, so finding it would mean that the second had been added
    // instead of replacing it.
    EXPECT_EQ(content("b.wav"), "<none>");
    EXPECT_EQ(content("other.txt"), "other");

    disable_archive();
    EXPECT_FALSE(archive_mode());
    EXPECT_EQ(content("other.txt"), "<none>");
    // Disabling closes the archives but keeps the directory; the reset further down is what clears
    // it.
    ASSERT_TRUE(state().current_dir);
    enable_archive(pack);
    EXPECT_EQ(content("b.wav"), "dir b") << "the directory is used again";
    reset();
    EXPECT_FALSE(state().current_dir);
    EXPECT_FALSE(archive_mode());
}

// Kinds 1 to 4 hand over an RWops over the content; a missing name is a recoverable
// error with the kind's message, which ends the run while error catching is off.
TEST_F(ArchiveLookup, ResourceLoadingByKind) {
    struct Case {
        ResourceKind kind;
        const char* missing_message;
    };
    // The image message lacks the words "in archive" that the other three have. The name is filled
    // in for %s below.
    const Case cases[] = {
        {ResourceKind::Image, "\nError: Can't find %s file\n"},
        {ResourceKind::Sound, "\nError: Can't find %s file in archive\n"},
        {ResourceKind::Music, "\nError: Can't find %s file in archive\n"},
        {ResourceKind::Font, "\nError: Can't find %s file in archive\n"},
    };
    for (const Case& c : cases) {
        Resource r = load_resource("DIR/b.wav", c.kind);
        ASSERT_TRUE(r.rwops);
        char buf[32] = {};
        // The buffer is larger than the entry, so the read stops after the 5 bytes of "dir b", and
        // the zeroes behind them end the string for the next check.
        EXPECT_EQ(SDL_RWread(r.rwops.get(), buf, 1, sizeof buf), 5);
        EXPECT_STREQ(buf, "dir b");

        char expected[128];
        snprintf(expected, sizeof expected, c.missing_message, "nothing.png");
        // Catching is off here, so the error throws; its text has to be set by then.
        EXPECT_THROW(load_resource("nothing.png", c.kind), core::Quit);
        EXPECT_EQ(core::error_text(), expected);
        // With error catching on the command goes on, with no RWops.
        core::state().run.catching = true;
        EXPECT_FALSE(load_resource("nothing.png", c.kind).rwops);
        EXPECT_EQ(core::error_text(), expected);
        // Catching goes off again because the next kind expects its first missing name to throw.
        core::state().run.catching = false;
    }
    // These two kinds hand over a stream, and a missing name gives an empty one without throwing,
    // even with catching off.
    for (ResourceKind kind : {ResourceKind::Mesh, ResourceKind::Movie}) {
        Resource r = load_resource("gfx/ui/d.png", kind);
        ASSERT_TRUE(r.stream);
        EXPECT_EQ(read_all(r.stream.get()), "ui d");
        EXPECT_FALSE(load_resource("nothing.mesh", kind).stream);
    }
    disable_archive();
    EXPECT_FALSE(load_resource("a.png", ResourceKind::Image).rwops) << "archive mode is off";
}

// Names that the archive lacks come from the disk resolved as script names are: "\"
// as a separator and each folder and file matched ignoring case.
TEST_F(ArchiveLookup, ResourcesFromDiskTakeWindowsStyleNames) {
    ASSERT_EQ(mkdir((dir / "Sounds").c_str(), 0777), 0);
    write_file(dir / "Sounds/Boom.wav", "boom");
    char old_cwd[4096];
    ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Results are gathered first and compared once the working directory is back. A failed ASSERT
    // inside the loops would return and leave the process in the scratch folder.
    std::vector<std::string> got;
    for (ResourceKind kind : {ResourceKind::Image, ResourceKind::Sound, ResourceKind::Music,
                              ResourceKind::Font}) {
        Resource r = load_resource("SOUNDS\\boom.WAV", kind);
        char buf[8] = {};
        // A failed load adds an empty string, so got has one item per kind and the position of a
        // wrong one tells which kind failed.
        got.push_back(r.rwops ? std::string(buf, SDL_RWread(r.rwops.get(), buf, 1, 8)) : "");
    }
    for (ResourceKind kind : {ResourceKind::Mesh, ResourceKind::Movie}) {
        Resource r = load_resource("sounds/BOOM.wav", kind);
        got.push_back(r.stream ? read_all(r.stream.get()) : "");
    }
    std::vector<unsigned char> bytes;
    bool found = load_entry_bytes("Sounds\\BOOM.WAV", bytes);
    ASSERT_EQ(chdir(old_cwd), 0);
    // Six results: four kinds read through an RWops and two through a stream.
    EXPECT_EQ(got, std::vector<std::string>(6, "boom"));
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "boom");
}

TEST_F(ArchiveLookup, SavedVariableBytesComeFromTheArchive) {
    const std::string vars = dir / "vars.rpk";
    // FE FF FF FF is -2 as a little-endian 32-bit integer, the value expected in score below.
    const std::string int_bytes("\xfe\xff\xff\xff", 4);
    double d[2] = {1.5, -2.25};
    // The doubles are stored as their raw bytes in memory, 16 in all.
    const std::string matrix(reinterpret_cast<const char*>(d), sizeof d);
    // The literal is split after \xff because c and d are hex digits too and would be read as part
    // of the escape. The length of 5 is given explicitly.
    write_file(vars, rpk_entry("score.var", int_bytes) + rpk_entry("m.var", matrix) +
                         rpk_entry("text.var", std::string("ab\xff"
                                                           "cd",
                                                           5)));
    enable_archive(vars);

    std::vector<unsigned char> bytes;
    ASSERT_TRUE(load_entry_bytes("SCORE.VAR", bytes));
    int32_t score = 0;
    EXPECT_EQ(copy_saved_value(bytes, 0, &score, 4), 4u);
    EXPECT_EQ(score, -2);

    // A MATRIX of three elements from a two-element file keeps its third value.
    ASSERT_TRUE(load_entry_bytes("m.var", bytes));
    double m[3] = {0, 0, 9};
    // The offsets are 0, 8 and 16. The file ends at 16, so the third call has nothing to copy and
    // m[2] stays 9.
    for (size_t i = 0; i < 3; ++i) copy_saved_value(bytes, 8 * i, &m[i], 8);
    EXPECT_EQ(m[0], 1.5);
    EXPECT_EQ(m[1], -2.25);
    EXPECT_EQ(m[2], 9);

    ASSERT_TRUE(load_entry_bytes("text.var", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("ab\xff"
                                                                   "cd",
                                                                   5));

    // With an archive enabled, a missing entry is an error that ends the run; once archives are
    // disabled, the same call just returns false.
    EXPECT_THROW(load_entry_bytes("gone.var", bytes), core::Quit);
    EXPECT_EQ(core::error_text(), "\nError: Can't find gone.var file in archive\n");
    disable_archive();
    EXPECT_FALSE(load_entry_bytes("score.var", bytes));
}

}  // namespace
}  // namespace zor::archive::testing
