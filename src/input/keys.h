// The key names scripts use: their lookup order, the key codes and mouse buttons each
// one stands for, and the canonical name of every key code.
#pragma once

#include <cstdint>
#include <string>

namespace zor::input {

// SDL 1.2 numbers its keys below this; the key state table has one flag per code.
constexpr int kKeyCount = 323;

struct KeyName {
    const char* name;
    bool mouse;        // the codes are mouse buttons 1 to 3 instead of key codes
    int16_t codes[3];  // up to three; unused places hold -1
};

// Every name in lookup order: 4 mouse names, then 142 key names.
const KeyName* key_names();
constexpr int kKeyNameCount = 146;

// The entry of an upper-cased name, nullptr for the empty name (valid, naming
// nothing), or kUnknownKey for a name not in the list.
extern const KeyName* const kUnknownKey;
const KeyName* find_key_name(const std::string& upper);

// The canonical name of a key code (never an alias or a pair), or nullptr.
const char* canonical_key_name(int code);

// Key codes in the order GET_EVENT tests them (the last pressed one wins).
const int16_t* event_key_order(int* count);

}  // namespace zor::input
