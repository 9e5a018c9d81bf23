// The tag reader and the parameter readers. The readers never look back and never
// read past the source length; each stops at the end and reports its own message.
#include "core/reader.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/errors.h"
#include "core/expr.h"
#include "core/flow.h"
#include "core/vars.h"

namespace zor::core {

namespace {

Reader& rd() { return state().rd; }
int src_len() { return static_cast<int>(state().rd.src.size()); }
// Past the end this gives '\0' instead of reading outside the source, so callers can compare the
// result with a wanted character without a length check of their own. Only the upper end is
// guarded, so p must not be negative.
char at(int p) { return p < src_len() ? state().rd.src[p] : '\0'; }

void skip_blanks() {
    Reader& r = rd();
    while (r.pos < src_len() && is_blank(r.src[r.pos])) ++r.pos;
}

void skip_blanks_cr() {
    Reader& r = rd();
    while (r.pos < src_len() && is_blank_cr(r.src[r.pos])) ++r.pos;
}

// After a quoted text between tags, only ',' or '>' may follow (after blanks).
// Leaves the read position on that character.
void pass_quote_between_tags() {
    Reader& r = rd();
    // skip_quote gives the source length when the quote never closes, so the position can end up
    // one past the length. The check below therefore uses >= and leaves the end of the source to
    // the caller.
    r.pos = skip_quote(r.pos) + 1;
    skip_blanks();
    if (r.pos >= src_len()) return;
    char c = r.src[r.pos];
    if (c != ',' && c != '>') fatal("Error: Found text after the closed quote.\n");
}

// The characters the statement advance or the tag reader has to look at; everything
// else between tags is passed over.
struct SpecialChars {
    bool is[256] = {};
    // The table is indexed by unsigned value because a plain char may be negative for bytes above
    // 127. A character that the tag reader or the statement advance must react to has to be listed
    // here, or next_special will jump over it.
    constexpr SpecialChars() {
        for (char c : {'<', '{', '[', '(', '!', '}', ']', ')', '%', '#', '"'})
            is[static_cast<unsigned char>(c)] = true;
    }
};
constexpr SpecialChars kSpecial;

// A p at or beyond the end comes back unchanged. Callers that step over a '#' pair can overshoot
// the length by one, so they must test the result with >=, not ==.
int next_special(int p) {
    const std::string& s = rd().src;
    int n = src_len();
    while (p < n && !kSpecial.is[static_cast<unsigned char>(s[static_cast<size_t>(p)])]) ++p;
    return p;
}

[[noreturn]] void exit_missing() { fatal("\nError: 'EXIT' command missing..\n"); }

}  // namespace

// "%f" and atof sit on the hot path of every numeric parameter. to_chars and
// from_chars give the same texts and values as printf and strtod, much faster; the
// forms they do not cover (hex, a leading '+', blanks, overflow) go to the C library.
std::string format_float(double v) {
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that makes 317 characters, so 400 hold any finite value.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (res.ec == std::errc()) return std::string(buf, res.ptr);
    char big[512];
    int n = snprintf(big, sizeof big, "%f", v);
    if (n < static_cast<int>(sizeof big)) return big;
    // The extra character is room for the terminating zero that snprintf writes; the resize below
    // drops it again so that the string's size is the text's length.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    snprintf(&text[0], text.size(), "%f", v);
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string format_int(int v) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

double to_number(const std::string& text) {
    const char* s = text.c_str();
    // A text that starts with a letter (other than those of "inf" and "nan") or '_'
    // converts to 0, as atof says; names take this path on every read.
    char first = static_cast<char>(*s | 0x20);
    // Setting bit 0x20 in first folds upper case to lower, so one range test covers both cases.
    // '_' lies outside that range and is tested on its own.
    if (*s == '_' || (first >= 'a' && first <= 'z')) {
        bool special = (first == 'i' && strncasecmp(s, "inf", 3) == 0) ||
                       (first == 'n' && strncasecmp(s, "nan", 3) == 0);
        if (!special) return 0.0;
    }
    const char* end = s + text.size();
    const char* digits = s + (*s == '-');
    // Only a digit or a point, after an optional '-', goes to from_chars. "0x10" is kept out
    // because from_chars would stop after the 0 and give 0, where atof reads hexadecimal and gives
    // 16.
    bool plain = digits < end && ((*digits >= '0' && *digits <= '9') || *digits == '.') &&
                 !(digits[0] == '0' && digits + 1 < end && (digits[1] == 'x' || digits[1] == 'X'));
    if (plain) {
        double v = 0;
        auto res = std::from_chars(s, end, v, std::chars_format::general);
        // As with atof, characters after the number are ignored: "12abc" gives 12. An overflow or
        // a lone "." sets an error code and falls through to atof.
        if (res.ec == std::errc()) return v;
    }
    return atof(s);
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// settled before the cast. 2.9 gives 2 and -2.9 gives -2.
long trunc_to_long(double v) {
    if (std::isnan(v)) return 0;
    // -LONG_MIN is a power of two, exact as a double; the long range is [-kLimit, kLimit).
    constexpr double kLimit = -static_cast<double>(std::numeric_limits<long>::min());
    if (v >= kLimit) return std::numeric_limits<long>::max();
    if (v <= -kLimit) return std::numeric_limits<long>::min();
    return static_cast<long>(v);
}

std::string format_long(long v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

int to_int(const std::string& text) {
    // C atoi as the C library computes it (a long conversion narrowed to int), with the
    // narrowing done without undefined behaviour: out-of-range values wrap modulo 2^32.
    long v = strtol(text.c_str(), nullptr, 10);
    // The steps through unsigned types make the wrap well defined. With a 64-bit long,
    // "4294967297" gives 1 and "2147483648" gives -2147483648.
    return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long>(v)));
}

bool looks_numeric(const std::string& text) {
    // The leading '0' test is needed because zero itself converts to 0.0, just as a name does. "0"
    // and "0.0" pass by that test, "-5" and ".5" by their value.
    return (!text.empty() && text[0] == '0') || to_number(text) != 0.0;
}

// p must stand on the opening quote; anything else is an internal error. The result is the
// position of the closing quote itself, so callers add 1 to get past it.
int skip_quote(int p) {
    Reader& r = rd();
    if (at(p) != '"' || p >= src_len()) fatal("Internal Error: Quote pair skip failure\n");
    int n = src_len();
    ++p;
    while (p < n) {
        char c = r.src[p];
        if (c == '#') {
            // The escaped character is skipped together with its '#', so #" does not end the text.
            // A '#' as the last character takes p beyond n, which ends the loop and returns n.
            p += 2;
            continue;
        }
        if (c == '"') return p;
        ++p;
    }
    return n;
}

// Runs forward from the read position and decides who handles what comes next: block characters go
// to block_gate, while a tag, a '}' or the end of the source goes to tag_reader. Closing
// characters other than '}' are passed over here without being counted.
void statement_advance() {
    Reader& r = rd();
    int n = src_len();
    bool brace = false;
    while (r.pos < n) {
        r.pos = next_special(r.pos);
        if (r.pos >= n) break;
        char c = r.src[r.pos];
        if (c == '<' || c == '{' || c == '[' || c == '(' || c == '!') break;
        // The '}' is left unread, because tag_reader does the brace bookkeeping and gives a loop
        // the chance to continue.
        if (c == '}') {
            brace = true;
            break;
        }
        if (c == '#') {
            r.pos += 2;
            continue;
        }
        if (c == '"') {
            pass_quote_between_tags();
            continue;
        }
        ++r.pos;
    }
    // Stepping over a '#' pair or an unclosed quote can overshoot the end; pulling the position
    // back keeps later reads within the source.
    if (r.pos > n) r.pos = n;
    // A block character directly after a '#' is not handed to the gate; tag_reader then simply
    // steps over it. straight_successor applies the same test and has to stay in step with this
    // one.
    if (!brace && r.pos > 0 && r.pos < n && r.src[r.pos - 1] != '#') {
        char c = r.src[r.pos];
        if (c == '{' || c == '[' || c == '(' || c == '!') {
            block_gate();
            return;
        }
    }
    tag_reader();
}

int tag_reader() {
    Reader& r = rd();
    Flow& f = state().flow;
    int n = src_len();
    int closing = 0;
    // Cleared first so that count_check cannot use the entry of the preceding tag when this one is
    // not remembered yet.
    r.caches.current = nullptr;
    for (;;) {
        r.pos = next_special(r.pos);
        if (r.pos >= n) exit_missing();
        char c = r.src[r.pos];
        if (c == '<') break;
        if (c == '#') {
            r.pos += 2;
            continue;
        }
        if (c == '"') {
            pass_quote_between_tags();
            continue;
        }
        if (c == ']' || c == ')' || c == '%') {
            // Each closing character passed lowers the count, so "} ) <NAME>" returns -2. The
            // command name is still read into r.cmd; only the return value changes.
            --closing;
        } else if (c == '}') {
            // The depth stops at zero, so a surplus '}' cannot drive it negative.
            if (f.brace_depth > 0) --f.brace_depth;
            --closing;
            // When the loop code takes the brace, scanning resumes wherever the read position now
            // is, without stepping over the '}' here. The brace has already been counted in
            // closing.
            if (loop_brace_closed()) continue;
        }
        ++r.pos;
    }
    r.tag_start = r.pos;
    auto& at_tag = r.caches.tag_at;
    size_t slot = static_cast<size_t>(r.tag_start);
    // tag_at holds one number per source position: 0 for never read, -1 for read once, and k > 0
    // for entry k - 1 in tags. An entry is made on the second reading, so tags that run a single
    // time cost no storage.
    if (slot < at_tag.size() && at_tag[slot] > 0) {
        TagEntry& e = r.caches.tags[static_cast<size_t>(at_tag[slot] - 1)];
        r.cmd = e.name;
        // name_end is the position just after the name, where the slow path below also stops, so
        // the parameter readers start from the same place either way.
        r.pos = e.name_end;
        r.caches.current = &e;
        return closing < 0 ? closing : static_cast<int>(r.cmd.size());
    }
    r.cmd.clear();
    ++r.pos;
    skip_blanks();
    if (r.pos >= n) exit_missing();
    // The name ends at a blank or '>', and neither is consumed. For "<NAME 1,2>" the position is
    // left on the blank; for "<NAME>" it is left on '>', which the count functions take as no
    // parameters.
    while (r.pos < n && !is_blank(r.src[r.pos]) && r.src[r.pos] != '>') {
        if (static_cast<int>(r.cmd.size()) >= kMaxCommandName)
            fatal("Error: Command too big (MAX_COMMAND_NAME=%d) at chr %d\n", kMaxCommandName,
                  r.pos);
        r.cmd.push_back(r.src[r.pos]);
        ++r.pos;
    }
    if (r.pos >= n) exit_missing();
    if (slot < at_tag.size()) {
        if (at_tag[slot] == 0) {
            at_tag[slot] = -1;
        } else {
            r.caches.tags.push_back(TagEntry{});
            TagEntry& e = r.caches.tags.back();
            e.name = r.cmd;
            e.name_end = r.pos;
            // The size after the push is the new entry's index plus one, which keeps 0 free to
            // mean "never read".
            at_tag[slot] = static_cast<int32_t>(r.caches.tags.size());
            r.caches.current = &e;
        }
    }
    return closing < 0 ? closing : static_cast<int>(r.cmd.size());
}

bool command_is(const char* name) { return rd().cmd == name; }

// Foresees where statement_advance would stop without moving the read position or running any
// gate. A '#' or '"' on the way gives -1, as do ')', ']' and '%'.
int straight_successor(int end) {
    int q = next_special(end);
    if (q >= src_len()) return -1;
    char c = rd().src[static_cast<size_t>(q)];
    if (c == '<' || c == '}') return q;
    if ((c == '{' || c == '[' || c == '(' || c == '!') && rd().src[static_cast<size_t>(q) - 1] != '#')
        return q;
    return -1;
}

// The caller sets *commas before the call and this only adds to it. Starting at 1 makes the result
// a parameter count: "a,b,c>" has two commas and gives 3.
int scan_to(int p, char stop, int* commas) {
    const std::string& s = rd().src;
    int n = src_len();
    while (p < n && s[p] != stop) {
        char c = s[p];
        if (c == '#') {
            p += 2;
            continue;
        }
        if (c == '"') {
            p = skip_quote(p) + 1;
            continue;
        }
        if (c == ',' && commas) ++*commas;
        ++p;
    }
    // A trailing '#' or an unclosed quote can push p past the end, so the result is clamped to the
    // length; callers see a missing stop character as p == n.
    return p < n ? p : n;
}

int count_parameters() {
    Reader& r = rd();
    if (r.probing_counts) throw CountProbe{-1};
    if (r.pos < src_len() && r.src[r.pos] == '>') return 0;
    int count = 1;
    scan_to(r.pos, '>', &count);
    return count;
}

// The read position must still be right after the command name, before any parameter reader has
// run, since the commas are counted from there.
void count_check(int n) {
    Reader& r = rd();
    if (r.probing_counts) throw CountProbe{n};
    int len = src_len();
    int p = r.pos;
    if (p < len && r.src[p] == '>') {
        if (n != 0)
            fatal("Error: Too few parameters for command '%s'. \nDefault=%d\n", r.cmd.c_str(), n);
        return;
    }
    if (n == 0) fatal("Error: '%s' command does not accept parameters\n", r.cmd.c_str());
    TagEntry* tag = r.caches.current;
    // The tag was already scanned in full and found closed with this same count, so the scan is
    // skipped. Comparing name_end with the position makes sure the stored count belongs to the
    // place being checked.
    if (tag && tag->name_end == p && tag->count == n && tag->closed) return;
    int count = 1;
    p = scan_to(p, '>', &count);
    if (count > n)
        fatal("Error: Too many parameters for command '%s'. \nDefault=%d\n", r.cmd.c_str(), n);
    if (count < n)
        fatal("Error: Too few parameters for command '%s'. \nDefault=%d\n", r.cmd.c_str(), n);
    if (p >= len) fatal("Error: Reached end of the source while expecting a closed tag\n");
    // Stored only once every check has passed, so a remembered count stands for a tag that is well
    // formed.
    if (tag && tag->name_end == r.pos) {
        tag->count = count;
        tag->closed = true;
    }
}

// Length of the parameter at p up to the next ',' or '>'.
static int measure_parameter(int p) {
    Reader& r = rd();
    int n = src_len();
    int start = p;
    while (p < n) {
        char c = r.src[p];
        if (c == ',' || c == '>') return p - start;
        if (c == '#') {
            p += 2;
            continue;
        }
        if (c == '"') {
            p = skip_quote(p) + 1;
            continue;
        }
        ++p;
    }
    fatal("Error: Command terminator '>' is missing\n");
}

namespace {
void read_raw_param();
}

// The text comes back in r.raw, with r.quoted and r.raw_last beside it, and the next raw parameter
// overwrites all three. A remembered reading restores the same three fields and the end position,
// so callers cannot tell the two paths apart.
const std::string& raw_param() {
    Reader& r = rd();
    Caches& c = r.caches;
    // Raw parameters are remembered from their second reading on, like the others.
    if (c.raw_at.empty() && !c.param_at.empty()) c.raw_at.reset(c.param_at.size());
    size_t slot = static_cast<size_t>(r.pos);
    // The slot is the position before blanks and the comma are skipped, because that is where a
    // later run of the same tag will start reading again.
    int32_t known = slot < c.raw_at.size() ? c.raw_at[slot] : 0;
    if (known > 0) {
        const RawEntry& e = c.raws[static_cast<size_t>(known - 1)];
        r.raw = e.text;
        r.quoted = e.quoted;
        r.raw_last = e.last;
        r.pos = e.end;
        return r.raw;
    }
    read_raw_param();
    if (slot < c.raw_at.size()) {
        if (known == 0) {
            c.raw_at[slot] = -1;
        } else {
            c.raws.push_back(RawEntry{r.pos, r.raw, r.quoted, r.raw_last});
            c.raw_at[slot] = static_cast<int32_t>(c.raws.size());
        }
    }
    return r.raw;
}

namespace {

void read_raw_param() {
    Reader& r = rd();
    int n = src_len();
    skip_blanks();
    // A quoted parameter leaves the position after its closing quote, with the comma still ahead,
    // while an unquoted one consumes its comma. This step takes the comma in the first case.
    if (r.pos < n && r.src[r.pos] == ',') {
        ++r.pos;
        skip_blanks();
    }
    int length = measure_parameter(r.pos);
    r.raw.clear();
    r.raw.reserve(static_cast<size_t>(length) + 1);
    r.quoted = false;
    if (r.src[r.pos] == '"') {
        r.quoted = true;
        ++r.pos;
        while (r.pos < n && r.src[r.pos] != '"') {
            if (r.src[r.pos] == '#') {
                ++r.pos;
                if (r.pos < n) r.raw.push_back(r.src[r.pos]);
                ++r.pos;
                continue;
            }
            r.raw.push_back(r.src[r.pos++]);
        }
        ++r.pos;
        // Looks ahead with a separate index: the blanks and the ',' or '>' stay unread, and only
        // raw_last is decided here.
        int p = r.pos;
        while (p < n && is_blank(r.src[p])) ++p;
        char c = at(p);
        if (c == ',')
            r.raw_last = false;
        else if (c == '>')
            r.raw_last = true;
        else
            fatal("Error: Found text after a quoted sequence\n");
    } else {
        while (r.pos < n) {
            char c = r.src[r.pos];
            if (c == '>') {
                r.raw_last = true;
                break;
            }
            if (c == ',') {
                r.raw_last = false;
                ++r.pos;
                break;
            }
            // The character after '#' is copied literally, so "a#,b" gives the text "a,b" and the
            // comma does not end the parameter. Unlike read_parameter_chars, this reader also
            // keeps blanks inside the text.
            if (c == '#') {
                ++r.pos;
                if (r.pos < n) r.raw.push_back(r.src[r.pos]);
                ++r.pos;
                continue;
            }
            if (c == '"') fatal("Error: Found text before a quoted sequence\n");
            r.raw.push_back(c);
            ++r.pos;
        }
    }
    if (r.pos >= n)
        fatal("Error: Reached end of the source while expecting the end of a parameter\n");
}

}  // namespace

const std::string& param_text(int mode) {
    rd().read_mode = mode;
    return param_text();
}

namespace {

// What a parameter text is once any '$' has been resolved: an expression or indexed
// variable (an operator character after the first), a number, or a name.
ParamEntry::Class classify_text(const std::string& t) {
    // The search starts at index 1 so that a leading sign is not taken for an operator: "-5" is a
    // number and "-x" a name, while "a-1", "m[2]" and also "1e-5" are expressions. An empty text
    // ends up as a name.
    if (t.find_first_of("+-*/^[]()", 1) != std::string::npos) return ParamEntry::kExpression;
    if (looks_numeric(t)) return ParamEntry::kNumber;
    return ParamEntry::kName;
}

// Reads the characters of one parameter into entry (the checks of the parameter-text
// reader apply). The read position moves past the parameter.
void read_parameter_chars(ParamEntry& e) {
    Reader& r = rd();
    int n = src_len();
    e.text.clear();
    while (r.pos < n) {
        char c = r.src[r.pos];
        if (c == ',' || c == '>') break;
        if (c == '<') fatal("Error: Found '<' character inside the command\n");
        if (static_cast<int>(e.text.size()) >= kMaxOptionSize - 1)
            fatal("Error: Parameter too big (MAX_OPTION_SIZE=%d) at chr %d\n", kMaxOptionSize,
                  r.pos);
        e.text.push_back(c);
        ++r.pos;
        // Blanks are dropped only next to an operator or before '>'. "a + b" is stored as "a+b",
        // while "a b" is an error instead of silently becoming "ab".
        if (r.pos < n && is_blank_cr(r.src[r.pos])) {
            skip_blanks_cr();
            char next = at(r.pos);
            if (!is_operator(c) && !is_operator(next) && next != '>')
                fatal("Error: Bad parameter.\n");
        }
    }
    e.end = r.pos;
    e.last = at(r.pos) == '>' && r.pos < n;

    const std::string& t = e.text;
    // A '$' text cannot be classified yet, because the STRING variable behind it may hold
    // something else on the next run; param_text classifies it after resolving.
    e.cls = !t.empty() && t[0] == '$' ? ParamEntry::kDollar : classify_text(t);
    if (e.cls == ParamEntry::kNumber) {
        // Both conversions are done once here, so number_param can return a remembered literal
        // without parsing it again.
        e.number = to_number(t);
        e.integer = to_int(t);
    } else if (e.cls == ParamEntry::kName) {
        e.negate = !t.empty() && t[0] == '-';
        e.name = first_word(e.negate ? t.substr(1) : t);
    }
}

// The parameter at the read position, read once per source position.
ParamEntry& cached_parameter() {
    Reader& r = rd();
    auto& at_param = r.caches.param_at;
    size_t slot = static_cast<size_t>(r.pos);
    int32_t known = slot < at_param.size() ? at_param[slot] : 0;
    if (known > 0) {
        ParamEntry& e = r.caches.params[static_cast<size_t>(known - 1)];
        r.pos = e.end;
        return e;
    }
    skip_blanks_cr();
    if (r.pos < src_len() && r.src[r.pos] == ',') {
        ++r.pos;
        skip_blanks_cr();
    }
    ParamEntry& scratch = r.caches.scratch;
    // The scratch entry still carries the lookup memos of the parameter read before it; they are
    // cleared so that they cannot answer for a different name.
    scratch.memo = LookupMemo{};
    scratch.result = LookupMemo{};
    read_parameter_chars(scratch);
    if (slot >= at_param.size()) return scratch;
    if (known == 0) {
        at_param[slot] = -1;
        return scratch;
    }
    r.caches.params.push_back(scratch);
    // The same scheme as for tags: 0, then -1, then index plus one. Callers that rewind and read
    // again count as a second reading, so such a parameter is stored during its first run.
    at_param[slot] = static_cast<int32_t>(r.caches.params.size());
    return r.caches.params.back();
}

// The integer C atoi reads from the "%f" text of v.
int atoi_of_float_text(double v) { return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long>(trunc_to_long(v)))); }

}  // namespace

