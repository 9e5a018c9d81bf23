// Streams over the three kinds of content (memory, a file of its own, a region inside
// a larger file): reads, bytes, lines, seeks and RWops behave the same on each.
#include <cstring>

#include "archive_test_support.h"

namespace zor::archive::testing {
namespace {

enum class Kind { Memory, File, Region };

// The result becomes part of each test's name, where GoogleTest accepts only letters, digits and
// underscores.
std::string kind_name(Kind k) {
    return k == Kind::Memory ? "Memory" : k == Kind::File ? "File" : "Region";
}

// Each TEST_P below runs once per kind, so an expectation passes only if memory, whole files and
// regions agree on it.
class StreamKinds : public ArchiveTest, public ::testing::WithParamInterface<Kind> {
   protected:
    // A stream whose content is `content`, of the kind under test.
    StreamPtr make(const std::string& content) {
        // The counter gives each call its own path, so a second make() in one test does not
        // overwrite the file behind the first stream.
        const std::string path = dir / ("content" + std::to_string(files++));
        switch (GetParam()) {
            case Kind::Memory: {
                auto s = std::make_unique<Stream>();
                s->buffer = std::make_shared<Bytes>(content.begin(), content.end());
                s->size = static_cast<int64_t>(content.size());
                return s;
            }
            case Kind::File:
                write_file(path, content);
                return stream_open_file(path);
            case Kind::Region: {
                // Bytes around the region that a read must never return.
                write_file(path, "BEFORE" + content + "AFTER");
                StreamPtr s = stream_open_file(path);
                // "BEFORE" is 6 bytes long, so the content starts at offset 6. For "0123456789"
                // the file holds 21 bytes and the stream covers bytes 6 to 15.
                s->offset = 6;
                s->size = static_cast<int64_t>(content.size());
                return s;
            }
        }
        return nullptr;
    }
    int files = 0;
};

TEST_P(StreamKinds, ReadCopiesWholeElementsAndStopsAtTheEnd) {
    StreamPtr s = make("0123456789");
    ASSERT_TRUE(s);
    char buf[16] = {};
    EXPECT_EQ(stream_read(buf, 3, 2, s.get()), 2u);
    EXPECT_EQ(std::string(buf, 6), "012345");
    // 4 bytes left: one whole element of 3, and the partial one is copied too.
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(stream_read(buf, 3, 5, s.get()), 1u);
    EXPECT_EQ(std::string(buf), "6789");
    // The position counts bytes, not whole elements: 6 from the first read and 4 from the second,
    // partial element included.
    EXPECT_EQ(stream_tell(s.get()), 10);
    EXPECT_EQ(stream_read(buf, 1, 1, s.get()), 0u);
    EXPECT_EQ(stream_read(nullptr, 1, 1, s.get()), 0u);
    EXPECT_EQ(stream_read(buf, 1, 1, nullptr), 0u);
}

TEST_P(StreamKinds, ReadByteIsSignExtended) {
    StreamPtr s = make("\x41\x80\xff");
    ASSERT_TRUE(s);
    EXPECT_EQ(stream_read_byte(s.get()), 0x41);
    EXPECT_EQ(stream_read_byte(s.get()), -128);
    EXPECT_EQ(stream_read_byte(s.get()), -1);  // byte 255 looks like the end
    // Only the position tells a real byte 255 from the end: it moved from 2 to 3 here, while the
    // next call returns the same -1 and stays at 3.
    EXPECT_EQ(stream_tell(s.get()), 3);
    EXPECT_EQ(stream_read_byte(s.get()), -1);
    EXPECT_EQ(stream_tell(s.get()), 3);
}

TEST_P(StreamKinds, ReadLineSplitsLinesAndTurnsCrLfIntoLf) {
    StreamPtr s = make("ab\r\n\ncr\rmid\nlong line here\nend");
    ASSERT_TRUE(s);
    struct Step {
        int n;
        bool returned;
        const char* text;
    };
    // The steps share one stream, so each continues where the last stopped. A limit of 6 yields 5
    // characters and the terminator, and the rest of that line comes next. A limit of 1 has room
    // for the terminator alone and consumes nothing. A last line without a newline is still
    // copied, but the call returns null.
    const Step steps[] = {
        {64, true, "ab\n"},        {64, true, "\n"}, {64, true, "cr\rmid\n"}, {6, true, "long "},
        {64, true, "line here\n"}, {1, true, ""},    {64, false, "end"},      {64, false, ""},
    };
    for (const Step& step : steps) {
        char buf[64];
        // The filler makes sure that the terminator found by the comparison was written by the
        // call and was not there before.
        memset(buf, '#', sizeof buf);
        char* r = stream_read_line(buf, step.n, s.get());
        EXPECT_EQ(r != nullptr, step.returned) << step.text;
        EXPECT_STREQ(buf, step.text);
    }
    char buf[4];
    EXPECT_EQ(stream_read_line(buf, 0, s.get()), nullptr);
    EXPECT_EQ(stream_read_line(nullptr, 4, s.get()), nullptr);
}

TEST_P(StreamKinds, SeekReportsPositionsOutsideTheContentAndReadsNothingThere) {
    StreamPtr s = make("abcdefgh");
    ASSERT_TRUE(s);
    struct Step {
        int64_t offset;
        int whence;
        int result;
        int64_t position;
    };
    // Whence 0, 1 and 2 count from the start, the current position and the end. A seek outside 0
    // to 8 returns -1 yet still moves the position: 1 past the end gives 9, and -20 from there
    // gives -11. Position 8 itself is a valid target with nothing to read.
    const Step steps[] = {
        {3, 0, 0, 3},    {2, 1, 0, 5},  {-1, 2, 0, 7},
        {0, 2, 0, 8},    {1, 2, -1, 9}, {-20, 1, -1, -11},
        {-9, 2, -1, -1}, {0, 0, 0, 0},  {INT64_MAX, 1, 0, INT64_MAX},
    };
    for (const Step& step : steps) {
        // This row only marks the overflow case; its result and position fields are not compared.
        // Starting from 8 makes the sum exceed the int64_t range.
        if (step.offset == INT64_MAX) {  // overflow is refused, not wrapped
            ASSERT_EQ(stream_seek(s.get(), 8, 0), 0);
            EXPECT_EQ(stream_seek(s.get(), INT64_MAX, 1), -1);
            EXPECT_LT(stream_tell(s.get()), 0);
            continue;
        }
        EXPECT_EQ(stream_seek(s.get(), step.offset, step.whence), step.result) << step.offset;
        EXPECT_EQ(stream_tell(s.get()), step.position) << step.offset;
        char buf[32];
        char* line = stream_read_line(buf, sizeof buf, s.get());
        if (step.position < 0 || step.position >= 8) {
            EXPECT_EQ(line, nullptr);
            EXPECT_STREQ(buf, "");
            EXPECT_EQ(stream_read(buf, 1, 4, s.get()), 0u);
            EXPECT_EQ(stream_read_byte(s.get()), -1);
        } else {
            // The content has no newline, so the returned pointer is null here too and only the
            // buffer is compared; position 3 gives "defgh".
            EXPECT_EQ(std::string(buf), std::string("abcdefgh").substr(step.position));
        }
        // Reading the line moved the stream to its end. Without going back, the second step would
        // start from 8 instead of 3 and report 10, not 5.
        stream_seek(s.get(), step.position, 0);  // the next step starts from here
    }
    EXPECT_EQ(stream_seek(nullptr, 0, 0), -1);
    EXPECT_EQ(stream_tell(nullptr), -1);
    EXPECT_EQ(stream_size(nullptr), 0);
}

TEST_P(StreamKinds, RWopsReadsItsRangeOnlyAndOutlivesTheStream) {
    StreamPtr s = make("0123456789");
    ASSERT_TRUE(s);
    RWopsPtr rw = stream_rwops(s.get(), 2, 6);  // "234567"
    ASSERT_TRUE(rw);
    EXPECT_EQ(rw->type, 0xDEADBEEF);
    // All reads below happen after the stream is gone, so the RWops must keep its own hold on the
    // content.
    s.reset();

    char buf[16] = {};
    EXPECT_EQ(SDL_RWseek(rw.get(), 0, RW_SEEK_END), 6);
    EXPECT_EQ(SDL_RWseek(rw.get(), 1, RW_SEEK_SET), 1);
    // 5 bytes left: the 3 elements of 2 asked for shrink to 2.
    EXPECT_EQ(SDL_RWread(rw.get(), buf, 2, 3), 2);
    EXPECT_EQ(std::string(buf), "3456");
    EXPECT_EQ(SDL_RWtell(rw.get()), 5);
    EXPECT_EQ(SDL_RWread(rw.get(), buf, 2, 1), 0);  // one byte left: no whole element
    // The read that returned 0 consumed nothing: the position is still 5, and 5 - 3 gives 2.
    EXPECT_EQ(SDL_RWseek(rw.get(), -3, RW_SEEK_CUR), 2);
    EXPECT_EQ(SDL_RWseek(rw.get(), 1, RW_SEEK_END), -1);
    // Had the refused seek left the position at 2, this read would return 4 bytes; 0 shows that
    // the position did leave the range.
    EXPECT_EQ(SDL_RWread(rw.get(), buf, 1, 4), 0) << "nothing past the range";
    EXPECT_EQ(SDL_RWseek(rw.get(), -1, RW_SEEK_SET), -1);
    EXPECT_EQ(SDL_RWread(rw.get(), buf, 1, 4), 0) << "nothing before the range";
    EXPECT_EQ(SDL_RWwrite(rw.get(), buf, 1, 3), 3);

    // A range asked for beyond the content is clipped to it.
    StreamPtr again = make("0123456789");
    // The content has 10 bytes, so a range starting at 7 keeps 3 of the 100 asked for.
    RWopsPtr whole = stream_rwops(again.get(), 7, 100);
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(SDL_RWread(whole.get(), buf, 1, 16), 3);
    EXPECT_EQ(std::string(buf), "789");
    // As a macro argument, release() would run twice and give null the second time. Releasing
    // first also keeps the smart pointer from closing the RWops again.
    SDL_RWops* raw = whole.release();  // SDL_RWclose names its argument twice
    EXPECT_EQ(SDL_RWclose(raw), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamKinds,
                         ::testing::Values(Kind::Memory, Kind::File, Kind::Region),
                         [](const auto& info) { return kind_name(info.param); });

TEST(StreamFile, NoStreamForMissingFilesOrDirectories) {
    EXPECT_FALSE(stream_open_file("/nonexistent/zor/file"));
    EXPECT_FALSE(stream_open_file(ZOR_SOURCE_DIR)) << "a directory has no content";
    EXPECT_FALSE(stream_open("/nonexistent/zor/file"));
    EXPECT_FALSE(stream_rwops(nullptr));
}

}  // namespace
}  // namespace zor::archive::testing
