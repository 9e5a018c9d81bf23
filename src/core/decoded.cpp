// Decoded statements. A tag is decoded after its parameters have been read and
// remembered by position (from its third run on): the command's work then reads the
// remembered entries directly. Each run first checks that every parameter can be read
// the fast way (known variables of the right kinds, compiled expressions in range);
// only then does it move the read position and do the work, so a run that gives up
// leaves everything as it was for the handler, which reports errors as always.
#include "core/decoded.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/arith_update.h"
#include "core/commands.h"
#include "core/compiled_loop.h"
#include "core/expr.h"
#include "core/flow.h"
#include "core/reader.h"
#include "core/vars.h"

namespace zor::core {

namespace {

using Op = DecodedOp;

struct OpName {
    const char* name;
    Op op;
    int count;
};

constexpr OpName kOps[] = {
    {"LD", kOpLd, 2},     {"INC", kOpInc, 1},   {"DEC", kOpDec, 1},   {"ADD", kOpAdd, 2},
    {"SUB", kOpSub, 2},   {"MUL", kOpMul, 2},   {"IFE", kOpIfe, 2},   {"IFNE", kOpIfne, 2},
    {"IFB", kOpIfb, 2},   {"IFS", kOpIfs, 2},   {"IFBE", kOpIfbe, 2}, {"IFSE", kOpIfse, 2},
    {"IFW", kOpIfw, 3},   {"IFWE", kOpIfwe, 3}, {"CP", kOpCp, 2},     {"FOR", kOpFor, 3},
};

// Tags that still miss a remembered parameter are tried again on later runs, a few
// times: a parameter is remembered from its second reading on.
constexpr int kDecodeTries = 4;

// Whether the first parameter is the command's result variable.
bool first_is_result(int op) { return op >= kOpLd && op <= kOpMul; }

bool decode(TagEntry& tag, DecodedStatement& out) {
    const OpName* found = nullptr;
    for (const OpName& o : kOps)
        if (tag.name == o.name) found = &o;
    if (!found) return false;
    if (tag.count != found->count || !tag.closed) return false;
    Caches& c = state().rd.caches;
    int pos = tag.name_end;
    for (int i = 0; i < found->count; ++i) {
        size_t slot = static_cast<size_t>(pos);
        if (slot >= c.param_at.size() || c.param_at[slot] <= 0) return false;
        ParamEntry& e = c.params[static_cast<size_t>(c.param_at[slot] - 1)];
        if (e.last != (i == found->count - 1)) return false;
        DecodedParam& p = out.params[i];
        p.entry = &e;
        if (i == 0 && first_is_result(found->op)) {
            p.plain_name = e.cls == ParamEntry::kName && !e.negate && e.name == e.text;
            if (e.cls == ParamEntry::kExpression) compile_element_target(e.text, p.target);
        } else if (e.cls == ParamEntry::kExpression) {
            compile_expression(e.text, p.expr);
        }
        pos = e.end;
    }
    out.op = found->op;
    out.count = found->count;
    out.end = pos;
    return true;
}

// A parameter read as a value, as number_param() reads it.
bool value_of(DecodedParam& p, Num& out) {
    ParamEntry& e = *p.entry;
    switch (e.cls) {
        case ParamEntry::kNumber:
            if (e.text.size() > static_cast<size_t>(kMaxNumberText)) return false;
            out = Num{e.number, e.integer};
            return true;
        case ParamEntry::kName: {
            Found f = numeric_memo_find(e.name, e.memo);
            if (f.kind == kInt) {
                long long v = var(kInt, f.index).ival;
                if (e.negate) v = -v;
                out = Num{static_cast<double>(v),
                          static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(v)))};
                return true;
            }
            if (f.kind == kFloat) {
                double v = var(kFloat, f.index).fval;
                double t = round_to_text(e.negate ? -v : v);
                out = Num{t, atoi_of_float_text(t)};
                return true;
            }
            return false;
        }
        case ParamEntry::kExpression: {
            double v;
            if (!run_compiled_expression(p.expr, v)) return false;
            double t = round_to_text(v);
            out = Num{t, atoi_of_float_text(t)};
            return true;
        }
        default:
            return false;
    }
}

// A parameter read as a numeric result variable (INT, FLOAT or MATRIX element), as
// result_param() reads it.
bool result_of(DecodedParam& p, ResultDesc& d) {
    ParamEntry& e = *p.entry;
    if (p.plain_name) {
        Found f = numeric_memo_find(e.name, e.result);
        if (f.kind != kInt && f.kind != kFloat) return false;
        d = ResultDesc{f.kind, f.index, nullptr};
        return true;
    }
    if (e.cls == ParamEntry::kExpression) return run_element_target(p.target, d);
    return false;
}

