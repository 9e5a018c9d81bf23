// The tag reader and the parameter readers that every command handler uses, in this
// order: count check, readers in parameter order, the work, the result write.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "core/state.h"

namespace zor::core {

inline bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t'; }
inline bool is_blank_cr(char c) { return is_blank(c) || c == '\r'; }
inline bool is_operator(char c) {
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '[' || c == ']' ||
           c == '(' || c == ')';
}

// Number formatting and parsing shared by the whole system.
std::string format_float(double v);  // "%f"
std::string format_int(int v);       // "%d"
double to_number(const std::string& text);  // C atof
int to_int(const std::string& text);        // C atoi
// A value truncated toward zero as a long, saturating at the ends of the long range;
// NaN gives 0. Values of any size therefore convert without undefined behaviour.
long trunc_to_long(double v);
std::string format_long(long v);  // "%ld"
// A text that is a number: atof non-zero or a leading '0'.
bool looks_numeric(const std::string& text);

// Position of the closing quote of the quoted text starting at p, or the source length.
int skip_quote(int p);
// Position of the next `stop` from p, passing over '#' escapes and quoted texts, or the
// source length; counts the commas on the way when asked.
int scan_to(int p, char stop, int* commas = nullptr);

// Moves to the next tag (through the block gate at block characters) and reads its name.
void statement_advance();
// Finds the next tag and reads its command name; returns the negative number of
// closing characters passed, if any, else the name length.
int tag_reader();
// The position where the statement advance from position end stops when only
// characters it passes over lie between: a tag's '<', a '}', or a block character
// (which it hands to the block gate); -1 for the other cases (quotes, escapes, the end).
int straight_successor(int end);
// True when the current command name is name.
bool command_is(const char* name);

// While the reader's probing_counts is set, the first count check a handler makes
// throws the count it checks for (-1 when the handler counts the tag's parameters
// itself): the script check learns each command's parameter count from its handler.
struct CountProbe {
    int count;
};

// While the reader's probing_names is set, a handler that takes its last parameter as a
// text (string resolution after the tag's last parameter was read) is stopped before it
// does its work: the script check learns which parameters a handler looks up as
// variables by running it on made-up names.
struct NameProbeDone {};

// While the reader's probing_files is set, the archive resource loading through which
// every loader opens its file in archive mode throws the name it was asked for instead
// of opening anything: the script check learns which parameter a loader opens.
struct FileProbe {
    std::string name;
};

// While the reader's probing_keywords is set, each keyword parameter read is counted
// (Reader::keyword_reads) and a handler stops as soon as it has accepted the word: the
// match throws KeywordAccepted before any work, while a word it refuses gets its own
// message. The script check learns which parameters are keywords, and checks a word
// written in the script, by running the handler's own decision.
struct KeywordAccepted {};
// Called where a handler has accepted a keyword parameter's word (keyword_is does it
// on a match).
inline void keyword_accepted() {
    if (state().rd.probing_keywords) throw KeywordAccepted{};
}

// Verifies that the tag has exactly n parameters. Does not move the read position.
void count_check(int n);
// The number of parameters the tag holds (0 for "<NAME>").
int count_parameters();

// Reads one parameter as text (quotes removed, '#' escapes applied).
const std::string& raw_param();
// Reads one parameter into the parameter text under the current read mode.
const std::string& param_text();
const std::string& param_text(int mode);

// A value parameter as a handler uses it: the atof and the atoi of the text the
// parameter-text reader would give in value mode.
struct Num {
    double value;
    int integer;
};
Num number_param();
// Moves past one parameter, with the checks of the parameter-text reader.
void skip_param();
// The parameter text in raw mode, without copying it when no '$' needs resolving.
const std::string& raw_mode_param();
// A result parameter: the variable it names, described for the result write.
const ResultDesc& result_param();

// The value a number has after its trip through a "%f" text. Whole numbers below 2^53
// come back unchanged (the conversion is exact there); others take the text's way.
double round_to_text_slow(double v);
inline double round_to_text(double v) {
    if (std::fabs(v) < 9007199254740992.0 && v == static_cast<double>(static_cast<int64_t>(v)))
        return v;
    return round_to_text_slow(v);
}

// Whether two short texts are equal, compared in place.
inline bool same_text(const std::string& a, const std::string& b) {
    size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// Resolves "text", $name and $$name. allow_empty lets an empty STRING give "".
std::string resolve_string(const std::string& text, bool allow_empty = false);
// The same, into the parameter text (at most 255 characters).
void resolve_into_param_text(const std::string& text, bool allow_empty = false);
// Reads a keyword parameter: raw mode, resolved and upper-cased into the parameter text.
const std::string& keyword_param();
// Whether the keyword read last is this word (an accepted word, see KeywordAccepted).
bool keyword_is(const char* keyword);
// Reads a keyword parameter as keyword_param() does and returns what resolver makes of
// the upper-cased keyword. A keyword written in the text (not through '$') is read and
// resolved once per source position; later runs take the remembered result.
const void* keyword_resolved(const void* (*resolver)(const std::string& keyword));

// Reads n value parameters into params[1..n].
void value_params(int n);
// Reads count parameters; the first r are results, described in results[1..r].
void result_value_params(int count, int r);
// Stores a number into the result variable of parameter i.
void result_write(int i, double number);
// Stores a number into the variable a result description names.
void write_result(const ResultDesc& d, double number);

// Resolves a name (or m[i]) as a result variable.
ResultDesc resolve_result_variable(const std::string& text);

}  // namespace zor::core
