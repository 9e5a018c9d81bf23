// Compiled loops. A loop is compiled at its tag once the tags of its condition and
// body have been decoded: the steps list the loop tag, the condition, the braces with
// their jump targets, and the statements with their operands. Each run binds the
// operands' variables to their slots (nothing in such a body declares or removes a
// variable, so the bindings hold for the run) and then runs passes until the condition
// fails, a step meets something it cannot do exactly, or the pass budget is spent. In
// every case the read position is left where the text path would read on, with the
// state the text path would have there.
#include "core/compiled_loop.h"

#include <cmath>
#include <cstdint>

#include "core/arith_update.h"
#include "core/decoded.h"
#include "core/expr.h"
#include "core/flow.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/vars.h"

namespace zor::core {

namespace {

// A loop whose parts are not decoded yet is tried again at its 2nd, 4th, 8th ... run,
// up to this one (a tag in an IF block may run for the first time late).
constexpr int kLastCompileRun = 1 << 16;
// Passes per run: the main loop sees the loop tag again after these, as it would have
// after every pass, so a bounded walk over an endless loop still ends.
constexpr int kPassBudget = 64;
// Steps at most in one compiled loop.
constexpr size_t kMaxSteps = 256;

Reader& rd() { return state().rd; }
Flow& fl() { return state().flow; }

bool is_statement(int op) { return op >= kOpLd && op <= kOpMul; }
bool is_test(int op) { return op >= kOpIfe && op <= kOpIfwe; }

char src_at(int p) { return rd().src[static_cast<size_t>(p)]; }

// The remembered tag at pos when it is a decoded built-in command.
TagEntry* decoded_at(int pos) {
    Caches& c = rd().caches;
    size_t slot = static_cast<size_t>(pos);
    if (pos < 0 || slot >= c.tag_at.size() || c.tag_at[slot] <= 0) return nullptr;
    TagEntry& t = c.tags[static_cast<size_t>(c.tag_at[slot] - 1)];
    if (!t.handler_known || !t.handler || !t.decoded) return nullptr;
    return &t;
}

// Where the block gate's skip of the '{' at p ends: after the matching '}', counting
// every brace character on the way.
int after_block(int p) {
    const std::string& s = rd().src;
    int n = static_cast<int>(s.size()), depth = 0;
    for (; p < n; ++p) {
        if (s[static_cast<size_t>(p)] == '{') ++depth;
        if (s[static_cast<size_t>(p)] == '}' && --depth == 0) return p + 1;
    }
    return n;
}

// The remembered tag at pos when it calls a procedure (its label is known from an
// earlier call), with the position its call returns to.
TagEntry* call_at(int pos, int& ret) {
    Caches& c = rd().caches;
    size_t slot = static_cast<size_t>(pos);
    if (pos < 0 || slot >= c.tag_at.size() || c.tag_at[slot] <= 0) return nullptr;
    TagEntry& t = c.tags[static_cast<size_t>(c.tag_at[slot] - 1)];
    if (!t.handler_known || t.handler || t.label < 0) return nullptr;
    // As the call finds it: after the blanks, a '>' means no arguments and the call
    // returns after it; otherwise it returns to where its arguments start.
    const std::string& s = rd().src;
    int p = t.name_end, n = static_cast<int>(s.size());
    while (p < n && is_blank(s[static_cast<size_t>(p)])) ++p;
    ret = p < n && s[static_cast<size_t>(p)] == '>' ? p + 1 : t.name_end;
    return &t;
}

bool make_value(DecodedParam& p, LoopValue& v) {
    ParamEntry& e = *p.entry;
    switch (e.cls) {
        case ParamEntry::kNumber:
            if (e.text.size() > static_cast<size_t>(kMaxNumberText)) return false;
            v.kind = LoopValue::kConst;
            v.value = e.number;
            v.integer = e.integer;
            return true;
        case ParamEntry::kName:
            v.kind = LoopValue::kIntVar;  // INT or FLOAT: settled when bound
            v.entry = &e;
            v.negate = e.negate;
            return true;
        case ParamEntry::kExpression:
            if (!p.expr.usable) return false;
            v.kind = LoopValue::kExpr;
            v.expr = &p.expr;
            return true;
        default:
            return false;
    }
}

bool make_target(DecodedParam& p, LoopTarget& t) {
    ParamEntry& e = *p.entry;
    if (p.plain_name) {
        t.kind = LoopTarget::kIntVar;
        t.entry = &e;
        return true;
    }
    if (e.cls == ParamEntry::kExpression && p.target.usable) {
        t.kind = LoopTarget::kElement;
        t.element = &p.target;
        return true;
    }
    return false;
}

bool add_tag(CompiledLoop& loop, int at, TagEntry& tag) {
    DecodedStatement& st = *tag.decoded;
    LoopStep s;
    s.at = at;
    s.tag = &tag;
    s.op = st.op;
    if (is_statement(st.op)) {
        s.kind = LoopStep::kStatement;
        if (!make_target(st.params[0], s.target)) return false;
        if (st.count == 2 && !make_value(st.params[1], s.values[0])) return false;
    } else if (is_test(st.op)) {
        s.kind = LoopStep::kTest;
        s.count = st.count;
        for (int i = 0; i < st.count; ++i)
            if (!make_value(st.params[i], s.values[i])) return false;
    } else {
        return false;
    }
    loop.steps.push_back(s);
    return true;
}

void add_brace(CompiledLoop& loop, LoopStep::Kind kind, int at) {
    LoopStep s;
    s.kind = kind;
    s.at = at;
    loop.steps.push_back(s);
}

// The body of a loop (open -1), or of the IF block whose '{' is at open, from the
// position p where reading goes on after its '{' (the tag reader's scan: only a tag or
// a '}' may come next). Returns the position of the '}' that closes it, or -1 when it
// cannot be compiled. In an IF block, a tag that is not decoded (yet) hands over to the
// text path when the block is entered.
// A loop body whose own tag (outside IF blocks) can never be compiled sets `hopeless`.
int compile_block(CompiledLoop& loop, int p, int open, bool& hopeless) {
    while (loop.steps.size() < kMaxSteps) {
        if (p < 0) return -1;
        char c = src_at(p);
        if (c == '}') return p;
        if (c != '<') return -1;
        int ret = 0;
        if (TagEntry* call = call_at(p, ret)) {
            // The text path reads on from the return position after the call.
            int next = straight_successor(ret);
            if (next < 0 || (src_at(next) != '<' && src_at(next) != '}')) return -1;
            LoopStep s;
            s.kind = LoopStep::kCall;
            s.at = p;
            s.tag = call;
            s.skip_to = ret;
            loop.steps.push_back(s);
            p = next;
            continue;
        }
        TagEntry* tag = decoded_at(p);
        int op = tag ? tag->decoded->op : kOpNone;
        if (open >= 0 && !is_statement(op)) {
            int close = after_block(open) - 1;
            if (close <= p || src_at(close) != '}') return -1;
            add_brace(loop, LoopStep::kLeave, p);
            return close;
        }
        if (!tag || !add_tag(loop, p, *tag)) {
            if (open < 0 && !tag && static_cast<size_t>(p) < rd().caches.tag_at.size() &&
                rd().caches.tag_at[static_cast<size_t>(p)] > 0 &&
                never_decoded(rd().caches.tags[static_cast<size_t>(rd().caches.tag_at[static_cast<size_t>(p)] - 1)]))
                hopeless = true;
            return -1;
        }
        int next = straight_successor(tag->decoded->end);  // the statement advance's scan
        if (next < 0) return -1;
        if (is_statement(op)) {
            if (src_at(next) != '<' && src_at(next) != '}') return -1;
            p = next;
            continue;
        }
        // An IF command in the body: its block follows at once.
        if (src_at(next) != '{') return -1;
        size_t at = loop.steps.size();
        add_brace(loop, LoopStep::kOpenInner, next);
        bool inner_hopeless = false;  // a tag in an IF block hands over when reached
        int close = compile_block(loop, straight_successor(next + 1), next, inner_hopeless);
        if (close < 0 || after_block(next) != close + 1) return -1;
        add_brace(loop, LoopStep::kCloseInner, close);
        loop.steps[at].skip_to = close + 1;
        loop.steps[at].jump = static_cast<int>(loop.steps.size());
        // The tag reader's scan after the '}': a tag (never ELSE, which is not decoded)
        // or the '}' that closes the body.
        p = straight_successor(close + 1);
        if (p >= 0 && src_at(p) != '<' && src_at(p) != '}') return -1;
    }
    return -1;
}

std::unique_ptr<CompiledLoop> compile(TagEntry& tag, int start, bool& hopeless) {
    auto loop = std::make_unique<CompiledLoop>();
    loop->start = start;
    int after;
    if (tag.name == "FOR") {
        if (!tag.decoded || tag.decoded->op != kOpFor) return nullptr;
        const ParamEntry& next = *tag.decoded->params[2].entry;
        if (next.cls == ParamEntry::kDollar || next.text.empty() ||
            next.text.size() > static_cast<size_t>(kMaxNumberText))
            return nullptr;
        loop->is_for = true;
        loop->next_text = next.text;
        compile_expression(next.text, loop->next);
        if (!loop->next.usable) return nullptr;
        loop->next_value.kind = LoopValue::kExpr;
        loop->next_value.expr = &loop->next;
        after = tag.decoded->end;
    } else if (tag.name == "WHILE") {
        if (tag.name_end >= static_cast<int>(rd().src.size()) || src_at(tag.name_end) != '>')
            return nullptr;
        after = tag.name_end;
    } else {
        tag.loop_runs = -1;  // not a loop: never tried again
        return nullptr;
    }
    add_brace(*loop, LoopStep::kHead, start);
    int cond = straight_successor(after);
    if (cond < 0 || src_at(cond) != '<') return nullptr;
    TagEntry* test = decoded_at(cond);
    if (!test || !is_test(test->decoded->op) || !add_tag(*loop, cond, *test)) return nullptr;
    int open = straight_successor(test->decoded->end);
    if (open < 0 || src_at(open) != '{') return nullptr;
    add_brace(*loop, LoopStep::kOpen, open);
    int close = compile_block(*loop, straight_successor(open + 1), -1, hopeless);
    if (close < 0) return nullptr;
    add_brace(*loop, LoopStep::kCloseBody, close);
    return loop;
}

// ---- running ----

// An expression "n+5", "n-5" or "5-n" (n an INT variable, 5 a whole literal) gives
// the same result through the compiled form as through this sum: whole numbers far
// below its magnitude limit, exact in a double, never a negative zero.
void bind_int_form(LoopValue& v) {
    v.int_form = false;
    const CompiledExpr& c = *v.expr;
    if (c.operands.size() != 2 || (c.ops[0] != '+' && c.ops[0] != '-')) return;
    const CompiledOperand& a = c.operands[0];
    const CompiledOperand& b = c.operands[1];
    bool literal_first = a.kind == CompiledOperand::kLiteral;
    CompiledOperand& named = const_cast<CompiledOperand&>(literal_first ? b : a);
    const CompiledOperand& lit = literal_first ? a : b;
    if (a.sign || b.sign || named.kind != CompiledOperand::kVariable ||
        lit.kind != CompiledOperand::kLiteral)
        return;
    double l = lit.literal;
    if (!(std::fabs(l) <= 2147483648.0) || l != std::trunc(l) || (l == 0 && std::signbit(l)))
        return;
    Found f = numeric_memo_find(named.name, named.memo);
    if (f.kind != kInt) return;
    v.slot = &var(kInt, f.index).ival;
    v.literal = static_cast<int64_t>(l);
    v.literal_first = literal_first;
    v.op = c.ops[0];
    v.int_form = true;
}

bool bind_value(LoopValue& v) {
    if (v.kind == LoopValue::kExpr) bind_int_form(v);
    if (!v.entry) return true;
    Found f = numeric_memo_find(v.entry->name, v.entry->memo);
    if (f.kind == kInt) {
        v.kind = LoopValue::kIntVar;
        v.slot = &var(kInt, f.index).ival;
        return true;
    }
    if (f.kind == kFloat) {
        v.kind = LoopValue::kFloatVar;
        v.slot = &var(kFloat, f.index).fval;
        return true;
    }
    return false;
}

bool bind_target(LoopTarget& t) {
    if (t.kind == LoopTarget::kElement) return true;
    Found f = numeric_memo_find(t.entry->name, t.entry->result);
    if (f.kind == kInt) {
        t.kind = LoopTarget::kIntVar;
        t.slot = &var(kInt, f.index).ival;
        return true;
    }
    if (f.kind == kFloat) {
        t.kind = LoopTarget::kFloatVar;
        t.slot = &var(kFloat, f.index).fval;
        return true;
    }
    return false;
}

// A value as the parameter-text reader gives it in value mode (see value_of in
// decoded.cpp): INT values exactly, FLOAT values and results through their text.
inline bool read_value(const LoopValue& v, Num& out) {
    switch (v.kind) {
        case LoopValue::kConst:
            out = Num{v.value, v.integer};
            return true;
        case LoopValue::kIntVar: {
            long long x = *static_cast<const int*>(v.slot);
            if (v.negate) x = -x;
            out = Num{static_cast<double>(x),
                      static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(x)))};
            return true;
        }
        case LoopValue::kFloatVar: {
            double x = *static_cast<const double*>(v.slot);
            double t = round_to_text(v.negate ? -x : x);
            out = Num{t, atoi_of_float_text(t)};
            return true;
        }
        default: {
            double x;
            if (v.int_form) {
                int64_t n = *static_cast<const int*>(v.slot);
                x = static_cast<double>(v.op == '+' ? n + v.literal
                                                    : (v.literal_first ? v.literal - n : n - v.literal));
            } else if (!run_compiled_expression(*v.expr, x)) {
                return false;
            }
            double t = round_to_text(x);
            out = Num{t, atoi_of_float_text(t)};
            return true;
        }
    }
}

