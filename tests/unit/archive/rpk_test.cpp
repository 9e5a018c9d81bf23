// RPK archives: the directory reader on well-formed and damaged files, entries read
// from memory, the 25 MiB entries read in place, and readers on two threads.
#include <cstdio>
#include <thread>

#include "archive_test_support.h"

namespace zor::archive::testing {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct DirectoryCase {
    const char* what;
    std::string bytes;
    Entries expected;  // names and contents, in file order
};

const std::string kTwo = rpk_entry("a.png", "PNGDATA") + rpk_entry("dir/b.wav", "RIFF.wav");
const Entries kTwoEntries = {{"a.png", "PNGDATA"}, {"dir/b.wav", "RIFF.wav"}};

std::vector<DirectoryCase> directory_cases() {
    return {
        {"two entries", kTwo, kTwoEntries},
        {"CR before the line feed", "[[NEW_ENTRY:a.png:7]\r\nPNGDATA\n", {{"a.png", "PNGDATA"}}},
        {"bytes after the size", "[[NEW_ENTRY:a:3]junk\nabc\n", {{"a", "abc"}}},
        {"end inside a header", kTwo + "[[NEW_ENTRY:c.txt:1", kTwoEntries},
        {"end inside the marker", kTwo + "[[NEW_EN", kTwoEntries},
        {"content shorter than its size", kTwo + "[[NEW_ENTRY:c:100]\nshort\n", kTwoEntries},
        {"negative size", kTwo + "[[NEW_ENTRY:c:-5]\nabcde\n", kTwoEntries},
        {"size past any file", kTwo + "[[NEW_ENTRY:c:99999999999999]\nabc\n", kTwoEntries},
        {"no separator after the last content", "[[NEW_ENTRY:a:3]\nabc", {{"a", "abc"}}},
        {"leading blanks and sign", "[[NEW_ENTRY:a: +3]\nabc\n", {{"a", "abc"}}},
        {"digits end the size", "[[NEW_ENTRY:a:3xyz]\nabc\n", {{"a", "abc"}}},
        {"name starting with a colon", "[[NEW_ENTRY::x:2]\nhi\n", {{":x", "hi"}}},
        {"byte 255 ends the name",
         "[[NEW_ENTRY:ab\xff"
         "3]\nabc\n",
         {{"ab", "abc"}}},
        {"name cut at 256 bytes",
         "[[NEW_ENTRY:" + std::string(256, 'n') + "X5]\nhello\n",
         {{std::string(256, 'n'), "hello"}}},
        {"not an RPK", "PK\x03\x04 something else entirely", {}},
        {"empty file", "", {}},
    };
}

class RpkDirectory : public ArchiveTest, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(RpkDirectory, ReadsWholeEntriesAndStopsAtDamage) {
    const DirectoryCase& c = GetParam();
    const std::string path = dir / "pack.rpk";
    write_file(path, c.bytes);
    ASSERT_EQ(enable_error(path), "");
    ASSERT_TRUE(archive_mode());
    const Archive& archive = *state().archives.at(0);
    EXPECT_STREQ(archive.loader->name, "Tarsel RPK loader, v0.1");
    ASSERT_EQ(archive.entries.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(archive.entries[i].name, c.expected[i].first);
        StreamPtr s = stream_open("~/" + c.expected[i].first);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->buffer) << "small entries are loaded into memory";
        EXPECT_EQ(read_all(s.get()), c.expected[i].second);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RpkDirectory, ::testing::ValuesIn(directory_cases()),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& ch : n) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

constexpr size_t kBig = 26214400;  // the first size read in place

class RpkLarge : public ArchiveTest {
   protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        big = pattern(kBig, 7);
        path = dir / "big.rpk";
        write_file(path, rpk_entry("small1", "before") + rpk_entry("big.ogg", big) +
                             rpk_entry("small2", "after"));
    }
    std::string big;
    std::string path;
};