bool run(DecodedStatement& st) {
    Reader& r = state().rd;
    DecodedParam* p = st.params;
    switch (st.op) {
        case kOpLd: {
            ResultDesc d;
            Num v;
            if (!result_of(p[0], d) || !value_of(p[1], v)) return false;
            r.pos = st.end;
            if (d.kind == kInt)
                var(kInt, d.index).ival = v.integer;
            else
                write_result(d, v.value);
            return true;
        }
        case kOpInc:
        case kOpDec: {
            ResultDesc d;
            if (!result_of(p[0], d)) return false;
            r.pos = st.end;
            int step = st.op == kOpInc ? 1 : -1;
            update(d, [step](int32_t i) { return wrap(int64_t{i} + step); },
                   [step](double x) { return x + step; });
            return true;
        }
        case kOpAdd:
        case kOpSub:
        case kOpMul: {
            ResultDesc d;
            Num v;
            if (!result_of(p[0], d) || !value_of(p[1], v)) return false;
            r.pos = st.end;
            int32_t iv = v.integer;
            double dv = v.value;
            if (st.op == kOpAdd)
                update(d, [iv](int32_t i) { return wrap(int64_t{i} + iv); },
                       [dv](double x) { return x + dv; });
            else if (st.op == kOpSub)
                update(d, [iv](int32_t i) { return wrap(int64_t{i} - iv); },
                       [dv](double x) { return x - dv; });
            else
                update(d, [iv](int32_t i) { return wrap(int64_t{i} * iv); },
                       [dv](double x) { return x * dv; });
            return true;
        }
        case kOpFor:
            return for_next_pass(*p[2].entry, st.end);
        default:
            break;
    }
    // The tests: every parameter a value, compared as the handlers compare them.
    Num v[DecodedStatement::kMaxParams];
    for (int i = 0; i < st.count; ++i)
        if (!value_of(p[i], v[i])) return false;
    r.pos = st.end;
    for (int i = 0; i < st.count; ++i) r.params[static_cast<size_t>(i) + 1] = v[i].value;
    r.last_value = v[st.count - 1].value;
    float a = static_cast<float>(v[0].value), b = static_cast<float>(v[1].value);
    switch (st.op) {
        case kOpIfe: add_test(a == b); break;
        case kOpIfne: add_test(a != b); break;
        case kOpIfb: add_test(a > b); break;
        case kOpIfs: add_test(a < b); break;
        case kOpIfbe: add_test(a >= b); break;
        case kOpIfse: add_test(a <= b); break;
        case kOpIfw:
        case kOpIfwe: {
            double x = a;
            double lo = v[1].value < v[2].value ? v[1].value : v[2].value;
            double hi = v[1].value < v[2].value ? v[2].value : v[1].value;
            add_test(st.op == kOpIfwe ? (x >= lo && x <= hi) : (x > lo && x < hi));
            break;
        }
        default: {  // CP
            Flow& f = state().flow;
            f.cond_result = a > b ? 1 : (a == b ? 0 : -1);
            f.cond_pending = false;
            break;
        }
    }
    return true;
}

}  // namespace

namespace {

bool decode_later_run(TagEntry& tag) {
    if (tag.decode_tries >= kDecodeTries) return false;
    ++tag.decode_tries;
    auto st = std::make_unique<DecodedStatement>();
    if (!decode(tag, *st)) return false;
    tag.decoded = std::move(st);
    return true;
}

}  // namespace

bool never_decoded(const TagEntry& tag) {
    return tag.handler_known && tag.handler && !tag.decoded && tag.decode_tries >= kDecodeTries;
}

namespace {

inline bool decoded(TagEntry& tag) {
    return tag.decoded || (tag.decode_tries < kDecodeTries && decode_later_run(tag));
}

}  // namespace

constexpr int kChainLimit = 64;

bool run_decoded(TagEntry& tag) {
    if (!decoded(tag) || !run(*tag.decoded)) return false;
    // The tags that follow straight on run here, as the main loop would run them, while
    // they are decoded: no scanning between them, no lookups of their entries.
    Reader& r = state().rd;
    Caches& c = r.caches;
    TagEntry* cur = &tag;
    // A chain hands control back to the main loop now and then, as if its last tag had
    // been run by the executor, so that whoever counts executed statements (a bounded
    // walk over an endless loop) sees the chain advance.
    for (int chained = 0; chained < kChainLimit; ++chained) {
        DecodedStatement& st = *cur->decoded;
        if (st.next == -2) st.next = straight_successor(st.end);
        if (st.next < 0) return true;
        size_t slot = static_cast<size_t>(st.next);
        char at = r.src[slot];
        TagEntry* e = nullptr;
        if (at == '}') {
            // The brace as the tag reader takes it; when it closes a loop's body the
            // loop's tag is where reading goes on, and it is looked up directly.
            Flow& f = state().flow;
            r.pos = st.next;
            if (f.brace_depth > 0) --f.brace_depth;
            if (loop_brace_closed() && static_cast<size_t>(r.pos) < r.src.size() &&
                r.src[static_cast<size_t>(r.pos)] == '<') {
                slot = static_cast<size_t>(r.pos);
                at = '<';
            } else {
                if (r.pos == st.next) ++r.pos;  // not a loop's end: read on after it
                tag_reader();
                e = c.current;
                if (!e || !e->handler_known || !e->handler) {
                    execute();
                    return true;
                }
            }
        }
        if (!e && at == '<') {
            if (slot >= c.tag_at.size() || c.tag_at[slot] <= 0) return true;
            e = &c.tags[static_cast<size_t>(c.tag_at[slot] - 1)];
            if (!e->handler_known || !e->handler) return true;
            // What the tag reader does for a remembered tag.
            r.tag_start = static_cast<int>(slot);
            r.cmd = e->name;
            r.pos = e->name_end;
            c.current = e;
        } else if (!e) {
            // A block: the statement advance's own steps, then the tag they read is run
            // here as the executor would run it.
            r.pos = st.next;
            block_gate();
            e = c.current;
            if (!e || !e->handler_known || !e->handler) {
                execute();
                return true;
            }
        }
        r.read_mode = kModeRaw;
        // Loop tags (FOR is decoded, WHILE is not) may run from their compiled form.
        bool known = decoded(*e);
        if ((!known || e->decoded->op == kOpFor) && try_compiled_loop(*e)) return true;
        if (!known || !run(*e->decoded)) {
            e->handler();
            return true;
        }
        cur = e;
    }
    return true;
}

}  // namespace zor::core