// The value comes back with six decimals: 0.1234567 becomes 0.123457. Handlers thus see the same
// number whether or not it was actually passed on as text.
double round_to_text_slow(double v) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (res.ec != std::errc()) return to_number(format_float(v));
    double out = 0;
    if (std::from_chars(buf, res.ptr, out).ec != std::errc()) return atof(std::string(buf, res.ptr).c_str());
    return out;
}

// The full reader behind the faster ones below. The result is left in r.ptext; in result mode the
// variable is also described in r.last_result, which is reset first so that a plain number leaves
// no description from an earlier parameter.
const std::string& param_text() {
    Reader& r = rd();
    r.last_result = ResultDesc{};
    const ParamEntry& e = cached_parameter();
    r.ptext = e.text;
    r.text_last = e.last;

    ParamEntry::Class cls = e.cls;
    if (cls == ParamEntry::kDollar) {
        std::string resolved = resolve_string(r.ptext, r.allow_empty);
        if (resolved.size() < static_cast<size_t>(kMaxOptionSize)) {
            r.ptext = resolved;
            if (r.read_mode == kModeRaw) return r.ptext;
        }
        // The resolved text is treated as if it had been written in the tag: a STRING holding
        // "a+1" is evaluated in value mode, and one holding "x" is looked up as a variable.
        cls = classify_text(r.ptext);
    }

    if (cls == ParamEntry::kExpression) {
        if (r.read_mode == kModeValue)
            r.ptext = format_float(evaluate(r.ptext));
        else if (r.read_mode == kModeResult)
            r.last_result = resolve_result_variable(r.ptext);
        return r.ptext;
    }
    if (cls == ParamEntry::kNumber) {
        if (static_cast<int>(r.ptext.size()) > kMaxNumberText) fatal("Error: Number too big\n");
        return r.ptext;
    }
    if (r.read_mode == kModeValue) {
        std::string name = r.ptext;
        bool negate = false;
        if (!name.empty() && name[0] == '-') {
            negate = true;
            name.erase(0, 1);
        }
        Found f = numeric_lookup(name);
        if (f.kind == kFloat) {
            double v = var(kFloat, f.index).fval;
            r.ptext = format_float(negate ? -v : v);
        } else if (f.kind == kInt) {
            // The wider type lets the smallest INT be negated without overflow: -(-2147483648)
            // prints as 2147483648.
            long long v = var(kInt, f.index).ival;
            char buf[24];
            snprintf(buf, sizeof buf, "%lld", negate ? -v : v);
            r.ptext = buf;
        } else if (f.kind == kMatrix) {
            fatal("Error: Trying to use a MATRIX variable without an index\n");
        } else {
            fatal("Error: Argument '%s' is not a numeric variable.\n", r.ptext.c_str());
        }
    } else if (r.read_mode == kModeResult) {
        r.last_result = resolve_result_variable(r.ptext);
    }
    return r.ptext;
}

