// The key-name vocabulary against SDL's own key codes, the mapping of window pixels to
// working units and back, and the character each key types.
#include "input/keys.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "input/input.h"

using namespace zor::input;

namespace {

// Walks the whole name table once, checking that names are unique and codes are in range, and
// collects the distinct key codes for the totals at the end.
TEST(KeyNames, CountsAndCodesAreInSdlsTable) {
    const KeyName* names = key_names();
    int mouse = 0;
    std::set<std::string> seen;
    std::set<int> codes;
    for (int i = 0; i < kKeyNameCount; ++i) {
        const KeyName& k = names[i];
        EXPECT_TRUE(seen.insert(k.name).second) << "twice: " << k.name;
        if (k.mouse) {
            ++mouse;
            // A negative code marks an unused slot. For mouse names the codes are button numbers,
            // not SDL key codes, so they are kept out of the set of key codes.
            for (int16_t c : k.codes) {
                if (c < 0) continue;
                EXPECT_TRUE(c >= 1 && c <= 3) << k.name;
            }
            continue;
        }
        // A key name must fill its first slot; only the later ones may be unused.
        ASSERT_GE(k.codes[0], 0) << k.name;
        for (int16_t c : k.codes) {
            if (c < 0) continue;
            EXPECT_LT(c, kKeyCount) << k.name;
            codes.insert(c);
        }
    }
    EXPECT_EQ(mouse, 4);
    // 142 names share 135 codes. The 7 extra are the aliases KEY_ESC, KEY_ENTER, KEY_PGUP and
    // KEY_PGDOWN and the pairs KEY_CTRL, KEY_ALT and KEY_SHIFT, whose codes also have names of
    // their own.
    EXPECT_EQ(kKeyNameCount - mouse, 142);
    EXPECT_EQ(codes.size(), 135u);
    // Ties the size of the key table to SDL's enumeration, so that each of SDL's own codes is a
    // valid index.
    EXPECT_EQ(kKeyCount, static_cast<int>(SDLK_LAST));
}

// Each row: a name, SDL's key code for it, and the canonical name GET_EVENT reports.
struct NameCase {
    const char* name;
    int code;
    const char* canonical;
};
// An alias shares its code with another name, and only one of the two is reported back: KEY_ESC
// comes back as KEY_ESCAPE. KEY_KP_ENTER is a key of its own, not an alias of KEY_RETURN.
const NameCase kNameCases[] = {
    {"KEY_LEFT", SDLK_LEFT, "KEY_LEFT"},
    {"KEY_ESCAPE", SDLK_ESCAPE, "KEY_ESCAPE"},
    {"KEY_ESC", SDLK_ESCAPE, "KEY_ESCAPE"},
    {"KEY_RETURN", SDLK_RETURN, "KEY_RETURN"},
    {"KEY_ENTER", SDLK_RETURN, "KEY_RETURN"},
    {"KEY_KP_ENTER", SDLK_KP_ENTER, "KEY_KP_ENTER"},
    {"KEY_PAGEUP", SDLK_PAGEUP, "KEY_PAGEUP"},
    {"KEY_PGUP", SDLK_PAGEUP, "KEY_PAGEUP"},
    {"KEY_PGDOWN", SDLK_PAGEDOWN, "KEY_PAGEDOWN"},
    {"KEY_LCTRL", SDLK_LCTRL, "KEY_LCTRL"},
    {"KEY_RSHIFT", SDLK_RSHIFT, "KEY_RSHIFT"},
    {"KEY_RALT", SDLK_RALT, "KEY_RALT"},
    {"KEY_QUOTEDBL", SDLK_QUOTEDBL, "KEY_QUOTEDBL"},
    {"KEY_AMPERSAND", SDLK_AMPERSAND, "KEY_AMPERSAND"},
    {"KEY_SLASH", SDLK_SLASH, "KEY_SLASH"},
    {"KEY_0", SDLK_0, "KEY_0"},
    {"KEY_AT", SDLK_AT, "KEY_AT"},
    {"KEY_BACKQUOTE", SDLK_BACKQUOTE, "KEY_BACKQUOTE"},
    {"KEY_A", SDLK_a, "KEY_A"},
    {"KEY_Z", SDLK_z, "KEY_Z"},
    {"KEY_DELETE", SDLK_DELETE, "KEY_DELETE"},
    {"KEY_KP9", SDLK_KP9, "KEY_KP9"},
    {"KEY_KP_EQUALS", SDLK_KP_EQUALS, "KEY_KP_EQUALS"},
    {"KEY_F15", SDLK_F15, "KEY_F15"},
    {"KEY_SCROLLOCK", SDLK_SCROLLOCK, "KEY_SCROLLOCK"},
    {"KEY_RMETA", SDLK_RMETA, "KEY_RMETA"},
    {"KEY_COMPOSE", SDLK_COMPOSE, "KEY_COMPOSE"},
    {"KEY_BREAK", SDLK_BREAK, "KEY_BREAK"},
    {"KEY_UNDO", SDLK_UNDO, "KEY_UNDO"},
};

TEST(KeyNames, NamesAliasesAndCanonicalNames) {
    for (const NameCase& c : kNameCases) {
        const KeyName* k = find_key_name(c.name);
        // Both failure results are excluded, null and kUnknownKey, before the codes are read.
        ASSERT_TRUE(k && k != kUnknownKey) << c.name;
        EXPECT_EQ(k->codes[0], c.code) << c.name;
        // A name for a single key leaves its second slot unused; only the pairs and MOUSE_B$ fill
        // it.
        EXPECT_EQ(k->codes[1], -1) << c.name;
        EXPECT_STREQ(canonical_key_name(c.code), c.canonical) << c.name;
    }
}

TEST(KeyNames, PairsAndMouseNames) {
    struct Pair {
        const char* name;
        int a, b;
    } pairs[] = {{"KEY_CTRL", SDLK_LCTRL, SDLK_RCTRL},
                 {"KEY_ALT", SDLK_LALT, SDLK_RALT},
                 {"KEY_SHIFT", SDLK_LSHIFT, SDLK_RSHIFT}};
    for (const Pair& p : pairs) {
        const KeyName* k = find_key_name(p.name);
        ASSERT_TRUE(k && k != kUnknownKey);
        // Compared as sets, so the table may list the left and the right key in either order.
        EXPECT_EQ(std::set<int>({k->codes[0], k->codes[1]}), std::set<int>({p.a, p.b}));
    }
    const KeyName* any = find_key_name("MOUSE_B$");
    ASSERT_TRUE(any && any->mouse);
    EXPECT_EQ(std::set<int>({any->codes[0], any->codes[1], any->codes[2]}),
              std::set<int>({1, 2, 3}));
}

TEST(KeyNames, LookupIsExact) {
    // The empty name gives null and not kUnknownKey. Scripts depend on the difference: an empty
    // name is accepted, an unknown one ends the run.
    EXPECT_EQ(find_key_name(""), nullptr);
    // Lookup neither folds case nor trims spaces. Scripts may still write "key_a", so the folding
    // has to happen before this call.
    for (const char* bad : {"KEY_ENTRE", "KEY_A ", "KEY_A X", "key_a", "KEY_", "MOUSE_B4",
                            "KEY_F16", "REMOTE_A", "KEY_LEFTX", " KEY_A"})
        EXPECT_EQ(find_key_name(bad), kUnknownKey) << bad;
    // Codes outside the table, negative ones included, give null instead of reading past its ends.
    for (int code : {-1, 323, 1000, 65535}) EXPECT_EQ(canonical_key_name(code), nullptr);
}

// The order in which GET_EVENT ranks held keys. The pump tests agree with its two ends:
// KEY_NUMLOCK, first here, loses to KEY_LEFT, and KEY_UNDO, last here, beats KEY_PAGEDOWN.
TEST(KeyNames, EveryEventCodeHasACanonicalName) {
    int n = 0;
    const int16_t* order = event_key_order(&n);
    EXPECT_EQ(n, 135);
    std::set<int> codes;
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(canonical_key_name(order[i]), nullptr) << order[i];
        codes.insert(order[i]);
    }
    // 135 distinct codes among 135 places means that no code is listed twice.
    EXPECT_EQ(codes.size(), 135u);
    EXPECT_EQ(order[0], SDLK_NUMLOCK);
    EXPECT_EQ(order[n - 1], SDLK_UNDO);
}

