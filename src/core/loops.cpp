// WHILE and FOR loops, BREAK and CONTINUE. A loop's body is the next { } block; the
// closing brace brings the read position back to the loop tag (see loop_brace_closed).
#include "core/errors.h"
#include "core/expr.h"
#include "core/flow.h"
#include "core/reader.h"
#include "core/state.h"

namespace zor::core {

namespace {

// Runs the WHILE and FOR tags and the two tags that leave or restart a loop. Entries are indexed
// by nesting height: a loop tag fills the entry at loop_height and then raises the height, so the
// innermost open loop is the entry just below it. An entry outlives its loop, and what BREAK or
// CONTINUE leaves in it tells the next FOR at that height whether to start afresh or run another
// pass.
Flow& fl() { return state().flow; }

LoopEntry& entry_at(int i) { return fl().loops[static_cast<size_t>(i)]; }

// Must come after the entry is filled, since it moves loop_height past it. The error is raised on
// reaching kMaxLoops, so at most kMaxLoops - 1 loops can be open.
void raise_height() {
    Flow& f = fl();
    if (f.loop_height + 1 > f.loops_touched) f.loops_touched = f.loop_height + 1;
    if (++f.loop_height >= kMaxLoops) fatal("Error: Too many nested loops\n");
}

void record_start(LoopEntry& e) {
    e.start = state().rd.tag_start;
    e.depth = fl().brace_depth;
}

void cmd_while() {
    count_check(0);
    LoopEntry& e = entry_at(fl().loop_height);
    record_start(e);
    // The entry may still hold the texts of a FOR that ran at this height.
    e.var_text.clear();
    e.next_text.clear();
    e.has_next = false;
    raise_height();
}

void cmd_for() {
    count_check(3);
    LoopEntry& e = entry_at(fl().loop_height);
    record_start(e);
    bool has_var = !e.var_text.empty(), has_next = e.has_next;
    // Equal flags mean a first pass, which sets the variable. Only var_text being set means a
    // later pass, the state CONTINUE leaves.
    if (has_var == has_next) {
        e.var_text = param_text(kModeRaw);
        ResultDesc d = resolve_result_variable(e.var_text);
        if (d.kind != kInt && d.kind != kFloat && d.kind != kMatrix)
            fatal("Error: Argument '%s' is not a numeric variable.\n", e.var_text.c_str());
        Num first = number_param();
        if (d.kind == kInt)
            write_result(d, first.integer);
        else
            write_result(d, first.value);
    } else if (has_var) {
        // Skipped unevaluated: running the start value again would reset the variable on every
        // pass.
        skip_param();
        skip_param();
    } else {
        fatal("Internal Error: FOR failure.\n");
    }
    const std::string& next = raw_mode_param();
    if (e.next_text != next) e.next_text = next;
    e.has_next = !next.empty();
    raise_height();
}

}  // namespace

bool for_next_pass(const ParamEntry& next, int end) {
    Flow& f = fl();
    // Nothing is changed before the last refusal, so the handler can still run the tag from an
    // untouched entry.
    LoopEntry& e = entry_at(f.loop_height);
    // Only a later pass; the first pass sets the variable through the handler.
    if (e.var_text.empty() || e.has_next) return false;
    // The next text as raw_mode_param() gives it without the full reader.
    if (next.cls == ParamEntry::kDollar ||
        (next.cls == ParamEntry::kNumber && next.text.size() > static_cast<size_t>(kMaxNumberText)))
        return false;
    state().rd.pos = end;
    record_start(e);
    if (!same_text(e.next_text, next.text)) e.next_text = next.text;
    e.has_next = !next.text.empty();
    raise_height();
    return true;
}

namespace {

// Removes the innermost loop for BREAK and CONTINUE.
LoopEntry& pop_innermost() {
    Flow& f = fl();
    LoopEntry& e = entry_at(--f.loop_height);
    if (f.brace_depth < e.depth) fatal("Internal Error: num_paran < whl_paran[whl_pos]\n");
    return e;
}

void cmd_break() {
    count_check(0);
    Flow& f = fl();
    bool owned_by_caller = !f.loop_frames.empty() && f.loop_frames.back().loop_height == f.loop_height;
    if (f.loop_height == 0 || owned_by_caller) fatal("Error: Break without WHILE or FOR\n");
    LoopEntry& e = pop_innermost();
    Reader& r = state().rd;
    int n = static_cast<int>(r.src.size());
    // Skips to just after the brace that closes the loop's body. With the tag at depth 1 and BREAK
    // at depth 3, two unmatched '}' are passed.
    while (f.brace_depth != e.depth) {
        if (r.pos >= n) fatal("Error: Missing closed brace\n");
        char c = r.src[r.pos++];
        if (c == '{') ++f.brace_depth;
        if (c == '}') --f.brace_depth;
    }
    e.start = -1;
    e.depth = -1;
    e.var_text.clear();
    e.next_text.clear();
    e.has_next = false;
}

void cmd_continue() {
    count_check(0);
    Flow& f = fl();
    if (f.loop_height == 0) fatal("Error: CONTINUE without WHILE or FOR\n");
    LoopEntry& e = pop_innermost();
    // No scan is needed when going back: the tag's own depth is restored with its position.
    // var_text stays, so a FOR resumes as a later pass.
    f.brace_depth = e.depth;
    state().rd.pos = e.start;
    e.start = -1;
    e.depth = -1;
    e.has_next = false;
}

const CommandDef kDefs[] = {
    {"WHILE", cmd_while},
    {"FOR", cmd_for},
    {"BREAK", cmd_break},
    {"CONTINUE", cmd_continue},
};

}  // namespace

const CommandTable kLoopCommands = table_of(kDefs);

}  // namespace zor::core