namespace {

// A result parameter that names a variable, found from its memo when it can be.
bool cached_result_name(ParamEntry& e) {
    // Only a plain name qualifies: no sign, and nothing changed when the name was taken from the
    // text. Matrices and unknown names return false and go through the full reader, which can
    // report errors.
    if (e.cls != ParamEntry::kName || e.negate || e.name != e.text) return false;
    Found f = numeric_memo_find(e.name, e.result);
    if (f.kind != kInt && f.kind != kFloat && f.kind != kString) return false;
    Reader& r = rd();
    r.text_last = e.last;
    r.last_result = ResultDesc{f.kind, f.index, nullptr};
    return true;
}

}  // namespace

// The quick paths set last_result and text_last but leave r.ptext alone, so a caller that also
// needs the parameter's text must use param_text instead.
const ResultDesc& result_param() {
    Reader& r = rd();
    r.read_mode = kModeResult;
    int before = r.pos;
    ParamEntry& e = cached_parameter();
    if (cached_result_name(e)) return r.last_result;
    if (e.cls == ParamEntry::kExpression) {
        // The parameter text is the entry's text; resolve it as the reader would.
        r.text_last = e.last;
        r.last_result = resolve_result_variable(e.text);
        return r.last_result;
    }
    // cached_parameter has already moved past the parameter, so the position is put back before
    // the full reader takes it again.
    r.pos = before;
    param_text();
    return r.last_result;
}

