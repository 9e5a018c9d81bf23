// Assignment and arithmetic on variables (LD, INC, ADD, ...), powers, remainders,
// roots, random numbers, trigonometry and the console print commands.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/arith.h"
#include "core/arith_update.h"
#include "core/errors.h"
#include "core/expr.h"
#include "core/reader.h"
#include "core/state.h"
#include "core/vars.h"

namespace zor::core {

namespace {

Reader& rd() { return state().rd; }

// The target of an arithmetic command: its first parameter in result mode.
ResultDesc target() { return result_param(); }

// The target is taken before the value because both come from the same reader in the order they
// are written. A STRING target reads its value as raw text; the other kinds read a number.
void cmd_ld() {
    count_check(2);
    ResultDesc d = target();
    if (d.kind == kString) {
        Slot& s = var(kString, d.index);
        std::string text = raw_param();
        // Only unquoted text starting with '$' is resolved as a reference; quoted text keeps its
        // '$' as an ordinary character.
        if (!text.empty() && text[0] == '$' && !rd().quoted) text = resolve_string(text);
        s.text = text;
        // Assigning empty text also clears the flag, so text and has_text stay in step.
        s.has_text = !text.empty();
        return;
    }
    Num v = number_param();
    // An INT takes the number's integer form directly, without a detour through the double.
    if (d.kind == kInt)
        var(kInt, d.index).ival = v.integer;
    else
        write_result(d, v.value);
}

void cmd_inc() {
    count_check(1);
    // Widening to 64 bits first avoids signed overflow: 2147483647 + 1 is computed exactly, then
    // wrap turns it into -2147483648.
    update(target(), [](int32_t i) { return wrap(int64_t{i} + 1); }, [](double x) { return x + 1.0; });
}

void cmd_dec() {
    count_check(1);
    update(target(), [](int32_t i) { return wrap(int64_t{i} - 1); }, [](double x) { return x - 1.0; });
}

// Reads target and operand, then lets update choose by the target's kind: an INT works with the
// operand's integer form, a FLOAT or matrix element with its double.
template <typename IntOp, typename RealOp>
void binary(IntOp int_op, RealOp real_op) {
    count_check(2);
    ResultDesc d = target();
    Num v = number_param();
    int32_t iv = v.integer;
    double dv = v.value;
    update(d, [&](int32_t i) { return int_op(i, iv); }, [&](double x) { return real_op(x, dv); });
}

void cmd_add() {
    binary([](int32_t a, int32_t b) { return wrap(int64_t{a} + b); },
           [](double a, double b) { return a + b; });
}
void cmd_sub() {
    binary([](int32_t a, int32_t b) { return wrap(int64_t{a} - b); },
           [](double a, double b) { return a - b; });
}
void cmd_mul() {
    // A product of two 32-bit values fits in 64 bits, so only wrap discards anything: 65536 *
    // 65536 gives 0.
    binary([](int32_t a, int32_t b) { return wrap(int64_t{a} * b); },
           [](double a, double b) { return a * b; });
}

void cmd_div() {
    count_check(2);
    ResultDesc d = target();
    double divisor = number_param().value;
    if (divisor == 0.0) fatal("Error: Divided by zero");
    // An INT is divided in doubles too, so 7 by 2 hands 3.5 to write_result. The integer lambda
    // below is therefore never run; update's signature just requires one.
    if (d.kind == kInt)
        write_result(d, var(kInt, d.index).ival / divisor);
    else
        update(d, [](int32_t i) { return i; }, [&](double x) { return x / divisor; });
}

// The language's power rule: exponent 0 gives 1, otherwise |n| factors, reciprocal
// for a negative exponent.
double power_rule(double base, int exponent) {
    if (exponent == 0) return 1.0;
    // Widened before taking the absolute value, since that of -2147483648 does not fit in an int.
    int64_t n = std::llabs(int64_t{exponent});
    double r = base;
    // r already holds one factor, so the loop starts at 1: for 2 to the power 3 it goes 2, 4, 8.
    // Larger counts use std::pow, which keeps the running time bounded.
    if (n <= 1000000) {
        for (int64_t i = 1; i < n; ++i) r *= base;
    } else {
        r = std::pow(base, static_cast<double>(n));
    }
    return exponent < 0 ? 1.0 / r : r;
}

// Targets of other kinds are silently left unchanged, as update does.
void store(const ResultDesc& d, double v) {
    if (d.kind == kInt || d.kind == kFloat || d.kind == kMatrix) write_result(d, v);
}

void cmd_pow() {
    count_check(3);
    ResultDesc d = target();
    // The base is narrowed to single precision before the power is worked out in doubles.
    float base = static_cast<float>(number_param().value);
    int exponent = number_param().integer;
    store(d, power_rule(base, exponent));
}

void cmd_mod() {
    count_check(3);
    ResultDesc d = target();
    // The dividend loses its fraction before the division, and fmod keeps its sign: -7.9 and 3
    // give -1.
    double a = std::trunc(static_cast<float>(number_param().value));
    int b = number_param().integer;
    if (b == 0) fatal("Error: Divided by zero");
    store(d, std::fmod(a, static_cast<double>(b)));
}

void cmd_sqr() {
    count_check(2);
    ResultDesc d = target();
    store(d, std::sqrt(static_cast<float>(number_param().value)));
}

void cmd_rnd() {
    count_check(3);
    ResultDesc d = target();
    Reader& r = rd();
    for (int i = 2; i <= 3; ++i) {
        r.params[i] = number_param().value;
        r.last_value = r.params[i];
    }
    // The bounds may be given in either order.
    double lo = std::fmin(r.params[2], r.params[3]);
    double hi = std::fmax(r.params[2], r.params[3]);
    // k runs from 1 to 32767, so with different bounds x lies above lo and can reach hi exactly.
    int k = rand() % 32767 + 1;
    double x = lo + (k / 32767.0) * (hi - lo);
    if (d.kind == kInt) {
        double fl = std::floor(x), ce = std::ceil(x);
        // Rounds to the nearest whole number, with ties going down: 2.5 becomes 2.
        x = (ce - x >= x - fl) ? fl : ce;
    }
    store(d, x);
}

// The library's maths commands: a result and one value.
template <typename F>
void unary(F f) {
    // The value is picked up from params[2], where result_value_params leaves it, and the result
    // goes to parameter 1.
    count_check(2);
    result_value_params(2, 1);
    result_write(1, f(rd().params[2]));
}

void cmd_deg_to_rad() { unary([](double x) { return x * M_PI / 180.0; }); }
void cmd_rad_to_deg() { unary([](double x) { return x / 0.017453292519943295; }); }
void cmd_sin() { unary([](double x) { return std::sin(x); }); }
void cmd_cos() { unary([](double x) { return std::cos(x); }); }
void cmd_tan() { unary([](double x) { return std::tan(x); }); }
void cmd_ctan() { unary([](double x) { return std::cos(x) / std::sin(x); }); }
void cmd_abs() { unary([](double x) { return std::fabs(x); }); }
// An argument outside -1 to 1 gives NaN, here and in ACOS.
void cmd_asin() { unary([](double x) { return std::asin(x); }); }
void cmd_acos() { unary([](double x) { return std::acos(x); }); }
void cmd_atan() { unary([](double x) { return std::atan(x); }); }

void cmd_print_value() {
    count_check(1);
    number_param();
}

void cmd_print_text() {
    count_check(1);
    resolve_string(raw_param());
}

void cmd_br() { count_check(0); }

// Each name must be unique across all command tables, because build_command_map throws
// std::logic_error on a repeat.
const CommandDef kDefs[] = {
    {"LD", cmd_ld},
    {"INC", cmd_inc},
    {"DEC", cmd_dec},
    {"ADD", cmd_add},
    {"SUB", cmd_sub},
    {"MUL", cmd_mul},
    {"DIV", cmd_div},
    {"POW", cmd_pow},
    {"MOD", cmd_mod},
    {"SQR", cmd_sqr},
    {"RND", cmd_rnd},
    {"DEG_TO_RAD", cmd_deg_to_rad},
    {"RAD_TO_DEG", cmd_rad_to_deg},
    {"SIN", cmd_sin},
    {"COS", cmd_cos},
    {"TAN", cmd_tan},
    {"CTAN", cmd_ctan},
    {"ABS", cmd_abs},
    {"ASIN", cmd_asin},
    {"ACOS", cmd_acos},
    {"ATAN", cmd_atan},
    {"C_PRINT_VALUEF", cmd_print_value},
    {"C_PRINT_VALUE", cmd_print_value},
    {"C_PRINT_TEXT", cmd_print_text},
    {"BR", cmd_br},
};

}  // namespace

// Holds a pointer into kDefs and its length taken from the array type, so a new row needs no count
// updated.
const CommandTable kArithCommands = table_of(kDefs);

}  // namespace zor::core