// An arithmetic statement, as the decoded statement runs it.
bool run_statement(const LoopStep& s) {
    Num v{0, 0};
    if (s.op != kOpInc && s.op != kOpDec && !read_value(s.values[0], v)) return false;
    const LoopTarget& t = s.target;
    if (t.kind == LoopTarget::kIntVar) {
        int32_t& x = *static_cast<int32_t*>(t.slot);
        switch (s.op) {
            case kOpLd: x = v.integer; break;
            case kOpInc: x = wrap(int64_t{x} + 1); break;
            case kOpDec: x = wrap(int64_t{x} - 1); break;
            case kOpAdd: x = wrap(int64_t{x} + v.integer); break;
            case kOpSub: x = wrap(int64_t{x} - v.integer); break;
            default: x = wrap(int64_t{x} * v.integer); break;
        }
        return true;
    }
    if (t.kind == LoopTarget::kFloatVar) {
        double& x = *static_cast<double*>(t.slot);
        switch (s.op) {
            case kOpLd: x = v.value; break;
            case kOpInc: x = x + 1; break;
            case kOpDec: x = x - 1; break;
            case kOpAdd: x = x + v.value; break;
            case kOpSub: x = x - v.value; break;
            default: x = x * v.value; break;
        }
        return true;
    }
    ResultDesc d;
    if (!run_element_target(*t.element, d)) return false;
    int32_t iv = v.integer;
    double dv = v.value;
    switch (s.op) {
        case kOpLd:
            if (d.kind == kInt)
                var(kInt, d.index).ival = v.integer;
            else
                write_result(d, v.value);
            break;
        case kOpInc:
        case kOpDec: {
            int step = s.op == kOpInc ? 1 : -1;
            update(d, [step](int32_t i) { return wrap(int64_t{i} + step); },
                   [step](double x) { return x + step; });
            break;
        }
        case kOpAdd:
            update(d, [iv](int32_t i) { return wrap(int64_t{i} + iv); },
                   [dv](double x) { return x + dv; });
            break;
        case kOpSub:
            update(d, [iv](int32_t i) { return wrap(int64_t{i} - iv); },
                   [dv](double x) { return x - dv; });
            break;
        default:
            update(d, [iv](int32_t i) { return wrap(int64_t{i} * iv); },
                   [dv](double x) { return x * dv; });
            break;
    }
    return true;
}