// On the quick path the reference points into the entry, not at r.ptext, so it should be used or
// copied before the next parameter is read.
const std::string& raw_mode_param() {
    Reader& r = rd();
    r.read_mode = kModeRaw;
    int before = r.pos;
    const ParamEntry& e = cached_parameter();
    bool too_long = e.cls == ParamEntry::kNumber && e.text.size() > static_cast<size_t>(kMaxNumberText);
    if (e.cls != ParamEntry::kDollar && !too_long) {
        r.text_last = e.last;
        r.last_result = ResultDesc{};
        return e.text;
    }
    r.pos = before;
    return param_text();
}

void skip_param() {
    Reader& r = rd();
    r.text_last = cached_parameter().last;
}

// Takes the quick way for literals, known variables and expressions. Everything else is rewound
// and read by param_text, which resolves '$' texts and words the errors, so both ways must agree
// on the result.
Num number_param() {
    Reader& r = rd();
    r.read_mode = kModeValue;
    int before = r.pos;
    ParamEntry& e = cached_parameter();
    switch (e.cls) {
        case ParamEntry::kNumber:
            if (static_cast<int>(e.text.size()) > kMaxNumberText) break;
            r.text_last = e.last;
            return Num{e.number, e.integer};
        case ParamEntry::kName: {
            Found f = numeric_memo_find(e.name, e.memo);
            if (f.kind == kInt) {
                long long v = var(kInt, f.index).ival;
                if (e.negate) v = -v;
                r.text_last = e.last;
                // The integer wraps as to_int would on the printed text: negating -2147483648
                // gives the value 2147483648.0 and the integer -2147483648.
                return Num{static_cast<double>(v),
                           static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(v)))};
            }
            if (f.kind == kFloat) {
                double v = var(kFloat, f.index).fval;
                double t = round_to_text(e.negate ? -v : v);
                r.text_last = e.last;
                return Num{t, atoi_of_float_text(t)};
            }
            break;  // undefined names and other kinds report through the full reader
        }
        case ParamEntry::kExpression: {
            double t = round_to_text(evaluate(e.text));
            r.text_last = e.last;
            r.ptext = e.text;
            return Num{t, atoi_of_float_text(t)};
        }
        default:
            break;
    }
    r.pos = before;
    const std::string& text = param_text();
    return Num{to_number(text), to_int(text)};
}

