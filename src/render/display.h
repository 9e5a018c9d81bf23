// The window and the frame: display state, the three sizes (window, working
// resolution, global viewport), the 2D drawing mode and the frame-drawn flag.
// Other subsystems and the rest of render/ may use: display() to read the sizes,
// frame_drawn(), enter_2d() / leave_2d(), apply_global_viewport(), the screen-copy
// texture, require_display() and round_half_down(). Only this file's code writes
// the state.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/commands.h"

namespace zor::render {

constexpr int kScreenCopySize = 1024;
// Window and working sizes are kept within these bounds (see SET_DISPLAY).
constexpr int kMaxWindowSide = 8192;
constexpr int kMaxWorkingSide = 65535;

enum BlendMode { kBlendAlpha = 0, kBlendAdd = 1, kBlendMultiply = 2 };

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;  // y from the top of the window
    bool operator==(const Viewport& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Viewport& o) const { return !(*this == o); }
};

// The last frame RENDER presented, read back before the swap while frame capture is
// on (ZOR_SCREENSHOT). Rows top first, 4 bytes per pixel (RGBA).
struct CapturedFrame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

struct Display {
    int window_width = 0, window_height = 0;
    int colour_depth = 0;
    int working_width = 0, working_height = 0;
    bool working_set = false;
    double aspect = 1.0;
    Viewport viewport;
    bool viewport_set = false;
    bool border = false;
    float border_colour[3] = {0, 0, 0};
    float background_colour[3] = {1, 1, 1};
    int blend_mode = kBlendAlpha;
    bool pixel_snapping = true;
    bool mode_2d = false;
    bool saved_lighting = false, saved_texturing = false;
    GLuint screen_copy = 0;
    bool window_open = false;  // a GL context exists (SET_DISPLAY succeeded)
    // Frame capture: on while ZOR_SCREENSHOT names a file (taken at start-up).
    std::string screenshot_path;
    CapturedFrame last_frame;
    // The icon image handed to SDL (an SDL_Surface), kept until the next icon.
    void* icon = nullptr;
};

Display& display();

// The frame-drawn flag: drawing commands draw nothing while it is off.
bool frame_drawn();

// glBlendFunc with the factors of the current blend mode (SET_BLEND_MODE).
void apply_blend_mode();

// The rule of the display: without an open window, the fatal message naming the
// current command.
void require_display();

// Enters the 2D drawing mode (nothing when already in it); leaves it and runs the
// camera set-up.
void enter_2d();
void leave_2d();

// GL viewport := the global viewport (y measured from the top of the window).
void apply_global_viewport();

// The rounding rule of the display: to the nearest whole number, an exact half going
// down. NaN gives 0; values beyond the int range saturate.
int round_half_down(double v);

// The largest rectangle of aspect a : b centred in a window (SET_ASPECT_RATIO's
// arithmetic, after a and b have been substituted).
Viewport aspect_viewport(double a, double b, int window_width, int window_height);

// Display state to its start-up values (does not touch an open window).
void reset_display();
// At the end of the run: writes the captured frame when ZOR_SCREENSHOT is set, lets the
// window go.
void shutdown_display();

// PNG of the captured frame (rows top first, RGBA); false when it cannot be written.
bool write_png(const std::string& path, const CapturedFrame& frame);

extern const core::CommandTable kDisplayCommands;

}  // namespace zor::render
