// The vocabulary of key names, in the order names are looked up, and the order in
// which GET_EVENT reports keys.
#include "input/keys.h"

#include <array>
#include <string_view>
#include <unordered_map>

namespace zor::input {

namespace {

// Holds the fixed list of key names and answers three questions about it: which entry a name has,
// which single name a key code has, and in what order pressed keys are searched. Two constant
// tables, the names and the runs of codes, are the only source. The first lookup builds a hash
// map, a name array and a flat code list from them, and later calls share these. The order of rows
// matters in both tables, for aliases in the first and for event priority in the second.
constexpr KeyName K(const char* name, int code) {
    return KeyName{name, false, {static_cast<int16_t>(code), -1, -1}};
}
// Makes a name that stands for two keys, such as left and right control. The filled second place
// is what later keeps a pair from becoming a canonical name.
constexpr KeyName K2(const char* name, int a, int b) {
    return KeyName{name, false, {static_cast<int16_t>(a), static_cast<int16_t>(b), -1}};
}
// Makes a mouse name from button numbers, not key codes. Places not given stay -1, so MOUSE_B1
// holds 1, -1, -1 and MOUSE_B$ holds 1, 2, 3.
constexpr KeyName M(const char* name, int a, int b = -1, int c = -1) {
    return KeyName{
        name, true, {static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c)}};
}

// Where two single-key names share a code, the upper row becomes the canonical one: KEY_RETURN and
// KEY_ENTER both have 13, and KEY_RETURN is reported. Swapping such rows changes what GET_EVENT
// gives to scripts.
constexpr KeyName kNames[] = {
    M("MOUSE_B1", 1),
    M("MOUSE_B2", 2),
    M("MOUSE_B3", 3),
    M("MOUSE_B$", 1, 2, 3),
    K("KEY_LEFT", 276),
    K("KEY_RIGHT", 275),
    K("KEY_UP", 273),
    K("KEY_DOWN", 274),
    K("KEY_ESCAPE", 27),
    K("KEY_ESC", 27),
    K("KEY_SPACE", 32),
    K("KEY_LCTRL", 306),
    K("KEY_LALT", 308),
    K("KEY_LSHIFT", 304),
    K("KEY_RCTRL", 305),
    K("KEY_RALT", 307),
    K("KEY_RSHIFT", 303),
    K2("KEY_CTRL", 306, 305),
    K2("KEY_ALT", 308, 307),
    K2("KEY_SHIFT", 304, 303),
    K("KEY_BACKSPACE", 8),
    K("KEY_TAB", 9),
    K("KEY_CLEAR", 12),
    K("KEY_RETURN", 13),
    K("KEY_ENTER", 13),
    K("KEY_PAUSE", 19),
    K("KEY_EXCLAIM", 33),
    K("KEY_QUOTEDBL", 34),
    K("KEY_HASH", 35),
    K("KEY_DOLLAR", 36),
    K("KEY_AMPERSAND", 38),
    K("KEY_QUOTE", 39),
    K("KEY_LEFTPAREN", 40),
    K("KEY_RIGHTPAREN", 41),
    K("KEY_ASTERISK", 42),
    K("KEY_PLUS", 43),
    K("KEY_COMMA", 44),
    K("KEY_MINUS", 45),
    K("KEY_PERIOD", 46),
    K("KEY_SLASH", 47),
    K("KEY_0", 48),
    K("KEY_1", 49),
    K("KEY_2", 50),
    K("KEY_3", 51),
    K("KEY_4", 52),
    K("KEY_5", 53),
    K("KEY_6", 54),
    K("KEY_7", 55),
    K("KEY_8", 56),
    K("KEY_9", 57),
    K("KEY_COLON", 58),
    K("KEY_SEMICOLON", 59),
    K("KEY_LESS", 60),
    K("KEY_EQUALS", 61),
    K("KEY_GREATER", 62),
    K("KEY_QUESTION", 63),
    K("KEY_AT", 64),
    K("KEY_LEFTBRACKET", 91),
    K("KEY_BACKSLASH", 92),
    K("KEY_RIGHTBRACKET", 93),
    K("KEY_CARET", 94),
    K("KEY_UNDERSCORE", 95),
    K("KEY_BACKQUOTE", 96),
    K("KEY_A", 97),
    K("KEY_B", 98),
    K("KEY_C", 99),
    K("KEY_D", 100),
    K("KEY_E", 101),
    K("KEY_F", 102),
    K("KEY_G", 103),
    K("KEY_H", 104),
    K("KEY_I", 105),
    K("KEY_J", 106),
    K("KEY_K", 107),
    K("KEY_L", 108),
    K("KEY_M", 109),
    K("KEY_N", 110),
    K("KEY_O", 111),
    K("KEY_P", 112),
    K("KEY_Q", 113),
    K("KEY_R", 114),
    K("KEY_S", 115),
    K("KEY_T", 116),
    K("KEY_U", 117),
    K("KEY_V", 118),
    K("KEY_W", 119),
    K("KEY_X", 120),
    K("KEY_Y", 121),
    K("KEY_Z", 122),
    K("KEY_DELETE", 127),
    K("KEY_KP0", 256),
    K("KEY_KP1", 257),
    K("KEY_KP2", 258),
    K("KEY_KP3", 259),
    K("KEY_KP4", 260),
    K("KEY_KP5", 261),
    K("KEY_KP6", 262),
    K("KEY_KP7", 263),
    K("KEY_KP8", 264),
    K("KEY_KP9", 265),
    K("KEY_KP_PERIOD", 266),
    K("KEY_KP_DIVIDE", 267),
    K("KEY_KP_MULTIPLY", 268),
    K("KEY_KP_MINUS", 269),
    K("KEY_KP_PLUS", 270),
    K("KEY_KP_ENTER", 271),
    K("KEY_KP_EQUALS", 272),
    K("KEY_INSERT", 277),
    K("KEY_HOME", 278),
    K("KEY_END", 279),
    K("KEY_PAGEUP", 280),
    K("KEY_PGUP", 280),
    K("KEY_PAGEDOWN", 281),
    K("KEY_PGDOWN", 281),
    K("KEY_F1", 282),
    K("KEY_F2", 283),
    K("KEY_F3", 284),
    K("KEY_F4", 285),
    K("KEY_F5", 286),
    K("KEY_F6", 287),
    K("KEY_F7", 288),
    K("KEY_F8", 289),
    K("KEY_F9", 290),
    K("KEY_F10", 291),
    K("KEY_F11", 292),
    K("KEY_F12", 293),
    K("KEY_F13", 294),
    K("KEY_F14", 295),
    K("KEY_F15", 296),
    K("KEY_NUMLOCK", 300),
    K("KEY_CAPSLOCK", 301),
    K("KEY_SCROLLOCK", 302),
    K("KEY_RMETA", 309),
    K("KEY_LMETA", 310),
    K("KEY_LSUPER", 311),
    K("KEY_RSUPER", 312),
    K("KEY_MODE", 313),
    K("KEY_COMPOSE", 314),
    K("KEY_HELP", 315),
    K("KEY_PRINT", 316),
    K("KEY_SYSREQ", 317),
    K("KEY_BREAK", 318),
    K("KEY_MENU", 319),
    K("KEY_POWER", 320),
    K("KEY_EURO", 321),
    K("KEY_UNDO", 322),
};
// key_names returns a bare pointer, so kKeyNameCount is the bound that goes with it; adding a row
// without raising the count stops the build here.
static_assert(sizeof kNames / sizeof kNames[0] == kKeyNameCount, "146 key names");

// Runs of key codes, in GET_EVENT's order.
constexpr int16_t kRuns[][2] = {
    {300, 302}, {276, 276}, {275, 275}, {273, 273}, {274, 274}, {27, 27},   {32, 32},
    {306, 306}, {308, 308}, {304, 304}, {305, 305}, {307, 307}, {303, 303}, {8, 9},
    {12, 13},   {19, 19},   {33, 36},   {38, 64},   {91, 96},   {97, 122},  {127, 127},
    {256, 272}, {277, 281}, {282, 296}, {309, 322},
};

// Adds up the run lengths at compile time, both ends included: {300, 302} gives 3 and {276, 276}
// gives 1, for 135 in all. The array below takes its size from this, so a changed run resizes it
// too.
constexpr int kEventKeyCount = [] {
    int n = 0;
    for (const auto& r : kRuns) n += r[1] - r[0] + 1;
    return n;
}();

struct Tables {
    // Keys and values point into kNames and its string literals, which live as long as the
    // program, so nothing is copied.
    std::unordered_map<std::string_view, const KeyName*> by_name;
    // Indexed by key code; a code without a single-key name stays null.
    std::array<const char*, kKeyCount> canonical{};
    std::array<int16_t, kEventKeyCount> event_order{};

