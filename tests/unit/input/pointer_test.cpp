// The pointer image's drawing path at RENDER against a recording canvas: where and how
// large it is drawn, and how the pointer switches and the display's opening affect it.
#include <gtest/gtest.h>

#include <vector>

#include "common/harness.h"
#include "input/input.h"

namespace input = zor::input;

namespace {

struct Quad {
    unsigned texture;
    double x, y, w, h;
};

// What the canvas saw: 2D mode entries and quads; the frame-drawn flag it answers.
struct Recording {
    int entered = 0;
    bool drawn = true;
    std::vector<Quad> quads;
};
Recording rec;

const input::PointerCanvas kCanvas{
    [] { ++rec.entered; },
    [] { return rec.drawn; },
    [](unsigned t, double x, double y, double w, double h) {
        rec.quads.push_back({t, x, y, w, h});
    },
};

class Pointer : public ::testing::Test {
   protected:
    void SetUp() override { rec = Recording{}; }
    static void draw() { input::draw_pointer(kCanvas); }
};

const float kTint[4] = {1.0f, 0.5f, 0.25f, 0.75f};

TEST_F(Pointer, DrawnAtTheMouseLessTheOffset) {
    auto r = zor::test::run_script("<SET_MOUSE_POSITION 100, 50><SET_MOUSE_OFFSET 5, -6><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    draw();
    EXPECT_EQ(rec.entered, 0);  // no image yet
    input::set_pointer_image(7, 32, 16, kTint);
    draw();
    ASSERT_EQ(rec.quads.size(), 1u);
    EXPECT_EQ(rec.entered, 1);
    EXPECT_EQ(rec.quads[0].texture, 7u);
    EXPECT_EQ(rec.quads[0].x, 95);
    EXPECT_EQ(rec.quads[0].y, 56);
    EXPECT_EQ(rec.quads[0].w, 32);
    EXPECT_EQ(rec.quads[0].h, 16);
    EXPECT_EQ(input::input_state().pointer.colour[3], 0.75f);

    rec.drawn = false;  // a skipped frame: 2D mode and colour, no quad
    draw();
    EXPECT_EQ(rec.entered, 2);
    EXPECT_EQ(rec.quads.size(), 1u);

    rec.drawn = true;
    input::display_opened();
    draw();
    ASSERT_EQ(rec.quads.size(), 2u);
    EXPECT_EQ(rec.quads[1].x, 100);
    EXPECT_EQ(rec.quads[1].y, 50);
}

TEST_F(Pointer, SwitchesDecideWhetherTheImageIsDrawn) {
    input::reset();
    input::set_pointer_image(3, 8, 8, kTint);
    input::hide_pointer();  // DISABLE_MOUSE
    draw();
    EXPECT_TRUE(rec.quads.empty());
    input::show_pointer();  // ENABLE_MOUSE with an image: drawn again
    draw();
    EXPECT_EQ(rec.quads.size(), 1u);

    // A new run starts without an image.
    auto r = zor::test::run_script("<EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    draw();
    EXPECT_EQ(rec.quads.size(), 1u);
}

}  // namespace