// Each leading '$' is one lookup. For "$$a", where a holds "b", the first pass gives "b" and the
// second gives the text of b. A text without a leading quote or '$' is returned as it is.
std::string resolve_string(const std::string& text, bool allow_empty) {
    if (rd().probing_names && (rd().text_last || rd().raw_last)) throw NameProbeDone{};
    if (!text.empty() && text[0] == '"') {
        size_t i = 1;
        while (i < text.size() && !(text[i] == '"' && text[i - 1] != '#')) ++i;
        return text.substr(1, i - 1);
    }
    if (text.empty() || text[0] != '$') return text;
    size_t passes = 0;
    while (passes < text.size() && text[passes] == '$') ++passes;
    std::string name = text.substr(passes);
    for (size_t k = 0; k < passes; ++k) {
        std::string word = first_word(name);
        Found f = numeric_find(word);
        // numeric_find stays quiet about an unknown name, so the lookup is repeated through the
        // function that reports it.
        if (f.kind == kNoKind) numeric_lookup(word);  // reports the undefined name
        if (f.kind != kString)
            fatal("Error: Can't obtain text from variable '%s'. It is not defined as STRING.\n",
                  word.c_str());
        const Slot& s = var(kString, f.index);
        if (!s.has_text) {
            // An empty variable ends the resolution at once, even when further '$' passes are
            // left.
            if (allow_empty) return std::string();
            fatal("Error: String variable '%s' is empty\n", word.c_str());
        }
        name = s.text;
    }
    return name;
}