// Window pixels to working units.
struct MapCase {
    // The expected value is (window - origin) * work / size, truncated and then clamped to 0 ..
    // work - 1. For the first row 1279 * 640 / 1280 is 639.5, which gives 639.
    int window, origin, size, work, expected;
};
const MapCase kMapCases[] = {
    {1279, 0, 1280, 640, 639},  // the far edge of a window twice the working size
    {0, 0, 1280, 640, 0},
    {640, 0, 1280, 640, 320},
    {50, 100, 1080, 640, 0},  // left of the viewport
    {100, 100, 1080, 640, 0},
    {1179, 100, 1080, 640, 639},
    {5000, 100, 1080, 640, 639},  // right of the viewport and the window
    {-20, 0, 640, 640, 0},
    {3, 0, 4, 3, 2},       // 2.25 truncated
    {10, 0, 0, 640, 639},  // an empty viewport: +infinity clamps
    {0, 0, 0, 640, 0},     // 0/0
    {10, 0, 0, 0, 0},      // nothing set up yet
    {65535, 0, 1, 1 << 30, (1 << 30) - 1},
};

TEST(MouseMapping, WindowToWorking) {
    for (const MapCase& c : kMapCases)
        EXPECT_EQ(window_to_working(c.window, c.origin, c.size, c.work), c.expected)
            << c.window << " " << c.origin << " " << c.size << " " << c.work;
}