// An IF command's test, as the decoded statement runs it; false when a value cannot be
// read here.
bool run_test(const LoopStep& s, bool& holds) {
    Num v[3];
    for (int i = 0; i < s.count; ++i)
        if (!read_value(s.values[i], v[i])) return false;
    Reader& r = rd();
    for (int i = 0; i < s.count; ++i) r.params[static_cast<size_t>(i) + 1] = v[i].value;
    r.last_value = v[s.count - 1].value;
    float a = static_cast<float>(v[0].value), b = static_cast<float>(v[1].value);
    switch (s.op) {
        case kOpIfe: holds = a == b; break;
        case kOpIfne: holds = a != b; break;
        case kOpIfb: holds = a > b; break;
        case kOpIfs: holds = a < b; break;
        case kOpIfbe: holds = a >= b; break;
        case kOpIfse: holds = a <= b; break;
        default: {
            double x = a;
            double lo = v[1].value < v[2].value ? v[1].value : v[2].value;
            double hi = v[1].value < v[2].value ? v[2].value : v[1].value;
            holds = s.op == kOpIfwe ? (x >= lo && x <= hi) : (x > lo && x < hi);
            break;
        }
    }
    return true;
}

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The FOR variable as the loop continuation finds it by its memo: a plain INT or FLOAT
// name. Anything else is left to the text path.
bool bind_loop_variable(CompiledLoop& loop, const std::string& text, int*& ivar, double*& fvar) {
    if (!same_text(loop.var_text, text)) {
        if (text.empty() || !is_name_start(text[0])) return false;
        for (char c : text)
            if (!is_name_char(c)) return false;
        if (looks_numeric(text)) return false;
        loop.var_text = text;
        loop.var_memo = LookupMemo{};
    }
    Found f = numeric_memo_find(loop.var_text, loop.var_memo);
    if (f.kind == kInt) ivar = &var(kInt, f.index).ival;
    else if (f.kind == kFloat) fvar = &var(kFloat, f.index).fval;
    else return false;
    return true;
}

