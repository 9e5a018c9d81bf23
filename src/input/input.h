// Keyboard and mouse as scripts see them: the state the event pump refreshes, the
// mapping of window pixels to working-resolution units, and what the other subsystems
// take from here (the pump, the typed character, the pointer switches and drawing data).
#pragma once

#include <SDL/SDL.h>

#include <array>
#include <cstdint>

#include "core/hooks.h"
#include "input/keys.h"

namespace zor::input {

// The mouse pointer's appearance.
struct Pointer {
    bool image_set = false;  // an image replaces the system pointer
    bool visible = false;    // the image is drawn
    unsigned texture = 0;
    int width = 0, height = 0;
    std::array<float, 4> colour{};
    int offset_x = 0, offset_y = 0;
};

struct InputState {
    // One flag per key code: pressed, as the script sees it.
    std::array<uint8_t, kKeyCount> keys{};
    // Buttons 1 (left), 2 (middle), 3 (right) as the script sees them, and as the pump
    // last saw them physically (for edge detection only).
    std::array<uint8_t, 3> buttons{};
    std::array<uint8_t, 3> seen{};
    int window_x = 0, window_y = 0;  // window pixels
    int mouse_x = 0, mouse_y = 0;    // working-resolution units
    int last_typed = -1;             // key code of the last character-producing press
    Pointer pointer;
};

InputState& input_state();
void reset();

// Where the pump takes its events and the mouse state from: SDL, or a test's fake.
struct EventSource {
    int (*poll)(SDL_Event* event);
    uint8_t (*mouse_state)(int* x, int* y);
};
extern const EventSource kSdlEvents;

// Empties the event queue into the key and mouse state; hands user events to the
// network; the window's close box runs the quit sequence.
void pump(const EventSource& source);
// The pump as the commands run it: from SDL, or from the source a test put in its place
// (nullptr restores SDL).
void pump();
void use_event_source(const EventSource* source);

// The working resolution and the global viewport the mouse is mapped with (all zero
// before a display exists).
using View = core::ViewSizes;
View current_view();

// A window coordinate in working units: scaled through the viewport, clamped to
// 0 .. work - 1. Degenerate sizes give 0.
int window_to_working(int window, int origin, int size, int work);
// The window coordinate of a working-unit one, truncated; saturates at the int range.
int working_to_window(int working, int origin, int size, int work);

// The mouse position recomputed from the window mouse position.
void remap_mouse();
// SET_MOUSE_POSITION: stores (x, y), computes the window position back and warps there.
void move_pointer(int x, int y);
// ENABLE_MOUSE and DISABLE_MOUSE.
void show_pointer();
void hide_pointer();

// SET_MOUSE_POINTER's image: texture, drawn size and tint; switches it on and visible.
void set_pointer_image(unsigned texture, int width, int height, const float tint[4]);
// The display has opened: the pointer offset starts again from (0, 0).
void display_opened();

// What drawing the pointer image takes from the renderer: the 2D drawing mode, the
// frame-drawn flag and the image quad (top-left corner, size, angle 0, no mirroring).
// Without an image quad nothing is drawn.
struct PointerCanvas {
    void (*enter_2d)();
    bool (*frame_drawn)();
    void (*image_quad)(unsigned texture, double x, double y, double width, double height);
};
// RENDER's first step: while an image is set and visible, the system pointer is hidden,
// the tint made the GL colour and, on drawn frames, the image drawn at the mouse
// position less the offset.
void draw_pointer(const PointerCanvas& canvas);

// Whether a flag of the name is set: any of its keys' or mouse buttons'.
inline bool name_pressed(const KeyName& k) {
    const InputState& s = input_state();
    for (int16_t c : k.codes) {
        if (c < 0) break;
        if (k.mouse ? s.buttons[static_cast<size_t>(c - 1)] : s.keys[static_cast<size_t>(c)])
            return true;
    }
    return false;
}

// Key codes that never become the last typed key.
bool is_untyped_key(int code);
// The character a key code types with the current shift and caps-lock flags, 0 to 255,
// or -1 for keys that type nothing.
int typed_character(int code);

}  // namespace zor::input