void resolve_into_param_text(const std::string& text, bool allow_empty) {
    std::string v = resolve_string(text, allow_empty);
    if (v.size() >= static_cast<size_t>(kMaxOptionSize))
        fatal("Error: Parameter too big (MAX_OPTION_SIZE=%d) at chr %d\n", kMaxOptionSize,
              rd().pos);
    rd().ptext = v;
}

namespace {

// The remembered keyword read from the read position, or nullptr.
KeywordEntry* known_keyword(int at) {
    Caches& c = rd().caches;
    size_t slot = static_cast<size_t>(at);
    if (slot >= c.keyword_at.size() || c.keyword_at[slot] <= 0) return nullptr;
    return &c.keywords[static_cast<size_t>(c.keyword_at[slot] - 1)];
}

// Reads a keyword parameter; a keyword written in the text is remembered by the
// position it was read from.
KeywordEntry* read_keyword(KeywordEntry*& known) {
    Reader& r = rd();
    int at = r.pos;
    known = known_keyword(at);
    if (known) {
        // What param_text(kModeRaw) and the resolution leave behind.
        r.read_mode = kModeRaw;
        r.last_result = ResultDesc{};
        r.pos = known->end;
        r.text_last = known->last;
        r.ptext = known->upper;
        return known;
    }
    std::string text = param_text(kModeRaw);
    if (r.probing_keywords) {
        // The word is decided before the probe stops, even as the tag's last parameter.
        bool names = r.probing_names;
        r.probing_names = false;
        resolve_into_param_text(text);
        r.probing_names = names;
        ++r.keyword_reads;
    } else {
        resolve_into_param_text(text);
    }
    // toupper requires an unsigned character value; a negative char passed directly would be
    // undefined behaviour.
    for (char& c : r.ptext) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // What the reader copied began with the first character that is not blank or the
    // one comma: a '$' there names a STRING variable, whose text may change.
    int p = at, n = src_len();
    while (p < n && is_blank_cr(r.src[static_cast<size_t>(p)])) ++p;
    if (p < n && r.src[static_cast<size_t>(p)] == ',') ++p;
    while (p < n && is_blank_cr(r.src[static_cast<size_t>(p)])) ++p;
    // Returning nullptr here keeps a '$' keyword from being remembered, so it is read and resolved
    // again on every run.
    if (p >= n || r.src[static_cast<size_t>(p)] == '$') return nullptr;
    Caches& c = r.caches;
    // The table takes its size from param_at. While that one is empty, this one stays empty too
    // and nothing is remembered.
    if (c.keyword_at.empty() && !c.param_at.empty()) c.keyword_at.reset(c.param_at.size());
    size_t slot = static_cast<size_t>(at);
    if (slot >= c.keyword_at.size()) return nullptr;
    KeywordEntry e;
    e.end = r.pos;
    e.last = r.text_last;
    e.upper = r.ptext;
    c.keywords.push_back(std::move(e));
    c.keyword_at[slot] = static_cast<int32_t>(c.keywords.size());
    return &c.keywords.back();
}

}  // namespace

