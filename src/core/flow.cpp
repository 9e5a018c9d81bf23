// Control flow: the label prescan, conditions and the block gate, jumps, subroutine
// calls, procedures with typed parameters, and the language's own EXIT and LABEL.
#include "core/flow.h"

#include <cctype>
#include <cstdlib>

#include "core/decoded.h"
#include "core/errors.h"
#include "core/expr.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/state.h"
#include "core/vars.h"

namespace zor::core {

namespace {

// The items of a pending condition list, in the order the condition tags were met. The IF tags
// append true or false, NOT, AND and OR append themselves, and the next '{' reduces the list to
// cond_result: 0 when it holds, -1 when it does not. CP bypasses the list and sets cond_result to
// 1, 0 or -1 for greater, equal or less, and the other gates, the jumps and the calls test that
// sign.
enum CondItem { kFalse = 0, kTrue = 1, kNot = 2, kAnd = 3, kOr = 4 };

Flow& fl() { return state().flow; }
Reader& rd() { return state().rd; }
int src_len() { return static_cast<int>(state().rd.src.size()); }

std::string upper(std::string s) {
    // toupper is undefined for negative values other than EOF, so a char with the high bit set
    // must become unsigned first.
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

bool is_value(int item) { return item == kFalse || item == kTrue; }

// ---- label prescan -------------------------------------------------------------

void check_balance() {
    // Only totals are compared: each opener adds one, its closer takes one away, and any nonzero
    // sum stops the program, so nesting order is not examined here. The '!' block is closed by
    // '%', not by a second '!'.
    const std::string& s = rd().src;
    int n = src_len();
    int braces = 0, squares = 0, rounds = 0, bangs = 0;
    for (int p = 0; p < n; ++p) {
        char c = s[p];
        if (c == '#') {
            // Together with the step of the loop this passes over the '#' and the character it
            // escapes, so "#{" does not count as a brace.
            ++p;
            continue;
        }
        if (c == '"') {
            p = skip_quote(p);
            continue;
        }
        switch (c) {
            case '{': ++braces; break;
            case '}': --braces; break;
            case '[': ++squares; break;
            case ']': --squares; break;
            case '(': ++rounds; break;
            case ')': --rounds; break;
            case '!': ++bangs; break;
            case '%': --bangs; break;
            default: break;
        }
    }
    if (braces) fatal("\nError: Missing closed brace\n");
    if (squares) fatal("\nError: Missing closed '[' bracket\n");
    if (rounds) fatal("\nError: Missing closed '(' bracket\n");
    if (bangs) fatal("\nError: Missing closed '!' bracket\n");
}

// Reads the next tag's name without the side effects of the tag reader (brace depth,
// loops). Returns false at the end of the source.
bool scan_next_tag() {
    // On success cmd holds the name as written, tag_start is at the '<' and pos is on the blank or
    // '>' that ended the name, ready for the parameter readers. A name that runs into the end of
    // the source counts as no tag.
    Reader& r = rd();
    int n = src_len();
    r.cmd.clear();
    while (r.pos < n && r.src[r.pos] != '<') {
        char c = r.src[r.pos];
        if (c == '#') {
            // This can step one past the end when '#' is the last character, which is why the
            // check after the loop is >= and not ==.
            r.pos += 2;
            continue;
        }
        if (c == '"') {
            r.pos = skip_quote(r.pos) + 1;
            while (r.pos < n && is_blank(r.src[r.pos])) ++r.pos;
            // After a closing quote only blanks may come before a ',' or '>'. Any other character
            // stops the program, unless the source ends first.
            if (r.pos < n && r.src[r.pos] != ',' && r.src[r.pos] != '>')
                fatal("Error: Found text after the closed quote.\n");
            continue;
        }
        ++r.pos;
    }
    if (r.pos >= n) return false;
    r.tag_start = r.pos;
    ++r.pos;
    while (r.pos < n && is_blank(r.src[r.pos])) ++r.pos;
    while (r.pos < n && !is_blank(r.src[r.pos]) && r.src[r.pos] != '>') {
        if (static_cast<int>(r.cmd.size()) >= kMaxCommandName)
            fatal("Error: Command too big (MAX_COMMAND_NAME=%d) at chr %d\n", kMaxCommandName,
                  r.pos);
        r.cmd.push_back(r.src[r.pos++]);
    }
    return r.pos < n;
}

// Position just after the '>' that closes the tag the read position is in.
int after_closing(int p) {
    int close = scan_to(p, '>');
    return close < src_len() ? close + 1 : close;
}

void check_label_name(const std::string& name) {
    // atoi catches names such as "12a" or "-5", which read as a nonzero number. A leading '0' is
    // tested on its own because atoi("0abc") is 0, just as it is for a real name.
    if (atoi(name.c_str()) != 0 || (!name.empty() && name[0] == '0'))
        fatal("\nError: LABEL name or PROC name must begin with a letter\n");
    // Labels and procedures share one index, so a LABEL cannot reuse the name of a PROC. A
    // procedure name must already be in upper case here, the form in which it is stored and looked
    // up.
    if (fl().label_index.count(name))
        fatal("\nError: PROC or LABEL %s already exists\n", name.c_str());
}

void add_label(const std::string& name, int position) {
    Flow& f = fl();
    // The index is taken before the push, so label_index[name] is the place the label is about to
    // get in labels.
    f.label_index[name] = static_cast<int>(f.labels.size());
    f.labels.push_back(Label{name, position});
}

}  // namespace

// Rebuilds the label table from the whole source before it runs, so a jump or call can go forward
// to a name not reached yet. The caches are told of the new source first, since tag entries and
// compiled calls are tied to positions in the old one. The scan stops at the first EXIT tag, so
// labels behind it are not entered.
void label_prescan() {
    state().rd.caches.source_changed(state().rd.src);
    fl().call_site = nullptr;  // it belonged to a tag of the old source
    check_balance();
    Flow& f = fl();
    Reader& r = rd();
    f.labels.clear();
    f.label_index.clear();
    r.pos = 0;
    bool in_proc = false;
    std::string proc_name;
    for (;;) {
        if (!scan_next_tag()) fatal("Error: <EXIT> command missing...\n");
        if (r.cmd == "EXIT") {
            if (r.src[r.pos] != '>')
                fatal("Error: '%s' command does not accept parameters\n", r.cmd.c_str());
            break;
        }
        if (r.cmd == "LABEL") {
            std::string name = param_text(kModeRaw);
            check_label_name(name);
            // The limit is checked before adding, so the table holds at most kMaxLabels - 1 labels
            // and procedures together.
            if (static_cast<int>(f.labels.size()) + 1 >= kMaxLabels)
                fatal("Error: Too many labels\n");
            // A label's position is just behind its tag, so a jump continues with what follows. A
            // procedure's position is the '<' of its PROC tag instead, because that tag must run
            // on a call to declare and bind the parameters.
            add_label(name, after_closing(r.pos));
        } else if (r.cmd == "PROC") {
            if (in_proc)
                fatal("Error: Missing END_PROC for '%s' procedure \n", proc_name.c_str());
            int at = r.tag_start;
            proc_name = upper(param_text(kModeRaw));
            check_label_name(proc_name);
            if (static_cast<int>(f.labels.size()) + 1 >= kMaxLabels)
                fatal("Error: Too many procedures and labels\n");
            add_label(proc_name, at);
            in_proc = true;
        } else if (r.cmd == "END_PROC") {
            if (!in_proc) fatal("Error: END_PROC without procedure\n");
            in_proc = false;
        }
    }
    // The scan moved the shared read position, so it goes back to the start for the run.
    r.pos = 0;
}

// Gives the index in labels, or -1. Procedure names were stored in upper case, so a procedure
// lookup folds the name, but only if it has a lower case letter or a byte from 0x80 up, which
// saves a copy for names already in upper case. Label names are compared exactly.
int find_label(const std::string& name, bool procedure) {
    const Flow& f = fl();
    bool has_lower = false;
    for (char c : name) has_lower |= (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
    auto it = f.label_index.find(procedure && has_lower ? upper(name) : name);
    return it == f.label_index.end() ? -1 : it->second;
}

int label_position(const std::string& name) {
    int i = find_label(name, false);
    if (i < 0) fatal("\nError: LABEL %s does not exist\n", name.c_str());
    return fl().labels[static_cast<size_t>(i)].position;
}

// ---- conditions --------------------------------------------------------------------

void add_condition(int value) {
    // Checks each item against the one before it, so errors show at the tag that causes them: a
    // list cannot begin with AND or OR, two values need an operator between them, and AND or OR
    // must follow a value. NOT is accepted in any place.
    Flow& f = fl();
    if (f.conds.empty() && (value == kAnd || value == kOr))
        fatal("Error: Sintax error - you can't begin a condition with this binary operator\n");
    if (!f.conds.empty()) {
        int last = f.conds.back();
        if (is_value(value) && is_value(last))
            fatal("Error: Sintax error - two conditions without binary operation\n");
        if ((value == kAnd || value == kOr) && (last == kNot || last == kAnd || last == kOr))
            fatal("Error: Invalid binary operation\n");
    }
    f.conds.push_back(value);
    if (static_cast<int>(f.conds.size()) >= kMaxConditions)
        fatal("Error: Too many conditions...\n");
}

// The pending mark is what lets AND and OR follow and what makes the next '{' reduce the list.
// Without it the '{' would drop the list and use the cond_result already there.
void add_test(bool holds) {
    fl().cond_pending = true;
    add_condition(holds ? kTrue : kFalse);
}

// The cleared result is -1, the same as "less" or "false", so a '{' met with no condition before
// it is not entered.
void reset_conditions() {
    Flow& f = fl();
    f.conds.clear();
    f.cond_pending = false;
    f.cond_result = -1;
}

namespace {

// The value of a condition list that ends with a true/false item, strictly left to
// right, no precedence between AND and OR.
bool reduce_list(const std::vector<int>& items) {
    // True OR true AND false gives false: true OR true is true, then true AND false is false. With
    // the usual precedence it would be true. Each NOT applies to the value right after it, and two
    // in a row cancel out.
    size_t i = 0;
    bool negate = false;
    while (i < items.size() && items[i] == kNot) {
        negate = !negate;
        ++i;
    }
    bool value = i < items.size() && items[i] == kTrue;
    if (negate) value = !value;
    // Steps over the first value, so the loop below starts at the operator behind it.
    ++i;
    while (i < items.size()) {
        int item = items[i++];
        if (item != kAnd && item != kOr) continue;  // a NOT after a value has no effect
        bool neg = false;
        while (i < items.size() && items[i] == kNot) {
            neg = !neg;
            ++i;
        }
        bool v = i < items.size() && items[i] == kTrue;
        ++i;
        if (neg) v = !v;
        value = item == kAnd ? (value && v) : (value || v);
    }
    return value;
}

void reduce_conditions() {
    Flow& f = fl();
    // Nothing pending means cond_result was set directly, by CP for example, and must survive: CP
    // 4,4 leaves 0 and the '{' behind it is entered.
    if (!f.cond_pending) {
        f.conds.clear();
        return;
    }
    // A list that ends in AND, OR or NOT has no value to finish with, so it is an error at the
    // '{'.
    if (f.conds.empty() || !is_value(f.conds.back()))
        fatal("Error: Expected a condition after binary operator\n");
    f.cond_result = reduce_list(f.conds) ? 0 : -1;
    f.conds.clear();
    f.cond_pending = false;
}

// Position of the next '{' from p, passing over escapes and quoted texts.
int next_open_brace(int p) { return scan_to(p, '{'); }

// Moves past the closing character that matches the opening at p.
int skip_block_from(int p, char open, char close) {
    // Every opening and closing character counts here, also inside quotes and after '#', unlike in
    // check_balance. From the first '{' of "{a{b}c}" the depth goes 1, 2, 1, 0 and the position
    // behind the last '}' is returned. Without a match the result is the end of the source.
    const std::string& s = rd().src;
    int n = src_len();
    int depth = 0;
    for (; p < n; ++p) {
        if (s[p] == open) ++depth;
        if (s[p] == close && --depth == 0) return p + 1;
    }
    return n;
}

void free_loop_entry(LoopEntry& e) {
    // The memo and compiled texts are left in place: loop_variable and loop_brace_closed compare
    // them with the current text before using them, so a later loop in this entry can profit from
    // them.
    e.start = -1;
    e.depth = -1;
    e.var_text.clear();
    e.next_text.clear();
    e.has_next = false;
}

}  // namespace

// Decides whether the block at the read position is entered, by the sign of cond_result: '{' needs
// 0, '[' above 0, "[=" 0 or more, '(' below 0, "(=" 0 or less, and '!' anything but 0. After CP
// 7,3 the result is 1, so '[', "[=" and '!' are entered. Either way the tag reader is then moved
// on from the new position.
void block_gate() {
    Reader& r = rd();
    Flow& f = fl();
    char c = r.src[r.pos];
    char next = r.pos + 1 < src_len() ? r.src[r.pos + 1] : '\0';
    bool enter = false;
    char close = '}';
    switch (c) {
        case '{':
            // Only '{' reduces the pending list. The other gates use cond_result as the last
            // comparison left it.
            reduce_conditions();
            enter = f.cond_result == 0;
            break;
        case '[':
            close = ']';
            enter = next == '=' ? f.cond_result >= 0 : f.cond_result > 0;
            break;
        case '(':
            close = ')';
            enter = next == '=' ? f.cond_result <= 0 : f.cond_result < 0;
            break;
        default:  // '!'
            close = '%';
            enter = f.cond_result != 0;
            break;
    }
    if (enter) {
        // Only '{' blocks count in brace_depth, which is how a '}' is matched with its loop.
        // Counting another kind would break that comparison.
        if (c == '{') ++f.brace_depth;
        ++r.pos;
        tag_reader();
        return;
    }
    reset_conditions();
    r.pos = skip_block_from(r.pos, c, close);
    if (c != '{') {
        tag_reader();
        return;
    }
    if (f.loop_height > 0) {
        LoopEntry& inner = f.loops[static_cast<size_t>(f.loop_height - 1)];
        // A skipped '{' at the depth noted by the innermost loop is that loop's own body, so its
        // condition has failed and the loop is over. Leaving the entry would let a later '}' at
        // this depth jump back into a finished loop.
        if (inner.depth == f.brace_depth) {
            --f.loop_height;
            free_loop_entry(inner);
        }
    }
    // After a skipped '{' block an ELSE is entered right here, without running its handler. The
    // handler, cmd_else, does the opposite and passes over the block.
    if (tag_reader() >= 0 && r.cmd == "ELSE") {
        r.pos = next_open_brace(r.pos);
        if (r.pos < src_len()) {
            ++f.brace_depth;
            ++r.pos;
        }
        tag_reader();
    }
}

namespace {

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// A FOR variable written as a plain INT or FLOAT name, found by the loop's own memo
// while the name's declarations and the scope stay the same; false for the full
// resolution (elements, other kinds, names that read as numbers, errors).
bool loop_variable(LoopEntry& e, ResultDesc& d) {
    const std::string& t = e.var_text;
    if (!same_text(e.memo_text, t)) {
        bool plain = is_name_start(t[0]);
        for (char c : t) plain = plain && is_name_char(c);
        if (!plain || looks_numeric(t)) return false;
        e.memo_text = t;
        // A memo belongs to one name, so a changed variable text needs a fresh one.
        e.var_memo = LookupMemo{};
    }
    Found f = numeric_memo_find(t, e.var_memo);
    // The name may have no declaration or belong to another kind. The caller then uses
    // resolve_result_variable, which handles those cases.
    if (f.kind != kInt && f.kind != kFloat) return false;
    d = ResultDesc{f.kind, f.index, nullptr};
    return true;
}

}  // namespace

// Called at a '}' to see whether it ends the innermost loop's body. If so, reading goes back to
// the loop's start, the entry is popped, and a loop with a variable gets its next value. Returns
// false for the brace of an ordinary block.
bool loop_brace_closed() {
    Flow& f = fl();
    if (f.loop_height == 0) return false;
    LoopEntry& e = f.loops[static_cast<size_t>(f.loop_height - 1)];
    if (e.depth != f.brace_depth) return false;
    // Lowering the height does not destroy the entry, so e stays usable for the step below.
    --f.loop_height;
    rd().pos = e.start;
    e.start = -1;
    e.depth = -1;
    if (!e.var_text.empty()) {
        ResultDesc d;
        // The target is resolved before the step expression is evaluated, and both happen before
        // the loop's start is read again, so its condition sees the new value.
        if (!loop_variable(e, d)) d = resolve_result_variable(e.var_text);
        // The step expression is compiled again only when its text differs from the one compiled
        // last, so passes over the same loop reuse the result.
        if (!same_text(e.compiled_next, e.next_text)) {
            e.compiled_next = e.next_text;
            compile_expression(e.next_text, e.next_compiled);
        }
        double next;
        if (!run_compiled_expression(e.next_compiled, next)) next = evaluate(e.next_text);
        write_result(d, next);
        e.has_next = false;
    }
    return true;
}

namespace {

// Remembers the caller's brace depth and loop height. Each call pushes one frame along with one
// return position, and RET and END_PROC pop one of each, so the two stacks must stay in step.
void push_loop_frame() {
    Flow& f = fl();
    f.loop_frames.push_back(LoopFrame{f.brace_depth, f.loop_height});
}

// A routine may return from inside its own loops and blocks, so the caller's depth and height are
// put back and not counted down. A call made at height 1 whose routine used entries 1 and 2 frees
// both, and loops_touched falls from 3 to 1.
void restore_loop_frame() {
    Flow& f = fl();
    if (f.loop_frames.empty()) return;
    LoopFrame frame = f.loop_frames.back();
    f.loop_frames.pop_back();
    for (int i = frame.loop_height; i < f.loops_touched; ++i)
        free_loop_entry(f.loops[static_cast<size_t>(i)]);
    if (f.loops_touched > frame.loop_height) f.loops_touched = frame.loop_height;
    f.brace_depth = frame.brace_depth;
    f.loop_height = frame.loop_height;
}

void push_return(int position) {
    Flow& f = fl();
    if (static_cast<int>(f.call_stack.size()) >= kMaxCalls)
        fatal("Error: Too many nest calls (MAX_LIFO_SIZE==%d)\n", kMaxCalls);
    f.call_stack.push_back(position);
}

int pop_return(const char* empty_message) {
    Flow& f = fl();
    if (f.call_stack.empty()) fatal("%s", empty_message);
    int p = f.call_stack.back();
    f.call_stack.pop_back();
    return p;
}

// ---- comparisons, jumps and calls -------------------------------------------------

float value_as_float(int i) { return static_cast<float>(rd().params[i]); }

// Shared by the IF tags that compare two values. Both are narrowed to float first, so numbers that
// differ only beyond float precision are equal: 16777217 and 16777216 both become 16777216.
template <typename Test>
void if_command(Test test) {
    count_check(2);
    value_params(2);
    add_test(test(value_as_float(1), value_as_float(2)));
}

void cmd_cp() {
    count_check(2);
    value_params(2);
    float a = value_as_float(1), b = value_as_float(2);
    Flow& f = fl();
    // Clearing the pending mark below makes this result stand as it is at the next '{', with any
    // list before it dropped. A NaN compares neither greater nor equal and gives -1.
    f.cond_result = a > b ? 1 : (a == b ? 0 : -1);
    f.cond_pending = false;
}

void cmd_ife() { if_command([](float a, float b) { return a == b; }); }
void cmd_ifne() { if_command([](float a, float b) { return a != b; }); }
void cmd_ifb() { if_command([](float a, float b) { return a > b; }); }
void cmd_ifs() { if_command([](float a, float b) { return a < b; }); }
void cmd_ifbe() { if_command([](float a, float b) { return a >= b; }); }
void cmd_ifse() { if_command([](float a, float b) { return a <= b; }); }

void between(bool inclusive) {
    count_check(3);
    value_params(3);
    const auto& p = rd().params;
    // Only the tested value is narrowed to float. The two bounds keep double precision.
    double a = static_cast<float>(p[1]);
    // The bounds may come in either order: 10 and 1 give lo 1 and hi 10.
    double lo = p[2] < p[3] ? p[2] : p[3];
    double hi = p[2] < p[3] ? p[3] : p[2];
    add_test(inclusive ? (a >= lo && a <= hi) : (a > lo && a < hi));
}
void cmd_ifw() { between(false); }
void cmd_ifwe() { between(true); }

void cmd_and() {
    count_check(0);
    Flow& f = fl();
    if (!f.cond_pending) fatal("Error: 'AND' withowt 'IF'\n");
    // The rest of the condition cannot change a false value: skip to the block.
    if (!f.conds.empty() && is_value(f.conds.back()) && !reduce_list(f.conds)) {
        // Everything up to the '{' is passed over, a later OR included, and those tests are not
        // evaluated. The list still ends in its value, so the gate can reduce it to false.
        rd().pos = next_open_brace(rd().pos);
        return;
    }
    add_condition(kAnd);
}

void cmd_or() {
    count_check(0);
    // Unlike AND, OR has no shortcut: the tests behind it are evaluated even when the value so far
    // is true.
    if (!fl().cond_pending) fatal("Error: 'OR' withowt 'IF'\n");
    add_condition(kOr);
}

void cmd_not() {
    count_check(0);
    // No pending test is required, since a condition may begin with NOT.
    add_condition(kNot);
}

// Passes over the ELSE block when the tag is reached as an ordinary command, as after a '{' block
// that was run. If no '{' follows, reading ends up at the end of the source.
void cmd_else() {
    count_check(0);
    Reader& r = rd();
    reset_conditions();
    r.pos = next_open_brace(r.pos);
    r.pos = skip_block_from(r.pos, '{', '}');
}

// Nothing happens at run time, because the prescan has already recorded the position.
void cmd_label() {}

void cmd_exit() { quit_sequence(); }

std::string label_param() {
    count_check(1);
    return param_text(kModeRaw);
}

// The label is looked up only when the jump is taken, so an unknown name is an error only then.
// The condition is used up in both cases: CP 5,3 gives 1, and after a JPE that does not jump the
// result is -1.
template <typename Test>
void jump_if(Test test) {
    std::string label = label_param();
    if (test(fl().cond_result)) rd().pos = label_position(label);
    reset_conditions();
}

void cmd_jp() { jump_if([](int) { return true; }); }
void cmd_jpe() { jump_if([](int c) { return c == 0; }); }
void cmd_jpne() { jump_if([](int c) { return c != 0; }); }
void cmd_jpb() { jump_if([](int c) { return c > 0; }); }
void cmd_jps() { jump_if([](int c) { return c < 0; }); }
void cmd_jpbe() { jump_if([](int c) { return c >= 0; }); }
void cmd_jpse() { jump_if([](int c) { return c <= 0; }); }

// Calls a labelled routine without opening a variable scope, so it works on the variables of its
// caller. The return position is just behind the call's '>'. Unlike a jump, a call leaves
// cond_result as it was, so several calls can test one comparison.
template <typename Test>
void call_if(Test test) {
    std::string label = label_param();
    if (!test(fl().cond_result)) return;
    Reader& r = rd();
    int target = label_position(label);
    push_return(after_closing(r.pos));
    push_loop_frame();
    r.pos = target;
}

void cmd_call() { call_if([](int) { return true; }); }
void cmd_calle() { call_if([](int c) { return c == 0; }); }
void cmd_callne() { call_if([](int c) { return c != 0; }); }
void cmd_callb() { call_if([](int c) { return c > 0; }); }
void cmd_calls() { call_if([](int c) { return c < 0; }); }
void cmd_callbe() { call_if([](int c) { return c >= 0; }); }
void cmd_callse() { call_if([](int c) { return c <= 0; }); }

// Closes the scope while depth still names it, the reverse of a procedure call, which raises depth
// and then opens the scope.
void end_call_scope() {
    Vars& v = state().vars;
    close_scope();
    --v.depth;
}

// Puts back the loop state and then the read position saved by the call. With depth above 0 it
// also closes the innermost variable scope, which is how RET can leave a procedure early.
void cmd_ret() {
    count_check(0);
    restore_loop_frame();
    rd().pos = pop_return("Error: RET without CALL\n");
    if (state().vars.depth > 0) end_call_scope();
}

// ---- procedures --------------------------------------------------------------------

}  // namespace

// The comparison is exact, so the caller passes the type in upper case. An unknown type does not
// return.
int kind_of_type(const std::string& type) {
    static const struct {
        const char* name;
        int kind;
    } kTypes[] = {{"INT", kInt},     {"FLOAT", kFloat}, {"MATRIX", kMatrix}, {"STRING", kString},
                  {"IMG", kImg},     {"MESH", kMesh},   {"SOUND", kSound},   {"MUSIC", kMusic},
                  {"FONT", kFont},   {"MOVIE", kMovie}};
    for (const auto& t : kTypes)
        if (type == t.name) return t.kind;
    fatal("Error: Missing format type or unsupported format\n");
}

namespace {

// Binds one argument to its formal parameter, looking the argument up in the caller's
// scope. `compiled`, when given, is the argument (which has no '$') compiled as the
// expression evaluate() would compile from its text.
void bind_parameter(const std::string& proc, int k, const std::string& argument, int kind,
                    int slot, CompiledExpr* compiled = nullptr, bool no_object = false,
                    const double* constant = nullptr) {
    // Arguments are evaluated among the caller's variables, though the new scope is already open.
    // Each way out that returns must switch the view back, or the body would look up its names in
    // the wrong scope.
    set_caller_view(true);
    if (compiled) {
        Found obj = no_object ? Found{} : object_lookup(argument);
        if (obj.kind == kNoKind && (kind == kInt || kind == kFloat)) {
            double value;
            if (constant)
                value = *constant;  // literals only: the same value at every call
            else if (!run_compiled_expression(*compiled, value))
                value = evaluate_by_rewriting(argument);
            set_caller_view(false);
            // The range test is on the value before truncation toward zero, so -2147483648.5 still
            // fits and becomes -2147483648. Values outside it, and NaN, go to write_result, since
            // converting them to int directly is undefined.
            if (kind == kFloat)
                var(kind, slot).fval = value;
            else if (value > -2147483649.0 && value < 2147483648.0)
                var(kInt, slot).ival = static_cast<int>(value);  // as write_result does
            else
                write_result(ResultDesc{kInt, slot, nullptr}, value);
            return;
        }
    }
    std::string a = argument;
    size_t dollars = 0;
    while (dollars < a.size() && a[dollars] == '$') ++dollars;
    if (dollars) {
        a.erase(0, dollars);
        // Each '$' replaces the text by the content of the STRING it names. With p holding "q" and
        // q holding "5", "$$p" becomes "q" and then "5".
        for (size_t i = 0; i < dollars; ++i) {
            std::string name = first_word(a);
            Found f = numeric_find(name);
            if (f.kind != kString)
                fatal("Error: Variable '%s' is not defined as STRING type\n", name.c_str());
            const Slot& s = var(kString, f.index);
            if (!s.has_text) {
                set_caller_view(false);
                return;  // the parameter keeps its empty start value
            }
            a = s.text;
        }
    }
    Found obj = object_lookup(a);
    // A STRING named without '$' counts as plain text, so for a STRING parameter the name itself
    // is passed and not its content.
    if (obj.kind == kString) obj = Found{};
    Slot& formal = var(kind, slot);
    if (kind == kString) {
        formal.text = a;
        formal.has_text = !a.empty();
    } else if (kind >= kImg && obj.kind == kind) {
        const Slot& actual = var(obj.kind, obj.index);
        // The formal takes over the caller's resource, so nothing is loaded again. The kinds must
        // be equal, otherwise the call ends in the error below.
        formal.resource = actual.resource;
        formal.rstate = 2;
    } else if ((kind == kInt || kind == kFloat || kind == kMatrix) && obj.kind == kNoKind) {
        double value = evaluate(a);
        if (kind == kInt) {
            // The view goes back to the procedure before the write, because the slot being written
            // belongs to its scope.
            set_caller_view(false);
            write_result(ResultDesc{kInt, slot, nullptr}, value);
        } else if (kind == kFloat) {
            formal.fval = value;
        }
    } else {
        fatal("Error: in PROC '%s' at parameter %d - Incompatible parameter type\nFound %d, "
              "required %d\n",
              proc.c_str(), k, obj.kind == kNoKind ? -1 : obj.kind, kind);
    }
    set_caller_view(false);
}

// Runs for a PROC tag in two situations told apart by call_entry: met in the normal flow, it skips
// the definition, and reached through a call, it declares the formals in the scope just opened and
// binds the arguments. The first call with arguments reads the parameter list and keeps it with
// the tag for later ones.
void cmd_proc() {
    Flow& f = fl();
    Reader& r = rd();
    if (!f.call_entry) {
        // A definition met in the normal flow: pass over its body.
        for (;;) {
            if (!scan_next_tag()) fatal("Error: END_PROC command missing\n");
            // The read position is already behind the name END_PROC, so that tag's handler does
            // not run and nothing is popped.
            if (r.cmd == "END_PROC") return;
        }
    }
    // The mark serves one PROC tag only. If it stayed set, a definition met later in the normal
    // flow would be taken for a call.
    f.call_entry = false;
    if (!f.call_has_args) return;
    std::vector<std::pair<int, int>>& formals = f.formals;  // kind, slot
    formals.clear();
    // The parameter list as read at an earlier call of this tag: the same declarations
    // in the same order, without reading and parsing the texts again.
    TagEntry* tag = r.caches.current;
    // The kept list is valid only for the position it was read from, so the start is compared
    // before it is used.
    const ProcHeader* known = tag && tag->proc && tag->proc->start == r.pos ? tag->proc.get() : nullptr;
    std::unique_ptr<ProcHeader> header;
    if (known) {
        for (const ProcFormal& p : known->formals) {
            if ((p.kind == kImg || p.kind == kMovie || p.kind == kFont) && !state().run.display_set)
                fatal("Error: You must call <SET_DISPLAY> before the <%s> command\n", "PROC");
            int slot = p.index_entry
                           ? declare_again(p.name, p.kind, true, p.index_entry, p.numeric_entry)
                           : declare(p.name, p.kind, true);
            formals.emplace_back(p.kind, slot);
        }
        r.pos = known->end;
    } else {
        header = std::make_unique<ProcHeader>();
        header->start = r.pos;
        header->name = upper(raw_param());
        while (!r.raw_last) {
            // At most kMaxProcArguments - 1 formals are accepted, so the fixed slots array in
            // enter_remembered_call has room for them.
            if (static_cast<int>(formals.size()) + 1 >= kMaxProcArguments)
                fatal("Error: Too many parameters for PROCEDURE\n");
            std::string decl = raw_param();
            // The first word is the type and the text after the one separator behind it is the
            // name: " int count" gives INT and "count". With no second word the name is empty.
            size_t b = decl.find_first_not_of(" \t\n");
            if (b == std::string::npos) b = decl.size();
            size_t e = decl.find_first_of(" \t\n", b);
            std::string type = upper(decl.substr(b, e == std::string::npos ? e : e - b));
            std::string pname = e == std::string::npos ? std::string() : decl.substr(e + 1);
            int kind = kind_of_type(type);
            if ((kind == kImg || kind == kMovie || kind == kFont) && !state().run.display_set)
                fatal("Error: You must call <SET_DISPLAY> before the <%s> command\n", "PROC");
            int slot = declare(pname, kind, true);
            formals.emplace_back(kind, slot);
            ProcFormal p;
            p.kind = kind;
            p.name = pname;
            // Index entries are kept only for kinds up to kString. For the rest they stay unset,
            // so later calls use the plain declare.
            if (kind <= kString) {
                const Slot& declared = var(kind, slot);
                p.index_entry = declared.index_entry;
                p.numeric_entry = declared.numeric_entry;
            }
            header->formals.push_back(std::move(p));
        }
        header->end = r.pos;
    }
    const std::string& name = known ? known->name : header->name;
    // The arguments: the call's remembered list, or the ones it has just read.
    CallSite* site = f.call_site;
    // Taken out of the shared state at once, so the next call cannot pick up this one's arguments.
    f.call_site = nullptr;
    const std::vector<std::string>& args = site ? site->args : f.call_args;
    int declared = static_cast<int>(formals.size());
    int given = static_cast<int>(args.size());
    if (given > declared)
        fatal("Error: Too many parameters for PROC '%s' (default=%d)\n", name.c_str(), declared);
    if (given < declared)
        fatal("Error: Too few parameters for PROC '%s' (default=%d)\n", name.c_str(), declared);
    // All formals are declared before the first argument is bound. The caller view keeps them out
    // of the lookup: with a formal x and the argument x+1, x is still the caller's variable.
    for (int k = 0; k < declared; ++k)
        bind_parameter(name, k + 1, args[static_cast<size_t>(k)],
                       formals[static_cast<size_t>(k)].first,
                       formals[static_cast<size_t>(k)].second,
                       site ? &site->exprs[static_cast<size_t>(k)] : nullptr);
    // The list is stored only after every argument was bound.
    if (header && tag) tag->proc = std::move(header);
}

void cmd_end_proc() {
    Vars& v = state().vars;
    // At depth 0 no procedure is active, so the tag is ignored and not taken as a return.
    if (v.depth == 0) return;
    end_call_scope();
    restore_loop_frame();
    rd().pos = pop_return("Error: END_PROC without procedure\n");
}

// ---- procedure calls entered directly ----------------------------------------------

// Whether a procedure's calls can be entered directly: every formal an INT or FLOAT
// whose declaration left its index entries, no two with one name (the second would be
// reported as declared twice).
bool direct_formals(ProcHeader& h) {
    // The answer is worked out once: negative is undecided, 0 is no and 1 is yes. It is set to 0
    // before the checks, so each early return leaves a lasting no.
    if (h.direct >= 0) return h.direct == 1;
    h.direct = 0;
    for (size_t i = 0; i < h.formals.size(); ++i) {
        const ProcFormal& p = h.formals[i];
        if ((p.kind != kInt && p.kind != kFloat) || !p.index_entry || !p.numeric_entry) return false;
        for (size_t j = 0; j < i; ++j)
            if (h.formals[j].name == p.name) return false;
        // These counts are used for the check that the variable tables have room before a direct
        // call.
        ++(p.kind == kInt ? h.ints : h.floats);
    }
    h.direct = 1;
    return true;
}

void add_memos(CompiledExpr& e, const ProcHeader& h, std::vector<std::pair<LookupMemo*, int>>& out);

// The lookups of a name that is one of the formals, with the formal's number.
void add_memo(const std::string& name, LookupMemo& memo, const ProcHeader& h,
              std::vector<std::pair<LookupMemo*, int>>& out) {
    // The list keeps plain pointers into the compiled expressions, so the lookups must stay where
    // they are for as long as the procedure header uses them.
    for (size_t k = 0; k < h.formals.size(); ++k)
        if (h.formals[k].name == name) out.emplace_back(&memo, static_cast<int>(k));
}

void add_memos(CompiledExpr& e, const ProcHeader& h, std::vector<std::pair<LookupMemo*, int>>& out) {
    for (CompiledOperand& o : e.operands) {
        if (o.kind != CompiledOperand::kLiteral) add_memo(o.name, o.memo, h, out);
        // An operand with an index has an expression of its own, whose names may be formals too.
        if (o.index) add_memos(*o.index, h, out);
    }
}

// Walks the body from the parameter list over the decoded tags that follow straight on,
// collecting their lookups of the formals' names. True when it reached the END_PROC.
bool find_body_memos(ProcHeader& h, void (*end_proc)()) {
    Caches& c = rd().caches;
    std::vector<std::pair<LookupMemo*, int>> found;
    int p = h.end;
    // The limit bounds the work for a long body and ends the walk if the successors ever run in a
    // circle.
    for (int tags = 0; tags < 256; ++tags) {
        int q = straight_successor(p);
        if (q < 0 || rd().src[static_cast<size_t>(q)] != '<') break;
        size_t slot = static_cast<size_t>(q);
        if (slot >= c.tag_at.size() || c.tag_at[slot] <= 0) break;
        TagEntry& t = c.tags[static_cast<size_t>(c.tag_at[slot] - 1)];
        if (!t.handler_known) break;
        if (t.handler == end_proc) {
            h.formal_memos = std::move(found);
            return true;
        }
        // A tag that has not been decoded yet ends the walk. Later calls try again, when more of
        // the body may have run.
        if (!t.handler || !t.decoded) break;
        DecodedStatement& st = *t.decoded;
        for (int i = 0; i < st.count; ++i) {
            DecodedParam& dp = st.params[i];
            ParamEntry& e = *dp.entry;
            if (e.cls == ParamEntry::kName) {
                // A name can be read as a value and written as a result, and each use has its own
                // memo, so both are collected.
                add_memo(e.name, e.memo, h, found);
                add_memo(e.name, e.result, h, found);
            }
            add_memos(dp.expr, h, found);
            if (dp.target.usable) {
                add_memo(dp.target.name, dp.target.memo, h, found);
                add_memos(dp.target.index, h, found);
            }
        }
        p = st.end;
    }
    h.formal_memos = std::move(found);  // the part up to where the walk stopped
    return false;
}

}  // namespace

// Enters a procedure from the call and header kept by earlier calls, doing the work of
// call_procedure_by_name and cmd_proc in one go. Returns 0 when a requirement is not met, before
// any call state has changed, so the ordinary call can still be made. Returns 1 when the body is
// to be read from pos, and 2 when its first tag is already loaded as the current command.
int enter_remembered_call(TagEntry& call) {
    Reader& r = rd();
    Flow& f = fl();
    Vars& v = state().vars;
    CallSite* site = call.call.get();
    if (!site || !hooks().call_sites || call.label < 0 || site->start != call.name_end) return 0;
    // A full call stack is left to the ordinary path, which reports the error.
    if (static_cast<int>(f.call_stack.size()) >= kMaxCalls) return 0;
    const int at = f.labels[static_cast<size_t>(call.label)].position;
    Caches& c = r.caches;
    // tag_at holds the place in tags plus one, so 0 means no entry for that position.
    if (static_cast<size_t>(at) >= c.tag_at.size() || c.tag_at[static_cast<size_t>(at)] <= 0)
        return 0;
    TagEntry& proc = c.tags[static_cast<size_t>(c.tag_at[static_cast<size_t>(at)] - 1)];
    ProcHeader* h = proc.proc.get();
    if (!h || h->start != proc.name_end || !proc.handler_known || proc.handler != cmd_proc ||
        !direct_formals(*h) || site->args.size() != h->formals.size())
        return 0;
    if (v.tables[kInt].count + h->ints >= kTableCapacity - 1 ||
        v.tables[kFloat].count + h->floats >= kTableCapacity - 1)
        return 0;
    // The arguments are checked against the object names only when object_changes has moved since
    // the last look. An argument that names an object needs the full binding.
    if (site->objects_seen != v.object_changes) {
        site->objects_seen = v.object_changes;
        site->no_objects = true;
        for (const std::string& a : site->args)
            if (!a.empty() && !(a[0] >= '0' && a[0] <= '9') && v.object_names.count(a))
                site->no_objects = false;
    }
    if (!site->no_objects) return 0;
    // The body is searched again on later calls because its tags are decoded as they run, but at
    // most 64 times, so a body that cannot be walked to its end does not cost a search at each
    // call.
    if (!h->body_known && h->body_tries < 64) {
        ++h->body_tries;
        h->body_known = find_body_memos(*h, cmd_end_proc);
    }

    // The call, as call_procedure_by_name makes it from the remembered arguments.
    r.read_mode = kModeRaw;
    ++v.depth;
    open_scope();
    f.call_site = nullptr;
    f.call_has_args = true;
    f.call_stack.push_back(call.name_end);  // below the limit, checked above
    // The raw reader's state is set to what reading the last argument would leave. The text is
    // copied only if it differs.
    if (!same_text(r.raw, site->args.back())) r.raw = site->args.back();
    r.quoted = site->last_quoted;
    r.raw_last = true;
    ++c.site_calls;
    ++c.direct_calls;
    f.loop_frames.push_back(LoopFrame{f.brace_depth, f.loop_height});
    // The PROC tag as the tag reader reads it and its handler declares and binds. Its
    // name becomes the current command's before anything that may report an error;
    // otherwise the body's first tag replaces it before anyone reads it.
    r.tag_start = at;
    r.pos = proc.name_end;
    c.current = &proc;
    f.call_entry = false;
    bool named = false;
    // Copies the name at most once and only where it can be seen, which spares the string
    // assignment on the usual path.
    auto name_proc = [&] {
        if (!named) r.cmd = proc.name;
        named = true;
    };
    // Declared as declare_again would: the names differ from each other and the new
    // scope holds nothing else yet; the tables' room was checked above.
    const size_t n = h->formals.size();
    int slots[kMaxProcArguments];
    for (size_t k = 0; k < n; ++k) {
        const ProcFormal& p = h->formals[k];
        slots[k] = declare_checked(p.name, p.kind, p.index_entry, p.numeric_entry);
    }
    r.pos = h->end;
    // Bound as bind_parameter binds an argument that names no STRING or resource.
    for (size_t k = 0; k < n; ++k) {
        double value;
        // An argument made only of literals was worked out when the call was first read, so it
        // needs neither evaluation nor the caller's view.
        if (site->constant[k]) {
            value = site->values[k];
        } else {
            set_caller_view(true);
            if (!run_compiled_expression(site->exprs[k], value)) {
                name_proc();
                value = evaluate_by_rewriting(site->args[k]);
            }
            set_caller_view(false);
        }
        if (h->formals[k].kind == kFloat) {
            var(kFloat, slots[k]).fval = value;
        } else if (value > -2147483649.0 && value < 2147483648.0) {
            var(kInt, slots[k]).ival = static_cast<int>(value);  // as write_result does
        } else {
            name_proc();
            write_result(ResultDesc{kInt, slots[k], nullptr}, value);
        }
    }
    // The body's lookups of the formals find the slots just declared.
    for (const auto& [memo, k] : h->formal_memos) {
        // Each memo is filled as if the name had just been looked up at this depth. This must come
        // after the declarations, because the slot numbers can differ from call to call.
        const ProcFormal& p = h->formals[static_cast<size_t>(k)];
        *memo = LookupMemo{p.numeric_entry, p.numeric_entry->version, v.depth, false, p.kind,
                           slots[k]};
    }
    // The first tag of the body, read as the statement advance would read it.
    if (h->first == -2) h->first = straight_successor(h->end);
    const int q = h->first;
    // This shortcut needs the body to start directly with a tag that has been read before.
    // Otherwise the name of the PROC is set and the caller reads on from the end of the parameter
    // list.
    if (q >= 0 && r.src[static_cast<size_t>(q)] == '<' && c.tag_at[static_cast<size_t>(q)] > 0) {
        TagEntry& first = c.tags[static_cast<size_t>(c.tag_at[static_cast<size_t>(q)] - 1)];
        r.tag_start = q;
        r.cmd = first.name;
        r.pos = first.name_end;
        c.current = &first;
        return 2;
    }
    name_proc();
    return 1;
}

// Treats the current command as a procedure name. Returns false with nothing changed when there is
// no such name, and otherwise opens the scope, reads or recalls the arguments, saves the return
// state and moves to the PROC tag, where cmd_proc finishes the call.
bool call_procedure_by_name() {
    Reader& r = rd();
    Flow& f = fl();
    // Labels change only with the source, which also forgets the tag entries.
    TagEntry* tag = r.caches.current;
    int entry = tag && tag->label >= 0 ? tag->label : find_label(r.cmd, true);
    if (entry < 0) return false;
    if (tag) tag->label = entry;
    Vars& v = state().vars;
    ++v.depth;
    // Tells the PROC tag about to be read that it is being called and not passed over.
    f.call_entry = true;
    open_scope();
    int p = r.pos;
    while (p < src_len() && is_blank(r.src[p])) ++p;
    f.call_site = nullptr;
    if (p < src_len() && r.src[p] == '>') {
        f.call_args.clear();
        f.call_has_args = false;
        push_return(p + 1);
    } else {
        f.call_has_args = true;
        // With arguments the return position lies right behind the name, inside the call tag. It
        // must be saved before the arguments are read, since that moves pos.
        push_return(r.pos);
        CallSite* site = tag && hooks().call_sites ? tag->call.get() : nullptr;
        if (site && site->start == r.pos) {
            // The texts the raw parameter reader gave at the first call, and its state
            // after the last of them.
            // The procedure binds from the site's own list (f.call_site), not call_args.
            r.raw = site->args.back();
            r.quoted = site->last_quoted;
            r.raw_last = true;
            r.pos = site->end;
            f.call_site = site;
            ++r.caches.site_calls;
        } else {
            int start = r.pos;
            f.call_args.clear();
            for (;;) {
                if (static_cast<int>(f.call_args.size()) + 1 >= kMaxProcArguments)
                    fatal("Error: Too many parameters for PROCEDURE\n");
                f.call_args.push_back(raw_param());
                if (r.raw_last) break;
            }
            // An argument that starts with '$' stands for the present content of a STRING, so its
            // expression can change between calls. One such argument keeps the whole call from
            // being remembered.
            bool plain = true;
            for (const std::string& a : f.call_args) plain &= a.empty() || a[0] != '$';
            if (tag && !tag->call && plain && hooks().call_sites) {
                auto made = std::make_unique<CallSite>();
                made->start = start;
                made->end = r.pos;
                made->last_quoted = r.quoted;
                made->args = f.call_args;
                made->exprs.resize(made->args.size());
                made->constant.assign(made->args.size(), 0);
                made->values.assign(made->args.size(), 0.0);
                for (size_t k = 0; k < made->args.size(); ++k) {
                    CompiledExpr& e = made->exprs[k];
                    compile_expression(made->args[k], e);
                    // With literals alone the value cannot change, so it is stored: the argument
                    // 2*3 is kept as 6 and is not run again by the direct entry.
                    bool literal = e.usable;
                    for (const CompiledOperand& o : e.operands)
                        literal = literal && o.kind == CompiledOperand::kLiteral;
                    double value;
                    if (literal && run_compiled_expression(e, value)) {
                        made->constant[k] = 1;
                        made->values[k] = value;
                    }
                }
                tag->call = std::move(made);
            }
        }
    }
    // Taken before the move to the procedure, so the frame holds the caller's depth and height.
    push_loop_frame();
    r.pos = f.labels[static_cast<size_t>(entry)].position;
    return true;
}

namespace {

// The addresses of cmd_proc and cmd_end_proc also serve as marks: the direct call compares a tag's
// handler with them to recognise the start and the end of a procedure, so both tags must keep
// these handlers.
const CommandDef kDefs[] = {
    {"LABEL", cmd_label},   {"CP", cmd_cp},         {"IFE", cmd_ife},
    {"IFB", cmd_ifb},       {"IFS", cmd_ifs},       {"IFBE", cmd_ifbe},
    {"IFSE", cmd_ifse},     {"IFNE", cmd_ifne},     {"IFW", cmd_ifw},
    {"IFWE", cmd_ifwe},     {"ELSE", cmd_else},     {"AND", cmd_and},
    {"OR", cmd_or},         {"NOT", cmd_not},       {"JPBE", cmd_jpbe},
    {"JPSE", cmd_jpse},     {"JPE", cmd_jpe},       {"JPNE", cmd_jpne},
    {"JPB", cmd_jpb},       {"JPS", cmd_jps},       {"JP", cmd_jp},
    {"PROC", cmd_proc},     {"END_PROC", cmd_end_proc}, {"CALLBE", cmd_callbe},
    {"CALLSE", cmd_callse}, {"CALLE", cmd_calle},   {"CALLNE", cmd_callne},
    {"CALLB", cmd_callb},   {"CALLS", cmd_calls},   {"CALL", cmd_call},
    {"RET", cmd_ret},       {"EXIT", cmd_exit},
};

}  // namespace

const CommandTable kFlowCommands = table_of(kDefs);

}  // namespace zor::core
