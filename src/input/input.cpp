// The event pump and the keyboard and mouse state it keeps: key flags, button flags
// with edge detection, the two mouse positions, the last typed key and its character.
#include "input/input.h"

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/errors.h"
#include "core/reader.h"

namespace zor::input {

namespace {

InputState g_input;
// Not run-time state: where events come from, SDL unless a test substitutes a fake.
const EventSource* g_source = nullptr;

int sdl_poll(SDL_Event* e) {
    return SDL_PollEvent(e);
}
uint8_t sdl_mouse_state(int* x, int* y) {
    return SDL_GetMouseState(x, y);
}

// The key code as the event holds it. An event source may deliver any number there,
// also one outside SDL's key enumeration, so it is read as the plain integer it is.
int key_code(const SDL_keysym& keysym) {
    std::underlying_type_t<SDLKey> raw;
    static_assert(sizeof raw == sizeof keysym.sym, "SDLKey is stored as its underlying type");
    std::memcpy(&raw, &keysym.sym, sizeof raw);
    return static_cast<int>(raw);
}

bool key_down(int code) {
    return g_input.keys[static_cast<size_t>(code)] != 0;
}

}  // namespace

const EventSource kSdlEvents{sdl_poll, sdl_mouse_state};

InputState& input_state() {
    return g_input;
}

void reset() {
    g_input = InputState{};
}

View current_view() {
    auto f = core::hooks().view_sizes;
    return f ? f() : View{};
}

int window_to_working(int window, int origin, int size, int work) {
    double v = (static_cast<double>(window) - origin) * work / size;
    // NaN (no display yet, or an empty viewport) counts as below the range.
    if (!(v >= 0)) return 0;
    if (v >= work) return work - 1;
    return static_cast<int>(v);
}

int working_to_window(int working, int origin, int size, int work) {
    double v = static_cast<double>(size) * working / work + origin;
    long l = core::trunc_to_long(v);
    if (l > INT_MAX) return INT_MAX;
    if (l < INT_MIN) return INT_MIN;
    return static_cast<int>(l);
}

void remap_mouse() {
    View v = current_view();
    g_input.mouse_x = window_to_working(g_input.window_x, v.left, v.width, v.work_w);
    g_input.mouse_y = window_to_working(g_input.window_y, v.top, v.height, v.work_h);
}

void move_pointer(int x, int y) {
    View v = current_view();
    g_input.mouse_x = x;
    g_input.mouse_y = y;
    g_input.window_x = working_to_window(x, v.left, v.width, v.work_w);
    g_input.window_y = working_to_window(y, v.top, v.height, v.work_h);
    // SDL takes 16-bit coordinates; larger ones wrap as they would there.
    SDL_WarpMouse(static_cast<Uint16>(g_input.window_x), static_cast<Uint16>(g_input.window_y));
}

void show_pointer() {
    if (g_input.pointer.image_set)
        g_input.pointer.visible = true;
    else
        SDL_ShowCursor(SDL_ENABLE);
}

void hide_pointer() {
    SDL_ShowCursor(SDL_DISABLE);
    g_input.pointer.visible = false;
}

void set_pointer_image(unsigned texture, int width, int height, const float tint[4]) {
    Pointer& p = g_input.pointer;
    p.texture = texture;
    p.width = width;
    p.height = height;
    for (size_t i = 0; i < 4; ++i) p.colour[i] = tint[i];
    p.image_set = true;
    p.visible = true;
}

void display_opened() {
    g_input.pointer.offset_x = 0;
    g_input.pointer.offset_y = 0;
}

void draw_pointer(const PointerCanvas& canvas) {
    const Pointer& p = g_input.pointer;
    if (!p.image_set || !p.visible) return;
    if (canvas.enter_2d) canvas.enter_2d();
    SDL_ShowCursor(SDL_DISABLE);
    glColor4f(p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
    if (!canvas.image_quad || (canvas.frame_drawn && !canvas.frame_drawn())) return;
    double x = static_cast<double>(g_input.mouse_x) - p.offset_x;
    double y = static_cast<double>(g_input.mouse_y) - p.offset_y;
    canvas.image_quad(p.texture, x, y, p.width, p.height);
}

bool is_untyped_key(int c) {
    return c == 13 || c == 127 || (c >= 273 && c <= 296) || (c >= 300 && c <= 308) || c == 316 ||
           c == 318;
}

int typed_character(int k) {
    if (key_down(SDLK_CAPSLOCK) && k >= 97 && k <= 192) return k - 32;
    if (k == 8 || k == 9 || k == 19 || k == 27 || k == 271) return -1;
    if (k >= 256 && k <= 265)
        k = k - 256 + '0';
    else if (k >= 266 && k <= 272) {
        static constexpr char kKeypad[] = "./*-+?=";  // 271 (Enter) returned above
        k = kKeypad[k - 266];
    }
    if (key_down(SDLK_RSHIFT) || key_down(SDLK_LSHIFT)) {
        if (k >= 97 && k <= 192) return k - 32;
        switch (k) {
            case 39:
                k = 34;
                break;
            case 44:
                k = 60;
                break;
            case 45:
                k = 95;
                break;
            case 46:
                k = 62;
                break;
            case 47:
                k = 63;
                break;
            case 48:
                k = 41;
                break;
            case 49:
                k = 33;
                break;
            case 50:
                k = 64;
                break;
            case 51:
                k = 35;
                break;
            case 52:
                k = 36;
                break;
            case 53:
                k = 37;
                break;
            case 54:
                k = 94;
                break;
            case 55:
                k = 38;
                break;
            case 56:
                k = 42;
                break;
            case 57:
                k = 40;
                break;
            case 59:
                k = 58;
                break;
            case 61:
                k = 43;
                break;
            case 91:
                k = 123;
                break;
            case 92:
                k = 124;
                break;
            case 93:
                k = 125;
                break;
            case 96:
                k = 126;
                break;
            default:
                break;
        }
    }
    return k & 0xff;
}

void pump(const EventSource& source) {
    InputState& s = g_input;
    const core::Hooks& h = core::hooks();
    SDL_Event e;
    while (source.poll(&e)) {
        s.last_typed = -1;
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            // Codes come from the event source as they are; only those SDL numbers
            // have a flag.
            int k = key_code(e.key.keysym);
            bool in_table = k >= 0 && k < kKeyCount;
            if (e.type == SDL_KEYDOWN) {
                if (in_table) s.keys[static_cast<size_t>(k)] = 1;
                if (!is_untyped_key(k)) s.last_typed = k;
            } else if (in_table) {
                s.keys[static_cast<size_t>(k)] = 0;
            }
        }
        // The buttons follow SDL's state while each event is handled; a flag is set
        // only on an up-to-down change, so a released button stays released.
        int wx = 0, wy = 0;
        uint8_t mask = source.mouse_state(&wx, &wy);
        for (size_t b = 0; b < 3; ++b) {
            uint8_t down = (mask >> b) & 1;
            if (down != s.seen[b]) {
                s.buttons[b] = down;
                s.seen[b] = down;
                s.window_x = wx;
                s.window_y = wy;
                remap_mouse();
            }
        }
        switch (e.type) {
            case SDL_MOUSEMOTION:
                s.window_x = e.motion.x;
                s.window_y = e.motion.y;
                remap_mouse();
                break;
            case SDL_QUIT:
                core::quit_sequence();
            case SDL_USEREVENT:
                if (h.network_event) h.network_event(e);
                break;
            default:
                break;
        }
    }
    if (h.network_pump_end) h.network_pump_end();
}

void pump() {
    pump(g_source ? *g_source : kSdlEvents);
}

void use_event_source(const EventSource* source) {
    g_source = source;
}

}  // namespace zor::input
