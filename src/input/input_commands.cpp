// The script's commands on the keyboard and mouse: key and button conditions, the
// release commands, GET_EVENT, the mouse position and the pointer switches.
#include "input/input_commands.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "core/errors.h"
#include "core/flow.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/vars.h"
#include "input/input.h"
#include "input/keys.h"

namespace zor::input {

namespace {

// Turns the script's keyboard, mouse and pointer commands into reads and writes of one shared
// InputState. Each handler first checks its parameter count, then reads its parameters in script
// order, and then tests, clears or stores state. Conditions hand their result to core::add_test,
// while queries write into script variables. The key and button flags are only read or cleared
// here: CHECK_EVENTS calls pump, and the other handlers work with the state as they find it. The
// table at the end ties the handlers to their command names.
InputState& in() {
    return input_state();
}

// Reads the key-name parameter, upper-cased; nullptr for the empty name. A name not in
// the list is a fatal error.
const void* resolve_key_name(const std::string& upper) { return find_key_name(upper); }

const KeyName* key_name_param() {
    // The resolver passes its answer through a const void*, so the cast must name the type that
    // find_key_name returns. Three answers are possible: a table entry, nullptr for the empty
    // name, or kUnknownKey, which is told apart by its address.
    const KeyName* k = static_cast<const KeyName*>(core::keyword_resolved(resolve_key_name));
    if (k == kUnknownKey)
        core::fatal("\nError: %s is not a valid key\n", core::state().rd.ptext.c_str());
    // Reached for the empty name too, which counts as a valid parameter.
    core::keyword_accepted();
    return k;
}

void cmd_check_events() {
    core::count_check(0);
    pump();
}

void cmd_if_is_pressed() {
    core::count_check(1);
    const KeyName* k = key_name_param();
    core::add_test(k && name_pressed(*k));
}

void cmd_if_is_not_pressed() {
    core::count_check(1);
    const KeyName* k = key_name_param();
    // The empty name decides nothing, so the condition does not hold for it either.
    core::add_test(k && !name_pressed(*k));
}

// Scans only the key flags; mouse buttons have their own array and are not looked at.
bool any_key_pressed() {
    for (uint8_t f : in().keys)
        if (f) return true;
    return false;
}

void cmd_if_is_any_key_pressed() {
    core::count_check(0);
    core::add_test(any_key_pressed());
}

void cmd_if_is_not_any_key_pressed() {
    core::count_check(0);
    core::add_test(!any_key_pressed());
}

void cmd_release_key() {
    core::count_check(1);
    const KeyName* k = key_name_param();
    if (!k || k->mouse) return;  // valid names that the mouse's own commands release
    // A pair clears both of its keys: KEY_CTRL holds 306, 305 and -1, so two flags go to 0 and the
    // -1 filler is skipped, as it would index outside the array.
    for (int16_t c : k->codes)
        if (c >= 0) in().keys[static_cast<size_t>(c)] = 0;
}

void cmd_release_all_keys() {
    core::count_check(0);
    in().keys.fill(0);
}

// The remote buttons in GET_EVENT's order, with their masks.
struct RemoteButton {
    const char* name;
    int mask;
};
constexpr RemoteButton kRemoteButtons[] = {
    {"REMOTE_2", 1},       {"REMOTE_1", 2},      {"REMOTE_B", 4},       {"REMOTE_A", 8},
    {"REMOTE_MINUS", 16},  {"REMOTE_HOME", 128}, {"REMOTE_LEFT", 256},  {"REMOTE_RIGHT", 512},
    {"REMOTE_DOWN", 1024}, {"REMOTE_UP", 2048},  {"REMOTE_PLUS", 4096},
};
// Remote numbers run from 0 to 19, in step with kMaxRemotes in remote_protocol.h.
constexpr int kRemoteCount = 20;
// The position here is the index into the state's buttons array, so MOUSE_B1 is index 0.
constexpr const char* kButtonNames[] = {"MOUSE_B1", "MOUSE_B2", "MOUSE_B3"};

// The name GET_EVENT reports: of everything pressed, the one latest in its order
// (keys, then buttons, then remote buttons), so the search runs backwards.
const char* event_name() {
    // The hook may be unset, and then the remotes are left out of the search.
    if (auto query = core::hooks().remote_button) {
        // The remote number outranks the button: REMOTE_2 on remote 5 is reported before
        // REMOTE_PLUS on remote 4.
        for (int r = kRemoteCount - 1; r >= 0; --r)
            for (int b = static_cast<int>(std::size(kRemoteButtons)) - 1; b >= 0; --b)
                if (query(r, kRemoteButtons[b].mask)) return kRemoteButtons[b].name;
    }
    for (int b = 2; b >= 0; --b)
        if (in().buttons[static_cast<size_t>(b)]) return kButtonNames[b];
    int n = 0;
    const int16_t* order = event_key_order(&n);
    // With KEY_SPACE and KEY_A both down, KEY_A is reported, as its run comes later in the order.
    // Every code in that order has a single-key name, so the result is not null, which the assign
    // in cmd_get_event relies on.
    for (int i = n - 1; i >= 0; --i)
        if (in().keys[static_cast<size_t>(order[i])]) return canonical_key_name(order[i]);
    return "";
}

// With nothing pressed the variable receives the empty text. The flags are left set, so reading an
// event does not release its key.
void cmd_get_event() {
    core::count_check(1);
    core::resolve_into_param_text(core::param_text(core::kModeRaw));
    std::string name = core::first_word(core::state().rd.ptext);
    core::Found f = core::numeric_find(name);
    // The index is used as a string slot below, so any other kind has to stop here.
    if (f.kind != core::kString) core::fatal("Error: First parameter must be a STRING variable.\n");
    core::Slot& s = core::var(core::kString, f.index);
    s.text.assign(event_name());
    s.has_text = true;
}

void cmd_enable_mouse() {
    core::count_check(0);
    show_pointer();
}

void cmd_disable_mouse() {
    core::count_check(0);
    hide_pointer();
}

void cmd_get_mouse_position() {
    core::count_check(2);
    core::result_value_params(2, 2);
    core::result_write(1, in().mouse_x);
    core::result_write(2, in().mouse_y);
}

void cmd_get_mouse_x() {
    core::count_check(1);
    core::result_value_params(1, 1);
    core::result_write(1, in().mouse_x);
}

void cmd_get_mouse_y() {
    core::count_check(1);
    core::result_value_params(1, 1);
    core::result_write(1, in().mouse_y);
}

// Reads x, y, w, h and tells whether the mouse is inside that rectangle.
bool mouse_over_param() {
    // Each value is read in its own statement, which fixes the order x, y, w, h.
    long long x = core::number_param().integer;
    long long y = core::number_param().integer;
    long long w = core::number_param().integer;
    long long h = core::number_param().integer;
    long long mx = in().mouse_x, my = in().mouse_y;
    // The right and bottom edges are outside: x = 10 and w = 5 cover 10 to 14. A zero or negative
    // size holds no point.
    return x <= mx && mx < x + w && y <= my && my < y + h;
}

void cmd_if_is_mouse_over() {
    core::count_check(4);
    core::add_test(mouse_over_param());
}

void cmd_if_is_not_mouse_over() {
    core::count_check(4);
    core::add_test(!mouse_over_param());
}

template <int B>
void cmd_if_mouse_zone() {
    core::count_check(4);
    // Read before the buttons are looked at, so the four parameters are consumed even when no
    // button is down.
    bool over = mouse_over_param();
    const auto& b = in().buttons;
    // B is 1 to 3 for a single button, stored at index B - 1, or 0 for any of the three.
    bool pressed = B == 0 ? (b[0] || b[1] || b[2]) : b[B - 1] != 0;
    core::add_test(over && pressed);
}

template <int B>
void cmd_release_mouse() {
    core::count_check(0);
    if (B == 0)
        in().buttons.fill(0);
    else
        in().buttons[B - 1] = 0;
}

void cmd_restore_mouse_pointer() {
    core::count_check(0);
    in().pointer.image_set = false;
    SDL_ShowCursor(SDL_ENABLE);
}

void cmd_set_mouse_position() {
    core::count_check(2);
    int x = core::number_param().integer;
    int y = core::number_param().integer;
    move_pointer(x, y);
}

void cmd_set_mouse_offset() {
    core::count_check(2);
    int x = core::number_param().integer;
    int y = core::number_param().integer;
    // Both values are read before either is stored, so the offset changes as a whole.
    in().pointer.offset_x = x;
    in().pointer.offset_y = y;
}

// A new handler needs a row here to get a command name. The names ending in $ use instantiation 0,
// which covers all three buttons.
const core::CommandDef kDefs[] = {
    {"CHECK_EVENTS", cmd_check_events},
    {"IF_IS_PRESSED", cmd_if_is_pressed},
    {"IF_IS_NOT_PRESSED", cmd_if_is_not_pressed},
    {"IF_IS_ANY_KEY_PRESSED", cmd_if_is_any_key_pressed},
    {"IF_IS_NOT_ANY_KEY_PRESSED", cmd_if_is_not_any_key_pressed},
    {"RELEASE_KEY", cmd_release_key},
    {"RELEASE_ALL_KEYS", cmd_release_all_keys},
    {"GET_EVENT", cmd_get_event},
    {"ENABLE_MOUSE", cmd_enable_mouse},
    {"DISABLE_MOUSE", cmd_disable_mouse},
    {"GET_MOUSE_POSITION", cmd_get_mouse_position},
    {"GET_MOUSE_X", cmd_get_mouse_x},
    {"GET_MOUSE_Y", cmd_get_mouse_y},
    {"IF_IS_MOUSE_OVER", cmd_if_is_mouse_over},
    {"IF_IS_NOT_MOUSE_OVER", cmd_if_is_not_mouse_over},
    {"IF_MOUSE_ZONE_B1", cmd_if_mouse_zone<1>},
    {"IF_MOUSE_ZONE_B2", cmd_if_mouse_zone<2>},
    {"IF_MOUSE_ZONE_B3", cmd_if_mouse_zone<3>},
    {"IF_MOUSE_ZONE_B$", cmd_if_mouse_zone<0>},
    {"RELEASE_MOUSE_B1", cmd_release_mouse<1>},
    {"RELEASE_MOUSE_B2", cmd_release_mouse<2>},
    {"RELEASE_MOUSE_B3", cmd_release_mouse<3>},
    {"RELEASE_MOUSE_B$", cmd_release_mouse<0>},
    {"RESTORE_MOUSE_POINTER", cmd_restore_mouse_pointer},
    {"SET_MOUSE_POSITION", cmd_set_mouse_position},
    {"SET_MOUSE_OFFSET", cmd_set_mouse_offset},
};

}  // namespace

const core::CommandTable kInputCommands = core::table_of(kDefs);

}  // namespace zor::input