// The reverse mapping adds the origin and does not clamp to the window, so -10 stays -10.
// Truncation both ways means a round trip can lose a unit: 639 maps to 1178 here, and 1078 * 640 /
// 1080 is 638.8, which maps back to 638.
TEST(MouseMapping, WorkingToWindowAndExtremes) {
    EXPECT_EQ(working_to_window(320, 0, 1280, 640), 640);
    EXPECT_EQ(working_to_window(0, 100, 1080, 640), 100);
    EXPECT_EQ(working_to_window(639, 100, 1080, 640), 1178);  // 1078.3 + 100 truncated
    EXPECT_EQ(working_to_window(-10, 0, 640, 640), -10);
    const int big = std::numeric_limits<int>::max();
    // Results beyond the range of int stop at its limits. The negative case ends at the minimum,
    // which is one below -big.
    EXPECT_EQ(working_to_window(big, 0, 1 << 20, 1), big);
    EXPECT_EQ(working_to_window(-big, 0, 1 << 20, 1), std::numeric_limits<int>::min());
    EXPECT_EQ(working_to_window(5, 0, 640, 0), big);  // no working size: +infinity
    EXPECT_EQ(working_to_window(0, 0, 640, 0), 0);    // 0/0
}

// Typed characters: the key, the shift and caps-lock flags held, the character.
struct TypedCase {
    int code;
    bool shift, caps;
    // -1 means that the key types no character.
    int expected;
};
// The keypad is turned into its plain character first and shift is applied after that: keypad
// minus becomes '-', then '_'. Caps lock leaves '1' alone but lowers SDLK_WORLD_0 by 32, as it
// does a letter.
const TypedCase kTypedCases[] = {
    {'a', false, false, 'a'},
    {'a', true, false, 'A'},
    {'a', false, true, 'A'},
    {'a', true, true, 'A'},  // caps lock wins over shift: still upper case
    {'1', true, false, '!'},
    {'1', false, true, '1'},
    {SDLK_KP1, false, false, '1'},
    {SDLK_KP1, true, false, '!'},  // shift applies after the keypad's digit
    {SDLK_KP_PERIOD, false, false, '.'},
    {SDLK_KP_DIVIDE, false, false, '/'},
    {SDLK_KP_MULTIPLY, false, false, '*'},
    {SDLK_KP_MINUS, true, false, '_'},
    {SDLK_KP_PLUS, false, false, '+'},
    {SDLK_KP_EQUALS, true, false, '+'},
    {SDLK_KP_ENTER, false, false, -1},
    {SDLK_BACKSPACE, false, false, -1},
    {SDLK_TAB, true, false, -1},
    {SDLK_PAUSE, false, false, -1},
    {SDLK_ESCAPE, false, false, -1},
    {SDLK_QUOTE, true, false, '"'},
    {SDLK_SLASH, true, false, '?'},
    {SDLK_SEMICOLON, true, false, ':'},
    {SDLK_EQUALS, true, false, '+'},
    {SDLK_LEFTBRACKET, true, false, '{'},
    {SDLK_BACKQUOTE, true, false, '~'},
    {SDLK_SPACE, true, false, ' '},
    {SDLK_MENU, false, false, SDLK_MENU & 0xff},  // low byte of a code above 255
    {SDLK_WORLD_0, false, true, SDLK_WORLD_0 - 32},
    {1000, true, false, 1000 & 0xff},  // beyond SDL's table: still only a low byte
};

TEST(TypedCharacter, ShiftCapsLockAndKeypad) {
    for (const TypedCase& c : kTypedCases) {
        // Clears the flags of the previous row. The flags are then set directly, so no pump or
        // event is needed.
        reset();
        input_state().keys[SDLK_LSHIFT] = c.shift;
        input_state().keys[SDLK_CAPSLOCK] = c.caps;
        EXPECT_EQ(typed_character(c.code), c.expected)
            << c.code << " shift " << c.shift << " caps " << c.caps;
    }
    reset();
    // The right shift key has to count as much as the left one, which the table above uses
    // throughout.
    input_state().keys[SDLK_RSHIFT] = 1;
    EXPECT_EQ(typed_character('z'), 'Z');
}

// A different question from typed_character: Backspace, Tab and Escape give no character there,
// yet they are not untyped here, and the pump records them as the last typed key.
TEST(TypedCharacter, KeysThatNeverType) {
    for (int c : {13, 127, 273, 280, 281, 282, 296, 300, 301, 302, 303, 308, 316, 318})
        EXPECT_TRUE(is_untyped_key(c)) << c;
    // Several of these lie right beside codes of the first list, such as 272 before 273 and 297
    // after 296, so a range that is off by one shows up. Codes past SDL's table count as typed.
    for (int c : {8, 9, 27, 32, 97, 256, 271, 272, 297, 309, 317, 319, 322, 323, 1000})
        EXPECT_FALSE(is_untyped_key(c)) << c;
}

}  // namespace