TEST_F(RpkLarge, LargeEntryIsReadInPlaceThroughItsOwnHandle) {
    enable_archive(path);
    const Archive& archive = *state().archives.at(0);
    StreamPtr s = stream_open("BIG.OGG");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->buffer);
    ASSERT_TRUE(s->file);
    EXPECT_NE(s->file, archive.file) << "a second handle on the archive file";
    EXPECT_EQ(stream_size(s.get()), static_cast<int64_t>(kBig));
    EXPECT_TRUE(read_all(s.get(), 1 << 20) == big);

    // Positioned reads and an RWops over a range of the entry.
    ASSERT_EQ(stream_seek(s.get(), -100, 2), 0);
    std::string tail(100, '\0');
    EXPECT_EQ(stream_read(&tail[0], 1, 200, s.get()), 100u);
    EXPECT_EQ(tail, big.substr(kBig - 100));
    RWopsPtr rw = stream_rwops(s.get(), 1000, 64);
    s.reset();  // the RWops keeps the file open
    std::string part(64, '\0');
    EXPECT_EQ(SDL_RWread(rw.get(), &part[0], 1, 64), 64);
    EXPECT_EQ(part, big.substr(1000, 64));

    // The entry after the large one is where its size says.
    StreamPtr after = stream_open("small2");
    ASSERT_TRUE(after);
    EXPECT_EQ(read_all(after.get()), "after");
}

// With the archive renamed after it was opened, a large entry cannot get a handle of
// its own and is read from the shared archive file. Two threads then read it at once,
// one through a stream and one through an RWops: a seek of one thread slipping between
// the other's seek and read would show as wrong bytes.
TEST_F(RpkLarge, TwoThreadsReadTheSharedFileWithoutMixingSeeks) {
    enable_archive(path);
    ASSERT_EQ(rename(path.c_str(), (path + ".moved").c_str()), 0);
    const Archive& archive = *state().archives.at(0);
    StreamPtr a = stream_open("big.ogg");
    StreamPtr b = stream_open("big.ogg");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->file, archive.file);
    ASSERT_EQ(b->file, archive.file);
    RWopsPtr rw = stream_rwops(b.get(), kBig / 2, kBig / 2);
    b.reset();

    constexpr size_t kStep = 509;  // small, odd steps: many seeks, none aligned
    size_t bad_a = 0, bad_b = 0;
    std::thread reader_a([&] {
        std::vector<char> buf(kStep);
        for (size_t at = 0; at < kBig / 2; at += kStep) {
            size_t got = stream_read(buf.data(), 1, kStep, a.get());
            if (got != kStep || memcmp(buf.data(), big.data() + at, kStep) != 0) ++bad_a;
        }
    });
    std::thread reader_b([&] {
        std::vector<char> buf(kStep);
        for (size_t at = kBig / 2; at + kStep <= kBig; at += kStep) {
            int got = SDL_RWread(rw.get(), buf.data(), 1, kStep);
            if (got != static_cast<int>(kStep) || memcmp(buf.data(), big.data() + at, kStep) != 0)
                ++bad_b;
        }
    });
    reader_a.join();
    reader_b.join();
    EXPECT_EQ(bad_a, 0u);
    EXPECT_EQ(bad_b, 0u);
}

// An RWops handed to a media library may still be read after DISABLE_RPK.
TEST_F(RpkLarge, RWopsOutlivesTheArchive) {
    enable_archive(path);
    ASSERT_EQ(rename(path.c_str(), (path + ".moved").c_str()), 0);
    StreamPtr s = stream_open("big.ogg");
    ASSERT_TRUE(s);
    RWopsPtr rw = stream_rwops(s.get(), kBig - 32, 32);
    s.reset();
    disable_archive();
    std::string tail(32, '\0');
    EXPECT_EQ(SDL_RWread(rw.get(), &tail[0], 1, 32), 32);
    EXPECT_EQ(tail, big.substr(kBig - 32));
}

}  // namespace
}  // namespace zor::archive::testing
