// The image loader's decoding over every picture format it knows: each accepted format
// decodes from a disk file and from an archive entry alike (TGA, which has no signature,
// by its name in both), and files that crashed or froze the picture library in fuzzing,
// or that it would read past, are stopped by our checks with the loader's message.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/harness.h"
#include "render/images.h"
#include "render/picture_fixtures.h"

namespace zor::render {
namespace {

using fixtures::Bytes;
using namespace std::string_literals;

struct SurfaceFree {
    void operator()(SDL_Surface* s) const {
        if (s) SDL_FreeSurface(s);
    }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The picture as an archive entry gives it: through a read stream over the bytes.
Surface from_entry(const std::string& name, const Bytes& bytes, std::string* message) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return Surface(decode_picture(name, rw, message));
}

std::vector<uint8_t> rgba_of(SDL_Surface* s) {
    Surface rgba(to_rgba(s));
    if (!rgba) return {};
    std::vector<uint8_t> out;
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        out.insert(out.end(), row, row + rgba->w * 4);
    }
    return out;
}

struct Good {
    const char* name;
    Bytes bytes;
    int w, h;
};

TEST(PictureFormats, EveryAcceptedFormatDecodesFromTheDiskAndFromAnArchiveEntry) {
    fixtures::GifSpec gif;
    gif.width = 3;
    gif.height = 5;
    gif.global_table = {1, 2, 3, 4, 5, 6};
    gif.indices.assign(15, 1);
    const Good files[] = {
        {"p.png", fixtures::rgba_png(8, 4, fixtures::quadrants(8, 4)), 8, 4},
        {"p.jpg", fixtures::quadrant_jpeg(16, 8), 16, 8},
        {"p.gif", fixtures::encode_gif(gif), 3, 5},
        {"p1.bmp", fixtures::bmp(13, 3, 1), 13, 3},
        {"p4.bmp", fixtures::bmp(5, 4, 4), 5, 4},
        {"p8.bmp", fixtures::bmp(4, 4, 8, true), 4, 4},
        {"p24.bmp", fixtures::bmp(3, 2, 24), 3, 2},
        {"p32.bmp", fixtures::bmp(4, 2, 32), 4, 2},
        {"p.ico", fixtures::icon(1, 4, 4, 32), 4, 4},
        {"p8.pcx", fixtures::pcx(6, 4, 1, 8), 6, 4},
        {"p24.pcx", fixtures::pcx(5, 3, 3, 8), 5, 3},
        {"p1.pcx", fixtures::pcx(17, 2, 1, 1), 17, 2},
        {"p1.pbm", "P1\n# a comment\n4 2\n1 0 1 0\n0 1 0 1\n", 4, 2},
        {"p2.pgm", "P2\n3 2\n255\n0 128 255\n1 2 3\n", 3, 2},
        {"p3.ppm", "P3\n2 1\n255\n255 0 0 0 0 255\n", 2, 1},
        {"p4.pbm", "P4\n9 2\n" + fixtures::pattern(4, 1), 9, 2},
        {"p5.pgm", "P5\n4 3\n255\n" + fixtures::pattern(12, 2), 4, 3},
        {"p6.ppm", "P6\n2 2\n255\n" + fixtures::pattern(12, 3), 2, 2},
        {"mapped.tga", fixtures::tga(4, 4, 1, 8, false), 4, 4},
        {"rle.TGA", fixtures::tga(4, 2, 2, 24, true), 4, 2},
        {"grey.tga", fixtures::tga(8, 2, 3, 8, true), 8, 2},
        {"rgb16.tga", fixtures::tga(3, 3, 2, 16, false), 3, 3},
        {"le.tif", fixtures::tiff(4, 3, 3, false), 4, 3},
        {"be.tiff", fixtures::tiff(5, 2, 1, true), 5, 2},
        {"p.xv", "P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n4 2 255\n" +
                     fixtures::pattern(8, 4),
         4, 2},
    };
    test::TempDir dir;
    for (const Good& f : files) {
        SCOPED_TRACE(f.name);
        dir.write(f.name, f.bytes);
        std::string message;
        Surface disk(decode_picture(dir.file(f.name), nullptr, &message));
        ASSERT_TRUE(disk) << message;
        EXPECT_EQ(disk->w, f.w);
        EXPECT_EQ(disk->h, f.h);
        Surface entry = from_entry(f.name, f.bytes, &message);
        ASSERT_TRUE(entry) << message;
        EXPECT_EQ(rgba_of(disk.get()), rgba_of(entry.get()));
    }
}

TEST(PictureFormats, HostileAndRefusedFilesGetTheLoadersMessage) {
    auto damaged = [](const char* format, const char* name) {
        return std::string("Error: Couldn't read ") + format + " image " + name +
               ": the file is damaged or unsupported\n";
    };
    Bytes pcx_backwards = fixtures::pcx(6, 4, 1, 8);
    pcx_backwards[4] = 0x27;  // left edge 39, right edge 5: a negative width
    Bytes xpm_unknown_pixel =
        "/* XPM */\nstatic char *p[] = {\n\"4 3 2 1\",\n\"  c None\",\n\". c #FF0000\",\n"
        "\" .+.\",\n\"....\",\n\".. .\"};\n";
    Bytes bmp_huge = fixtures::bmp(4, 4, 24);
    bmp_huge[19] = bmp_huge[23] = 0x40;  // 16384 x 16384 pixels declared
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        // Found by fuzzing: the library's PCX loader gave a picture of negative width when
        // the left edge lay right of the right one; its TGA loader asked for an allocation
        // of nearly 2^64 bytes on a colour map type of 51, and read on for ever when the
        // identifier ran past the end.
        {"back.pcx", pcx_backwards, damaged("PCX", "back.pcx")},
        {"map51.tga", "\0\x33\n1 01\xF9\x33\xB7\xB4 23\xB7\xB4 \0;"s, damaged("TGA", "map51.tga")},
        {"long_id.tga", "S4\n2 1*\n255*\n255  0 ", damaged("TGA", "long_id.tga")},
        {"huge.bmp", bmp_huge, "Error: Out of memory\n"},
        // Formats refused outright. The library's XPM loader crashed on a pixel of no
        // defined colour, and on other small damage to the text.
        {"unknown.xpm", xpm_unknown_pixel, damaged("XPM", "unknown.xpm")},
        {"p.xcf", "gimp xcf file\0"s + Bytes(16, '\0'), damaged("XCF", "p.xcf")},
        {"p.lbm", "FORM\0\0\0\x2A"s + "ILBMBMHD" + Bytes(24, '\1'), damaged("LBM", "p.lbm")},
        {"notes.txt", "just some text", "Error: Unsupported image format\n"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.bytes);
        std::string message;
        Surface entry = from_entry(c.name, c.bytes, &message);
        EXPECT_FALSE(entry);
        EXPECT_EQ(message, c.message);
        // From the disk the message names the file as it was given.
        std::string path = dir.file(c.name), want = c.message;
        if (size_t at = want.find(c.name); at != std::string::npos) want.replace(at, strlen(c.name), path);
        Surface disk(decode_picture(path, nullptr, &message));
        EXPECT_FALSE(disk);
        EXPECT_EQ(message, want);
    }
    std::string message;
    EXPECT_FALSE(Surface(decode_picture(dir.file("missing.bmp"), nullptr, &message)));
    EXPECT_EQ(message, "Error: Couldn't open " + dir.file("missing.bmp") + "\n");
}

}  // namespace
}  // namespace zor::render