// Binds every operand of the steps to its variable's slot; false when one is not an
// INT or FLOAT variable now.
bool bind_steps(CompiledLoop& loop) {
    ++loop.binds;
    for (LoopStep& s : loop.steps) {
        if (s.kind == LoopStep::kStatement && !bind_target(s.target)) return false;
        for (LoopValue& v : s.values)
            if (!bind_value(v)) return false;
    }
    if (loop.is_for) bind_int_form(loop.next_value);
    return true;
}

// Statements the text path may run inside the procedure calls of one compiled run
// before the run hands over to the main loop (so a bounded walk still ends), and
// whether such calls are running (a compiled loop inside them leaves its calls to the
// text path).
constexpr long kCallStatements = 4096;
bool g_in_call = false;

struct InCall {
    InCall() { g_in_call = true; }
    ~InCall() { g_in_call = false; }
};

}  // namespace

bool run_compiled_loop(TagEntry& tag) {
    if (!tag.loop) {
        // Called by try_compiled_loop at the runs that try compiling.
        bool hopeless = false;
        if (hooks().compiled_loops) tag.loop = compile(tag, rd().tag_start, hopeless);
        if (!tag.loop) {
            // A body tag that will never be decoded: this source never compiles the loop.
            if (hopeless || tag.loop_runs >= kLastCompileRun) tag.loop_runs = -1;
            return false;
        }
    } else if (!hooks().compiled_loops) {
        return false;
    }
    Reader& r = rd();
    Flow& f = fl();
    CompiledLoop& loop = *tag.loop;
    if (r.tag_start != loop.start) return false;
    if (!bind_steps(loop)) return false;
    int* ivar = nullptr;
    double* fvar = nullptr;
    if (loop.is_for) {
        const LoopEntry& e = f.loops[static_cast<size_t>(f.loop_height)];
        // The first pass sets the variable: the tag's handler does that.
        if (e.var_text.empty() || e.has_next) return false;
        if (!bind_loop_variable(loop, e.var_text, ivar, fvar)) return false;
    }
    // The FOR variable's entry while the body runs (a call may bind it again).
    const int loop_entry = f.loop_height;
    const size_t n = loop.steps.size();
    bool started = false;  // whether anything has been changed yet
    const LoopStep* last = nullptr;  // the tag step run last
    // Hands over to the text path at position at (false: nothing was done at all).
    auto leave = [&](int at) {
        if (!started) return false;
        r.pos = at;
        return true;
    };
    // The same at a brace, which the text path reaches with the last tag it ran still
    // the current one (an error of the loop continuation is reported at that tag).
    auto leave_at_brace = [&](int at) {
        if (last) {
            r.tag_start = last->at;
            r.cmd = last->tag->name;
            r.caches.current = last->tag;
        }
        return leave(at);
    };
    long call_budget = kCallStatements;
    for (int pass = 0; pass < kPassBudget; ++pass) {
        for (size_t k = 0; k < n;) {
            const LoopStep& s = loop.steps[k];
            switch (s.kind) {
                case LoopStep::kHead: {
                    if (f.loop_height + 1 >= kMaxLoops) return leave(s.at);
                    LoopEntry& e = f.loops[static_cast<size_t>(f.loop_height)];
                    if (loop.is_for) {
                        if (e.var_text.empty() || e.has_next) return leave(s.at);
                        if (!same_text(e.next_text, loop.next_text)) e.next_text = loop.next_text;
                        e.has_next = true;
                    } else {
                        e.var_text.clear();
                        e.next_text.clear();
                        e.has_next = false;
                    }
                    e.start = loop.start;
                    e.depth = f.brace_depth;
                    if (f.loop_height + 1 > f.loops_touched) f.loops_touched = f.loop_height + 1;
                    ++f.loop_height;
                    started = true;
                    break;
                }
                case LoopStep::kTest: {
                    bool holds;
                    if (!f.conds.empty() || !run_test(s, holds)) return leave(s.at);
                    last = &s;
                    f.cond_pending = true;
                    f.conds.push_back(holds ? 1 : 0);
                    break;
                }
                case LoopStep::kOpen:
                    // A false condition: the block gate of the text path skips the body
                    // and ends the loop.
                    if (f.conds.back() == 0) return leave_at_brace(s.at);
                    f.cond_result = 0;
                    f.conds.clear();
                    f.cond_pending = false;
                    ++f.brace_depth;
                    break;
                case LoopStep::kOpenInner:
                    if (f.conds.back() == 1) {
                        f.cond_result = 0;
                        f.conds.clear();
                        f.cond_pending = false;
                        ++f.brace_depth;
                        break;
                    }
                    // The skip would end a loop opened at this depth: not this body's.
                    if (f.loop_height > 0 &&
                        f.loops[static_cast<size_t>(f.loop_height - 1)].depth == f.brace_depth)
                        return leave_at_brace(s.at);
                    f.conds.clear();
                    f.cond_pending = false;
                    f.cond_result = -1;
                    k = static_cast<size_t>(s.jump);
                    continue;
                case LoopStep::kCloseInner: {
                    int depth = f.brace_depth > 0 ? f.brace_depth - 1 : 0;
                    if (f.loop_height > 0 &&
                        f.loops[static_cast<size_t>(f.loop_height - 1)].depth == depth)
                        return leave_at_brace(s.at);
                    f.brace_depth = depth;
                    break;
                }
                case LoopStep::kCloseBody: {
                    int depth = f.brace_depth > 0 ? f.brace_depth - 1 : 0;
                    if (f.loop_height == 0) return leave_at_brace(s.at);
                    LoopEntry& e = f.loops[static_cast<size_t>(f.loop_height - 1)];
                    if (e.depth != depth || e.start != loop.start) return leave_at_brace(s.at);
                    double next = 0;
                    if (loop.is_for) {
                        const LoopValue& nv = loop.next_value;
                        if (nv.int_form) {
                            int64_t x = *static_cast<const int*>(nv.slot);
                            next = static_cast<double>(
                                nv.op == '+' ? x + nv.literal
                                             : (nv.literal_first ? nv.literal - x : x - nv.literal));
                        } else if (!run_compiled_expression(loop.next, next)) {
                            return leave_at_brace(s.at);
                        }
                        if (ivar && !(next > -2147483649.0 && next < 2147483648.0))
                            return leave_at_brace(s.at);
                    }
                    f.brace_depth = depth;
                    --f.loop_height;
                    e.start = -1;
                    e.depth = -1;
                    if (loop.is_for) {
                        if (ivar)
                            *ivar = static_cast<int>(next);
                        else
                            *fvar = next;
                        e.has_next = false;
                    }
                    ++r.caches.compiled_passes;
                    break;
                }
                case LoopStep::kLeave:
                    return leave(s.at);
                case LoopStep::kCall: {
                    if (g_in_call || call_budget <= 0) return leave(s.at);
                    // The call tag as the tag reader leaves it, run by the executor; then
                    // the text path runs until the call has returned.
                    TagEntry& t = *s.tag;
                    r.tag_start = s.at;
                    r.cmd = t.name;
                    r.pos = t.name_end;
                    r.caches.current = &t;
                    const int ret = s.skip_to;
                    const uint32_t loads = r.caches.loads;
                    const size_t height = f.call_stack.size();
                    const int depth = state().vars.depth;
                    const int loops = f.loop_height, braces = f.brace_depth;
                    const Slot* ints = var_count(kInt) ? &var(kInt, 0) : nullptr;
                    const Slot* floats = var_count(kFloat) ? &var(kFloat, 0) : nullptr;
                    const int int_count = var_count(kInt), float_count = var_count(kFloat);
                    const uint32_t binds = loop.binds;
                    {
                        InCall guard;
                        const int entered = enter_remembered_call(t);
                        if (entered != 1) execute();  // the call tag, or the body's first
                        const int end = static_cast<int>(r.src.size());
                        while (f.call_stack.size() > height && r.pos < end && call_budget > 0) {
                            --call_budget;
                            statement_advance();
                            execute();
                        }
                    }
                    // Anything but a plain return to this call's place: the main loop
                    // goes on from where the text path stands. After a source load the
                    // compiled loop itself is gone.
                    if (r.caches.loads != loads) return true;
                    if (f.call_stack.size() != height || r.pos != ret ||
                        state().vars.depth != depth || f.loop_height != loops ||
                        f.brace_depth != braces || !f.conds.empty() || f.cond_pending)
                        return true;
                    // The procedure's variables are gone again; when the tables hold the
                    // same slots where they were, every binding still holds. Otherwise
                    // the slots have moved (a table grew) and are bound again.
                    bool same = loop.binds == binds && var_count(kInt) == int_count &&
                                var_count(kFloat) == float_count &&
                                (int_count == 0 || &var(kInt, 0) == ints) &&
                                (float_count == 0 || &var(kFloat, 0) == floats);
                    if (!same) {
                        ivar = nullptr;
                        fvar = nullptr;
                        if (!bind_steps(loop)) return true;
                        if (loop.is_for) {
                            const LoopEntry& e = f.loops[static_cast<size_t>(loop_entry)];
                            if (!bind_loop_variable(loop, e.var_text, ivar, fvar)) return true;
                        }
                    }
                    last = nullptr;  // the text path's last tag (END_PROC) stays current
                    break;
                }
                default:
                    if (!run_statement(s)) return leave(s.at);
                    last = &s;
                    break;
            }
            ++k;
        }
    }
    r.pos = loop.start;
    return true;
}

}  // namespace zor::core
