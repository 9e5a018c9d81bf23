// Real FLI and FLC files from several makers (../shared/corpus/flic beside the source
// tree): every good file decodes record by record to its end, the damaged ones fail
// with their messages, and the first frames of several files match what ffmpeg
// decodes from them, pixel for pixel within the rounding of 6-bit palettes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/flic_decoder.h"

namespace zor::media::testing {
namespace {

const std::string kCorpus = std::string(ZOR_SOURCE_DIR) + "/../shared/corpus/flic/";
constexpr size_t kLimit = size_t{64} << 20;

bool corpus_present() {
    struct stat st;
    return stat(kCorpus.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

#define SKIP_WITHOUT_CORPUS()                                                                \
    if (!corpus_present())                                                               \
    GTEST_SKIP() << "no flic corpus at " << kCorpus                                      \
                 << " (a copy of shared/ beside the source tree holds it)"

struct Opened {
    archive::StreamPtr s;
    FlicHeader header;
    FlicDecoder d;
    std::string error;
};

bool open(Opened& o, const std::string& path) {
    o.s = archive::stream_open_file(path);
    if (!o.s) {
        o.error = "cannot open";
        return false;
    }
    return flic_read_header(o.s.get(), path, o.header, o.error) &&
           flic_decoder_open(o.d, o.header.width, o.header.height, kLimit);
}

TEST(FlicCorpus, EveryGoodFileDecodesToItsEnd) {
    SKIP_WITHOUT_CORPUS();
    const char* const good[] = {
        "animator-pro/ANN2.FLI",     "pillow/a.fli",
        "ffmpeg-samples/test2.fli",  "pillow/2422.flc",
        "ffmpeg-samples/num3.fli",   "ffmpeg-samples/jj00c2.fli",
        "ffmpeg-samples/v02s4.fli",  "animator-pro/SUN.CEL",
        "imhex-patterns/flc.hexpat.flc", "pillow/hopper.fli",
        "pillow/hopper_palette_chunk_second.fli", "animator-pro/LOGO.CEL",
        "animator-pro/APWCOL.CEL",   "animator-pro/CLIPTEXT.CEL",
        "animator-pro/EMPTY.CEL",    "animator-pro/RED.CEL",
        "animator-pro/RED2.CEL",     "animator-pro/UNNAMED.CEL",
        "animator-pro/L-BULLET.CEL", "animator-pro/V-BULLET.CEL",
        "animator-pro/M-BULLET.CEL", "animator-pro/S-BULLET.CEL",
        "animator-pro/TEST.CEL",
    };
    for (const char* name : good) {
        Opened o;
        const std::string path = kCorpus + name;
        ASSERT_TRUE(open(o, path)) << name << ": " << o.error;
        // Every record up to the end of the file, past the frame count too (the CELs
        // keep their picture after the prefix record that a play run shows).
        int records = 0;
        while (o.d.next_frame < archive::stream_size(o.s.get())) {
            std::string error;
            FlicStep r = flic_decode_frame(o.d, o.s.get(), path, error);
            EXPECT_NE(r, FlicStep::kFailed) << name << " record " << records << ": " << error;
            if (r == FlicStep::kFailed) break;
            ++records;
        }
        EXPECT_GE(records, o.header.frame_count) << name;
    }
}

TEST(FlicCorpus, DamagedFilesFailWithTheirMessages) {
    SKIP_WITHOUT_CORPUS();
    struct Case {
        const char* name;
        const char* open_error;   // with the path after it
        const char* first_step;   // the first step's error, when open succeeds
    };
    const Case cases[] = {
        {"animator-pro/not-flic/ZIN.CEL", "Not an FLI/FLC file ", nullptr},
        {"pillow/malformed/timeout-9139147ce93e20eb14088fe238e541443ffd64b3.fli",
         "Unsupported bit depth 255 in file ", nullptr},
        {"pillow/malformed/fli_oob_02r00.fli", "Unsupported bit depth 255 in file ", nullptr},
        {"pillow/malformed/fli_oob_03r04.fli", "Unsupported bit depth 241 in file ", nullptr},
        {"pillow/malformed/fli_overflow.fli", nullptr, "Read error from file "},
        {"pillow/malformed/crash-5762152299364352.fli", nullptr, "Read error from file "},
    };
    for (const Case& c : cases) {
        Opened o;
        const std::string path = kCorpus + c.name;
        bool opened = open(o, path);
        if (c.open_error) {
            EXPECT_FALSE(opened) << c.name;
            EXPECT_EQ(o.error, c.open_error + path);
            continue;
        }
        ASSERT_TRUE(opened) << c.name << ": " << o.error;
        std::string error;
        EXPECT_EQ(flic_decode_frame(o.d, o.s.get(), path, error), FlicStep::kFailed) << c.name;
        EXPECT_EQ(error, c.first_step + path);
        // The rest of the file is read as far as it goes, without a fault.
        for (int i = 0; i < o.header.frame_count + 2; ++i)
            flic_decode_frame(o.d, o.s.get(), path, error);
    }
}

// ffmpeg's first n frames of path as RGB, one frame per record that is not a prefix.
std::vector<unsigned char> ffmpeg_frames(const std::string& path, int n, size_t frame_bytes) {
    std::string cmd = "ffmpeg -v error -nostdin -i '" + path + "' -frames:v " +
                      std::to_string(n) + " -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    std::vector<unsigned char> out(frame_bytes * n);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    size_t got = fread(out.data(), 1, out.size(), p);
    pclose(p);
    out.resize(got);
    return out;
}

TEST(FlicCorpus, FramesMatchAnIndependentDecoder) {
    SKIP_WITHOUT_CORPUS();
    ASSERT_EQ(system("ffmpeg -version >/dev/null 2>&1"), 0)
        << "ffmpeg is missing: run scripts/install-deps";
    struct Case {
        const char* name;
        int frames;
        bool six_bit;  // COLOR_64 palettes: ffmpeg fills the low two bits, we leave them 0
    };
    const Case cases[] = {
        {"animator-pro/ANN2.FLI", 5, true},       {"ffmpeg-samples/test2.fli", 8, true},
        {"ffmpeg-samples/num3.fli", 6, false},    {"ffmpeg-samples/v02s4.fli", 4, false},
        {"pillow/2422.flc", 8, false},            {"animator-pro/SUN.CEL", 5, true},
        {"imhex-patterns/flc.hexpat.flc", 3, false},
    };
    int compared = 0, max_difference = 0;
    for (const Case& c : cases) {
        Opened o;
        const std::string path = kCorpus + c.name;
        ASSERT_TRUE(open(o, path)) << c.name << ": " << o.error;
        const size_t bytes = o.d.image.size();
        std::vector<unsigned char> theirs = ffmpeg_frames(path, c.frames, bytes);
        ASSERT_EQ(theirs.size(), bytes * c.frames) << c.name << ": ffmpeg gave too little";
        for (int k = 0; k < c.frames; ++k) {
            std::string error;
            FlicStep r;
            while ((r = flic_decode_frame(o.d, o.s.get(), path, error)) == FlicStep::kSkipped) {
            }
            ASSERT_EQ(r, FlicStep::kDecoded) << c.name << ": " << error;
            const unsigned char* f = theirs.data() + bytes * k;
            size_t mismatches = 0, first = 0;
            for (size_t i = 0; i < bytes; ++i) {
                int ours = o.d.image[i];
                int expected = c.six_bit ? (f[i] & 0xFC) : f[i];
                max_difference = std::max(max_difference, std::abs(ours - f[i]));
                if (ours != expected && mismatches++ == 0) first = i;
            }
            EXPECT_EQ(mismatches, 0u) << c.name << " frame " << k << ": first at pixel "
                                      << first / 3 << " channel " << first % 3;
            ++compared;
        }
    }
    printf("compared %d frames with ffmpeg, largest channel difference %d\n", compared,
           max_difference);
}

}  // namespace
}  // namespace zor::media::testing
