// Fuzzes the event pump with event streams as an outside source could deliver them:
// any key code (inside or outside SDL's table), presses, releases, pointer motion to any
// 16-bit position, button masks of any bits, user events and the close event, in any
// order; then the typed character, the key-name lookup and the mouse mappings with the
// numbers and text the input carries.
#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/errors.h"
#include "core/state.h"
#include "input/input.h"
#include "input/keys.h"

namespace {

const uint8_t* g_data;
size_t g_size, g_pos;
uint8_t g_mask;
int g_x, g_y;

uint16_t take16() {
    uint16_t v = 0;
    if (g_pos + 2 <= g_size) memcpy(&v, g_data + g_pos, 2);
    g_pos += 2;
    return v;
}

// Stores any number as the key code, also one outside SDL's key enumeration.
void set_sym(SDL_Event* e, uint16_t code) {
    std::underlying_type_t<SDLKey> raw = code;
    memcpy(&e->key.keysym.sym, &raw, sizeof raw);
}

// Seven bytes per event: kind, code or x (2), y (2), button mask, spare.
int poll(SDL_Event* e) {
    if (g_pos + 7 > g_size) return 0;
    uint8_t kind = g_data[g_pos++];
    uint16_t a = take16(), b = take16();
    g_mask = g_data[g_pos++];
    ++g_pos;
    memset(e, 0, sizeof *e);
    switch (kind % 6) {
        case 0:
            e->type = SDL_KEYDOWN;
            set_sym(e, a);
            break;
        case 1:
            e->type = SDL_KEYUP;
            set_sym(e, a);
            break;
        case 2:
            e->type = SDL_MOUSEMOTION;
            e->motion.x = a;
            e->motion.y = b;
            break;
        case 3:
            e->type = SDL_USEREVENT;
            break;
        case 4:
            e->type = kind == 4 ? SDL_QUIT : SDL_ACTIVEEVENT;
            break;
        default:
            e->type = static_cast<Uint8>(kind);
            break;
    }
    g_x = static_cast<int16_t>(a);
    g_y = static_cast<int16_t>(b);
    return 1;
}

uint8_t mouse_state(int* x, int* y) {
    *x = g_x;
    *y = g_y;
    return g_mask;
}

const zor::input::EventSource kSource{poll, mouse_state};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zor::input;
    reset();
    zor::core::state().run.quit_delay_ms = 0;  // the close event ends a run without waiting
    g_data = data;
    g_size = size;
    g_pos = 0;
    // The first bytes choose the view the mouse is mapped with.
    int work_w = static_cast<int16_t>(take16()), work_h = static_cast<int16_t>(take16());
    int left = static_cast<int16_t>(take16()), width = static_cast<int16_t>(take16());
    try {
        pump(kSource);
    } catch (const zor::core::Quit&) {
    }
    const InputState& s = input_state();
    volatile int sink = typed_character(s.last_typed);
    sink = window_to_working(s.window_x, left, width, work_w);
    sink = working_to_window(s.mouse_x, left, width, work_w);
    sink = window_to_working(s.window_y, left, width, work_h);
    // The remaining bytes as a key name.
    std::string name(reinterpret_cast<const char*>(data + std::min(g_pos, size)),
                     size - std::min(g_pos, size));
    const KeyName* k = find_key_name(name);
    if (k && k != kUnknownKey) sink = name_pressed(*k);
    sink = canonical_key_name(static_cast<int>(take16())) != nullptr;
    (void)sink;
    return 0;
}
