// Receiving: applying a text of variable messages from another participant to this
// program's variables of the same names and kinds.
#pragma once

#include <string_view>

namespace zor::net {

// The separators of a variable message: sender, kind, name and value are divided by
// kFieldEnd; the value ends with kRecordEnd.
constexpr char kFieldEnd = 30;
constexpr char kRecordEnd = 31;

// Applies the messages of text in order, skipping those whose sender is own_number.
// A message that cannot be applied (malformed, unknown name, wrong kind, bad element)
// raises a recoverable error and the rest of the text is abandoned.
void apply_messages(std::string_view text, int own_number);

}  // namespace zor::net
