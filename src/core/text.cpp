// The text commands: conversions between numbers and texts, joining, cutting, inserting,
// overwriting, searching, counting and replacing, case conversion, single characters and
// character codes, and COMPARE_STRINGS. Texts are byte strings; positions count bytes.
#include <cmath>
#include <new>
#include <string>

#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"
#include "core/system.h"
#include "core/vars.h"

namespace zor::core {

namespace {

constexpr char kFirstMustBeString[] = "Error: First parameter must be a STRING variable.\n";
constexpr char kTheFirstMustBeString[] = "Error: The first parameter must be a STRING variable.\n";
constexpr char kParameterMustBeString[] = "Error: The parameter must be a STRING variable.\n";
constexpr char kOutsideString[] = "Error: The character position is outside the string\n";

Reader& rd() {
    return state().rd;
}

// The STRING variable a name denotes; any other kind reports message.
int string_index(std::string name, const char* message) {
    Found f = numeric_lookup(name);
    if (f.kind != kString) fatal("%s", message);
    system_state().text_target = f.index;
    return f.index;
}

// target: the parameter-text reader in raw mode, resolved into the parameter text.
int target(const char* message) {
    resolve_into_param_text(param_text(kModeRaw));
    return string_index(rd().ptext, message);
}

// The target of REPLACE_TEXT and SET_CHAR_CODE: the whole string resolution instead.
int target_whole(const char* message) {
    return string_index(resolve_string(param_text(kModeRaw)), message);
}

Slot& text_var(int index) {
    return var(kString, index);
}

// Commands that change a text in place need one (an empty one passes).
void require_text(int index) {
    const Slot& s = text_var(index);
    if (!s.has_text) fatal("Error: STRING variable %s is empty\n", s.name.c_str());
}

void check_size(int index, double size) {
    if (!(size <= static_cast<double>(kMaxTextLength)))
        fatal("Error: Can't alocate memory for variable %s\n", text_var(index).name.c_str());
}

void set_text(int index, std::string text) {
    check_size(index, static_cast<double>(text.size()));
    Slot& s = text_var(index);
    s.text = std::move(text);
    s.has_text = true;
}

// The target's text, empty when it holds none.
std::string old_text(int index) {
    const Slot& s = text_var(index);
    return s.has_text ? s.text : std::string();
}

// text: the raw parameter reader, then string resolution.
std::string text_param(bool allow_empty = false) {
    return resolve_string(raw_param(), allow_empty);
}

// short text: resolved into the parameter text (at most 255 characters), and that
// result resolved once more, within the same limit.
std::string short_text() {
    resolve_into_param_text(raw_param());
    std::string once = rd().ptext;
    resolve_into_param_text(once);
    return rd().ptext;
}

// result: the first parameter read in result mode.
ResultDesc result() {
    result_value_params(1, 1);
    return rd().results[1];
}

double value() {
    value_params(1);
    return rd().params[1];
}

// Where a number indexes a text: truncated toward zero (NaN counts as below 0).
long position_of(double v) {
    return std::isnan(v) ? -1 : trunc_to_long(v);
}

// True when v names a character of a text of length len.
bool inside(double v, size_t len) {
    return v >= 0 && v < static_cast<double>(len);
}

void cmd_text_to_value() {
    count_check(2);
    ResultDesc d = result();
    std::string text = text_param();
    if (d.kind == kInt)
        var(kInt, d.index).ival = to_int(text);
    else
        write_result(d, to_number(text));
}

void cmd_value_to_text() {
    count_check(2);
    int t = target(kFirstMustBeString);
    set_text(t, format_long(trunc_to_long(value())));
}

void cmd_valuef_to_text() {
    count_check(2);
    int t = target(kFirstMustBeString);
    set_text(t, format_float(value()));
}

void cmd_concat_value_to_text() {
    count_check(2);
    int t = target(kFirstMustBeString);
    set_text(t, old_text(t) + format_long(trunc_to_long(value())));
}

void cmd_concat_valuef_to_text() {
    count_check(2);
    int t = target(kFirstMustBeString);
    set_text(t, old_text(t) + format_float(value()));
}

void cmd_set_string_length() {
    count_check(2);
    int t = target(kFirstMustBeString);
    double n = value();
    if (!(n > 0)) {
        Slot& s = text_var(t);
        s.text.clear();
        s.has_text = false;
        return;
    }
    double m = std::ceil(n);  // a fraction counts as a whole character
    check_size(t, m);
    std::string text = old_text(t);
    text.resize(static_cast<size_t>(m), ' ');
    set_text(t, std::move(text));
}

// An operand of COMPARE_STRINGS. A parameter written with '$' is the whole text of the
// variable it names (also beyond 255 characters); any other is resolved into itself.
std::string compare_operand() {
    Reader& r = rd();
    int n = static_cast<int>(r.src.size());
    int p = r.pos;
    while (p < n && is_blank_cr(r.src[p])) ++p;
    if (p < n && r.src[p] == ',') {
        ++p;
        while (p < n && is_blank_cr(r.src[p])) ++p;
    }
    const int start = p;
    param_text(kModeRaw);
    if (start < n && r.src[start] == '$') {
        // The parameter as written: the reader keeps every character but blanks.
        std::string written;
        for (int i = start; i < r.pos; ++i)
            if (!is_blank_cr(r.src[i])) written.push_back(r.src[i]);
        return resolve_string(written);
    }
    std::string text = r.ptext;
    resolve_into_param_text(text);
    return r.ptext;
}

// Byte by byte as unsigned values; a prefix is the smaller text.
int compare_bytes(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x > y ? 1 : -1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() > b.size() ? 1 : -1;
}

// Sets the condition result like CP, but leaves the condition list and its pending flag
// alone: an IF condition added before it and not yet reduced still decides a '{' block.
void cmd_compare_strings() {
    count_check(2);
    std::string a = compare_operand();
    std::string b = compare_operand();
    state().flow.cond_result = compare_bytes(a, b);
}

void cmd_strcat() {
    count_check(2);
    const std::string first = param_text(kModeRaw);
    int t = string_index(resolve_string(first), kFirstMustBeString);
    std::string old = old_text(t);
    const std::string& appended_raw = raw_param();
    std::string appended;
    if (appended_raw == "$" + first) {
        // The target itself, as it was before the command.
        if (old.empty()) fatal("Error: String %s' is empty! \n", ("'" + first).c_str());
        appended = old;
    } else {
        resolve_into_param_text(appended_raw);
        appended = rd().ptext;
    }
    check_size(t, static_cast<double>(old.size()) + static_cast<double>(appended.size()));
    set_text(t, old + appended);
}

void cmd_get_string_length() {
    count_check(2);
    ResultDesc d = result();
    write_result(d, static_cast<double>(text_param(true).size()));
}

void cmd_get_text_sequence() {
    count_check(4);
    int t = target(kFirstMustBeString);
    std::string text = text_param();
    value_params(2);
    double first = rd().params[1], last = rd().params[2];
    if (!(first >= 0)) fatal("Error: The third parameter must be positive\n");
    if (!(last >= 0)) fatal("Error: The fourth parameter must be positive\n");
    if (last < first) fatal("Error: The third parameter must be smaller or equal to the fourth\n");
    if (!inside(first, text.size())) fatal("Error: The third parameter exceeds the text length\n");
    if (!inside(last, text.size())) fatal("Error: The fourth parameter exceeds the text length\n");
    size_t from = static_cast<size_t>(first), to = static_cast<size_t>(last);
    set_text(t, text.substr(from, to - from + 1));
}

// INSERT_TEXT and OVERWRITE_TEXT: target, position, text.
template <typename Build>
void insert_or_overwrite(Build build) {
    count_check(3);
    int t = target(kFirstMustBeString);
    long length = static_cast<long>(old_text(t).size());
    long p = position_of(value());
    if (p < 0) fatal("Error: The second parameter must be positive\n");
    if (p > length) {
        const char* name = text_var(t).name.c_str();
        fatal(
            "Error: The second parameter indicate a value that exceeds the length of the "
            "STRING variable '%s'.\n\nTIP: If you are trying to concatenate the text, make "
            "the value of the second parameter equal to the length of the STRING variable "
            "'%s'.\n",
            name, name);
    }
    std::string text = text_param();
    if (text.empty()) return;
    if (!text_var(t).has_text) {
        set_text(t, text);
        return;
    }
    const std::string& old = text_var(t).text;
    check_size(t, static_cast<double>(old.size()) + static_cast<double>(text.size()));
    set_text(t, build(old, static_cast<size_t>(p), text));
}

void cmd_insert_text() {
    insert_or_overwrite([](const std::string& old, size_t p, const std::string& text) {
        return old.substr(0, p) + text + old.substr(p);
    });
}

void cmd_overwrite_text() {
    insert_or_overwrite([](const std::string& old, size_t p, const std::string& text) {
        std::string out = old.substr(0, p) + text;
        if (p + text.size() < old.size()) out += old.substr(p + text.size());
        return out;
    });
}

template <typename Convert>
void change_case(Convert convert) {
    count_check(1);
    int t = target(kParameterMustBeString);
    require_text(t);
    for (char& c : text_var(t).text) c = convert(c);
}

void cmd_to_upper() {
    change_case([](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
}

void cmd_to_lower() {
    change_case([](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

// Occurrences of word in text, left to right, never overlapping.
size_t count_occurrences(const std::string& text, const std::string& word) {
    if (word.empty()) return 0;
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos;
         at = text.find(word, at + word.size()))
        ++count;
    return count;
}

void cmd_count_word() {
    count_check(3);
    ResultDesc d = result();
    std::string text = short_text();
    std::string word = short_text();
    write_result(d, static_cast<double>(count_occurrences(text, word)));
}

// Three or four parameters: the search starts at 0 without the fourth.
void cmd_find_text() {
    int count = count_parameters();
    if (count < 3)
        fatal("Error: Too few parameters for command '%s'. \nDefault=%d\n", rd().cmd.c_str(), 3);
    if (count > 4)
        fatal("Error: Too many parameters for command '%s'. \nDefault=%d\n", rd().cmd.c_str(), 4);
    ResultDesc d = result();
    std::string text = short_text();
    std::string word = short_text();
    double from = count == 4 ? value() : 0.0;
    if (!inside(from, text.size()))
        fatal("Error: The specified character to find from is outside the string\n");
    double found = -1;
    if (text.size() > word.size() && !word.empty()) {
        size_t at = text.find(word, static_cast<size_t>(from));
        if (at != std::string::npos) found = static_cast<double>(at);
    }
    write_result(d, found);
}

void cmd_replace_text() {
    count_check(3);
    int t = target_whole(kFirstMustBeString);
    require_text(t);
    std::string from = short_text();
    std::string to = short_text();
    if (from.empty()) return;  // nothing to look for: the text stays as it is
    const std::string& old = text_var(t).text;
    size_t hits = count_occurrences(old, from);
    check_size(t, static_cast<double>(old.size()) +
                      static_cast<double>(hits) *
                          (static_cast<double>(to.size()) - static_cast<double>(from.size())));
    std::string out;
    size_t done = 0;
    for (size_t at = old.find(from); at != std::string::npos; at = old.find(from, done)) {
        out.append(old, done, at - done);
        out += to;
        done = at + from.size();
    }
    out.append(old, done, std::string::npos);
    set_text(t, std::move(out));
}

void cmd_get_char() {
    count_check(3);
    int t = target(kTheFirstMustBeString);
    std::string text = text_param();
    double p = value();
    if (!inside(p, text.size())) fatal("%s", kOutsideString);
    set_text(t, std::string(1, text[static_cast<size_t>(p)]));
}

void cmd_set_char() {
    count_check(3);
    int t = target(kTheFirstMustBeString);
    require_text(t);
    std::string text = text_param();
    double p = value();
    std::string& own = text_var(t).text;
    if (!inside(p, own.size())) fatal("%s", kOutsideString);
    size_t at = static_cast<size_t>(p);
    // An empty text (or a NUL) ends the target's text at the position.
    if (text.empty() || text[0] == '\0')
        own.resize(at);
    else
        own[at] = text[0];
}

void cmd_get_char_code() {
    count_check(3);
    ResultDesc d = result();
    std::string text = text_param();
    if (text.empty())
        fatal("Error: You must provide at least one letter to get the char code from\n");
    double p = value();
    if (!inside(p, text.size())) fatal("%s", kOutsideString);
    write_result(d, static_cast<unsigned char>(text[static_cast<size_t>(p)]));
}

void cmd_set_char_code() {
    count_check(3);
    int t = target_whole(kTheFirstMustBeString);
    require_text(t);
    double p = value();
    if (!inside(p, text_var(t).text.size())) fatal("%s", kOutsideString);
    double code = value();
    if (!(code >= 0 && code <= 255)) fatal("Error: The character code must be between 0 and 255\n");
    std::string& own = text_var(t).text;
    size_t at = static_cast<size_t>(p);
    int byte = static_cast<int>(code);
    if (byte == 0)
        own.resize(at);  // code 0 ends the text here
    else
        own[at] = static_cast<char>(byte);
}

// A text the system cannot allocate ends the run with the defined message naming the
// variable being filled, instead of escaping the interpreter as an exception.
template <Handler Command>
void guarded() {
    system_state().text_target = -1;
    try {
        Command();
    } catch (const std::bad_alloc&) {
        int t = system_state().text_target;
        if (t < 0) fatal("Error: Can't alocate memory for text\n");
        fatal("Error: Can't alocate memory for variable %s\n", text_var(t).name.c_str());
    }
}

const CommandDef kDefs[] = {
    {"TEXT_TO_VALUE", guarded<cmd_text_to_value>},
    {"VALUE_TO_TEXT", guarded<cmd_value_to_text>},
    {"VALUEF_TO_TEXT", guarded<cmd_valuef_to_text>},
    {"CONCAT_VALUE_TO_TEXT", guarded<cmd_concat_value_to_text>},
    {"CONCAT_VALUEF_TO_TEXT", guarded<cmd_concat_valuef_to_text>},
    {"SET_STRING_LENGTH", guarded<cmd_set_string_length>},
    {"COMPARE_STRINGS", guarded<cmd_compare_strings>},
    {"STRCAT", guarded<cmd_strcat>},
    {"GET_STRING_LENGTH", guarded<cmd_get_string_length>},
    {"GET_TEXT_SEQUENCE", guarded<cmd_get_text_sequence>},
    {"INSERT_TEXT", guarded<cmd_insert_text>},
    {"OVERWRITE_TEXT", guarded<cmd_overwrite_text>},
    {"TO_UPPER", guarded<cmd_to_upper>},
    {"TO_LOWER", guarded<cmd_to_lower>},
    {"COUNT_WORD", guarded<cmd_count_word>},
    {"FIND_TEXT", guarded<cmd_find_text>},
    {"REPLACE_TEXT", guarded<cmd_replace_text>},
    {"GET_CHAR", guarded<cmd_get_char>},
    {"SET_CHAR", guarded<cmd_set_char>},
    {"GET_CHAR_CODE", guarded<cmd_get_char_code>},
    {"SET_CHAR_CODE", guarded<cmd_set_char_code>},
};

}  // namespace

const CommandTable kTextCommands = table_of(kDefs);

}  // namespace zor::core
