// LOAD_IMG with names written for a system whose file names ignore case and use "\":
// pictures read by the program's own PNG reader and by the image library (BMP) are both
// found, a name that exists exactly as written wins, and a missing one keeps its message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/harness.h"
#include "common/window.h"
#include "picture_fixtures.h"
#include "render/images.h"

namespace zor::test {
namespace {

// A 2x1 24-bit BMP: the image library's reader, not ours, decodes it.
std::string bmp_2x1() {
    std::string row("\x00\x00\xff\x00\xff\x00\x00\x00", 8);  // two pixels and padding
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string out = "BM" + le32(54 + 8) + le32(0) + le32(54);
    out += le32(40) + le32(2) + le32(1) + std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(8) +
           le32(2835) + le32(2835) + le32(0) + le32(0);
    return out + row;
}

TEST(ImageNames, LoadImgResolvesWindowsStyleNames) {
    if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir dir(true);
    ASSERT_EQ(mkdir(dir.file("Gfx").c_str(), 0777), 0);
    dir.write("Gfx/ball.png", fixtures::rgba_png(2, 2, fixtures::quadrants(2, 2)));
    dir.write("Gfx/Wall.BMP", bmp_2x1());
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"GFX\\Ball.PNG", "NO ERROR\n"},
        {"gfx/BALL.png", "NO ERROR\n"},
        {"gfx\\wall.bmp", "NO ERROR\n"},
        {"Gfx/ball.png", "NO ERROR\n"},
        {"Gfx\\Gone.png", "Error: Couldn't open Gfx\\Gone.png\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run_script(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><IMG pic>"
                                             "<ENABLE_ERROR_CATCHING><LOAD_IMG pic, \"") +
                                 c.name + "\"><EXIT>");
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(render::image_slot(0).state, std::string(c.error) == "NO ERROR\n") << c.name;
    }
}

}  // namespace
}  // namespace zor::test
