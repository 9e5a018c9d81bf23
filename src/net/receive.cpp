// Receiving. Each message is read field by field; the name is looked up among the
// variables (a MATRIX element's index expression evaluated here, on the receiving
// side), and the value is assigned unless the message is this program's own echo.
// Everything in the text comes from a peer: nothing in it may end the run except as a
// recoverable error does, so failures of the lookup are refused, not obeyed.
#include "net/receive.h"

#include <cmath>
#include <new>
#include <string>

#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"
#include "core/vars.h"

namespace zor::net {

namespace {

using core::Found;
using core::ResultDesc;

// A client number as "%d" writes it: an optional "-" and digits, within an int.
bool client_number(std::string_view t, int& number) {
    size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
    if (t.size() == i || t.size() - i > 10) return false;
    long long v = 0;
    for (size_t k = i; k < t.size(); ++k) {
        if (t[k] < '0' || t[k] > '9') return false;
        v = v * 10 + (t[k] - '0');
    }
    if (i) v = -v;
    if (v < -2147483648LL || v > 2147483647LL) return false;
    number = static_cast<int>(v);
    return true;
}

// Cuts the next field, ending at `end`, off the front of rest.
bool next_field(std::string_view& rest, char end, std::string_view& field) {
    size_t at = rest.find(end);
    if (at == std::string_view::npos) return false;
    field = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    return true;
}

void malformed() {
    core::recoverable("Receive error: Malformed variable message\n");
}

void unknown(const std::string& name) {
    core::recoverable("Receive error: Variable %s is not defined\n", name.c_str());
}

void mismatch() {
    core::recoverable(
        "Receive error: Incompatibility of types between the sent variable and the received "
        "variable\n");
}

// The local target of a message, or false after the error was raised.
bool find_target(int kind, const std::string& name, ResultDesc& target) {
    if (kind != core::kMatrix) {
        Found f = core::numeric_find(core::first_word(name));
        if (f.kind == core::kNoKind) {
            unknown(name);
            return false;
        }
        if (f.kind != kind) {
            mismatch();
            return false;
        }
        target = ResultDesc{f.kind, f.index, nullptr};
        return true;
    }
    size_t open = name.find('[');
    Found f = core::numeric_find(core::first_word(name.substr(0, open)));
    if (f.kind == core::kNoKind) {
        unknown(name);
        return false;
    }
    if (f.kind != core::kMatrix || open == std::string::npos) {
        mismatch();
        return false;
    }
    try {
        core::RefuseErrors refuse;
        target = core::resolve_result_variable(name);
    } catch (const core::Refused&) {
        core::recoverable("Receive error: Invalid MATRIX element %s\n", name.c_str());
        return false;
    }
    if (target.kind != core::kMatrix || !target.element) {
        mismatch();
        return false;
    }
    return true;
}

// Assigns one value; false after an error was raised.
bool assign(int kind, const ResultDesc& target, std::string_view value) {
    if (kind == core::kString) {
        core::Slot& s = core::var(core::kString, target.index);
        try {
            s.text.assign(value.data(), value.size());
        } catch (const std::bad_alloc&) {
            core::recoverable("Error: Can't alocate memory for variable %s\n", s.name.c_str());
            return false;
        }
        s.has_text = true;
        return true;
    }
    double number = core::to_number(std::string(value));
    if (kind == core::kInt) {
        double t = std::trunc(number);
        if (!(t >= -2147483648.0 && t <= 2147483647.0)) {
            core::recoverable("Receive error: Value out of range for INT variable %s\n",
                              core::var(core::kInt, target.index).name.c_str());
            return false;
        }
        core::var(core::kInt, target.index).ival = static_cast<int>(t);
    } else if (kind == core::kFloat) {
        core::var(core::kFloat, target.index).fval = number;
    } else {
        *target.element = number;
    }
    return true;
}

}  // namespace

void apply_messages(std::string_view text, int own_number) {
    std::string_view rest = text;
    while (!rest.empty()) {
        std::string_view sender_text, kind_text, name_text, value;
        int sender = 0;
        if (!next_field(rest, kFieldEnd, sender_text) || !client_number(sender_text, sender) ||
            !next_field(rest, kFieldEnd, kind_text) || kind_text.size() != 1 ||
            kind_text[0] < '1' || kind_text[0] > '4' || !next_field(rest, kFieldEnd, name_text)) {
            malformed();
            return;
        }
        int kind = kind_text[0] - '0';
        ResultDesc target;
        if (!find_target(kind, std::string(name_text), target)) return;
        if (!next_field(rest, kRecordEnd, value)) {
            malformed();
            return;
        }
        if (sender == own_number) continue;  // a participant never applies its own echo
        if (!assign(kind, target, value)) return;
    }
}

}  // namespace zor::net