    // Fills the map and the canonical names in one pass over kNames, then flattens the runs into
    // single codes.
    Tables() {
        by_name.reserve(kKeyNameCount * 2);
        for (const KeyName& k : kNames) {
            by_name.emplace(k.name, &k);
            // The first single-key name of a code is its own; aliases come later.
            if (!k.mouse && k.codes[1] < 0 && !canonical[static_cast<size_t>(k.codes[0])])
                canonical[static_cast<size_t>(k.codes[0])] = k.name;
        }
        size_t i = 0;
        // The runs are expanded in table order, so a code's place in the list is its priority:
        // later places win in GET_EVENT.
        for (const auto& r : kRuns)
            for (int c = r[0]; c <= r[1]; ++c) event_order[i++] = static_cast<int16_t>(c);
    }
};

// Built once from the constant tables above; never changes afterwards.
const Tables& tables() {
    // A local static is built on the first call, and the language makes that safe when several
    // threads arrive together.
    static const Tables t;
    return t;
}

// Only the address of this entry matters. Its places are all -1, so it names no key or button.
constexpr KeyName kUnknown{"", false, {-1, -1, -1}};

}  // namespace

// Compare with this pointer, not with the name text. The extern declaration in the header gives
// the constant external linkage.
const KeyName* const kUnknownKey = &kUnknown;

const KeyName* key_names() {
    return kNames;
}

// The match is exact, so the caller must upper-case first: "KEY_A" finds its entry, while "key_a"
// gives kUnknownKey.
const KeyName* find_key_name(const std::string& upper) {
    if (upper.empty()) return nullptr;
    const auto& m = tables().by_name;
    auto it = m.find(std::string_view(upper));
    return it == m.end() ? kUnknownKey : it->second;
}

// Code 13 gives KEY_RETURN, 306 gives KEY_LCTRL and not the pair KEY_CTRL, and 37, which no row
// has, gives nullptr. The range check keeps the index inside the array.
const char* canonical_key_name(int code) {
    if (code < 0 || code >= kKeyCount) return nullptr;
    return tables().canonical[static_cast<size_t>(code)];
}

// The list belongs to the shared tables and stays valid for the rest of the program.
const int16_t* event_key_order(int* count) {
    *count = kEventKeyCount;
    return tables().event_order.data();
}

}  // namespace zor::input