const std::string& keyword_param() {
    KeywordEntry* known;
    read_keyword(known);
    return rd().ptext;
}

// A remembered result is used only for the same resolver; a different one runs again and replaces
// it. The returned pointer is kept for later runs, so whatever it points to must outlive the
// keyword entry.
const void* keyword_resolved(const void* (*resolver)(const std::string& keyword)) {
    KeywordEntry* known;
    KeywordEntry* e = read_keyword(known);
    if (known && known->resolver == resolver) return known->resolved;
    const void* v = resolver(rd().ptext);
    if (e) {
        e->resolver = resolver;
        e->resolved = v;
    }
    return v;
}

bool keyword_is(const char* keyword) {
    if (rd().ptext != keyword) return false;
    keyword_accepted();
    return true;
}

void value_params(int n) {
    Reader& r = rd();
    // Slots count from 1 to match the parameter numbers, and the second condition keeps the index
    // inside the array. last_value ends up holding the last parameter read.
    for (int i = 1; i <= n && i < kParamSlots; ++i) {
        r.params[i] = number_param().value;
        r.last_value = r.params[i];
    }
}

void result_value_params(int count, int results) {
    Reader& r = rd();
    for (int i = 1; i <= count && i < kParamSlots; ++i) {
        if (i <= results) {
            // param_text is used here rather than result_param, because the parameter's text is
            // also needed in r.ptext for the conversion to a number below.
            param_text(kModeResult);
            if (r.last_result.kind == kNoKind)
                fatal("Error: The root variable can't be a value.\n");
            r.results[i] = r.last_result;
            r.params[i] = to_number(r.ptext);
        } else {
            r.params[i] = number_param().value;
        }
        r.last_value = r.params[i];
    }
}

void write_result(const ResultDesc& d, double number) {
    switch (d.kind) {
        case kInt: {
            // Inside the INT range the conversion truncates as trunc() does.
            if (number > -2147483649.0 && number < 2147483648.0) {
                var(kInt, d.index).ival = static_cast<int>(number);
                break;
            }
            double t = std::trunc(number);
            // Written as a negated range test so that NaN, for which every comparison is false,
            // also reaches the error.
            if (!(t >= -2147483648.0 && t <= 2147483647.0))
                fatal("Error: Value %f doesn't fit in the INT variable %s\n", number,
                      var(kInt, d.index).name.c_str());
            var(kInt, d.index).ival = static_cast<int>(t);
            break;
        }
        case kFloat:
            var(kFloat, d.index).fval = number;
            break;
        case kMatrix:
            // A matrix result without an element pointer stores nothing.
            if (d.element) *d.element = number;
            break;
        default:
            break;
    }
}

// Relies on results[i] having been filled by result_value_params earlier in the same command;
// otherwise it would write to the variable described by a previous one.
void result_write(int i, double number) { write_result(rd().results[i], number); }

}  // namespace zor::core
