// Tests that draw: a private X server (Xvfb) started once per test process, and the
// frame that RENDER presented last, read back for pixel checks and compared with
// reference PNGs. Mesa's software OpenGL is deterministic on one machine; comparisons
// still take an explicit tolerance of a level or two per channel.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zor::test {

// Starts Xvfb on first use (-displayfd picks a free display) and points SDL at it;
// the server ends with the process. Also turns frame capture on (ZOR_SCREENSHOT into
// a private folder), so every RENDER keeps the presented frame. False when no X
// server could be started.
bool use_test_display();

struct Rgb {
    int r = 0, g = 0, b = 0;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

// The last frame RENDER presented in the latest run (top-left origin).
int frame_width();
int frame_height();
Rgb frame_pixel(int x, int y);
// Every pixel of that frame, row by row from the top.
std::vector<Rgb> frame_copy();

// Every channel of a within tolerance of b.
::testing::AssertionResult colour_near(Rgb actual, Rgb expected, int tolerance);
// The pixel at (x, y) of the last frame, within tolerance of expected.
::testing::AssertionResult pixel_is(int x, int y, Rgb expected, int tolerance = 2);

// Compares the last frame with the PNG at path (RGB), channel by channel. On a
// mismatch the frame is written beside the build (name.actual.png) for a look; with
// ZOR_UPDATE_GOLDEN=1 the reference is rewritten instead.
::testing::AssertionResult frame_matches_png(const std::string& path, int tolerance = 2);

// A PNG read as RGB rows, top first; false when unreadable.
bool read_png_rgb(const std::string& path, int& w, int& h, std::vector<unsigned char>& rgb);

}  // namespace zor::test
