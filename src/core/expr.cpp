// Text-rewriting expression evaluation: matrix elements, variables, parentheses, then
// powers, products and sums, each operation replaced by its "%f" result.
#include "core/expr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/errors.h"
#include "core/reader.h"
#include "core/vars.h"

namespace zor::core {

namespace {

constexpr int kMaxRewrites = 100000;  // a bound on rewriting steps, against runaway input

// '^' is not listed, since evaluate_flat has rewritten the powers by the time products and sums
// are worked out.
bool is_sum_sep(char c) { return c == '*' || c == '/' || c == '+' || c == '-'; }
bool is_operand_sep(char c) {
    return c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/' || c == '^';
}
bool is_name_end(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '(' || c == ')' || c == '[' || c == ']' ||
           c == '*' || c == '+' || c == '-' || c == '/';
}

// Changes the leftmost match and nothing when there is none, so a caller that means a particular
// place must know that no equal text stands before it.
void replace_first(std::string& text, const std::string& what, const std::string& with) {
    size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
}

// The search resumes after the inserted text. That lets a replacement contain what it replaces, as
// when "[2]" is written over "[2]", without looping for ever.
void replace_all(std::string& text, const std::string& what, const std::string& with) {
    size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

// The first test is written negated so that NaN fails it too: NaN and huge values become the
// largest int, which the matrix size checks then refuse. Values far below zero stay negative for
// innermost_index to refuse, while -0.5 truncates to 0 and is accepted.
int truncate_index(double v) {
    double t = std::trunc(v);
    if (!(t < 2147483647.0)) return std::numeric_limits<int>::max();
    if (t < -2147483647.0) return -std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

double power(double left, double right) {
    if (right == 0) return 1.0;
    double n = std::fabs(std::trunc(right));
    double result = left;
    if (n <= 1e6) {
        for (double i = 1; i < n; ++i) result *= left;
    } else {
        result = std::pow(left, n);
    }
    return right < 0 ? 1.0 / result : result;
}

// The left operand's '-' is part of the text being replaced, so a result that is no longer
// negative needs a '+' to stay apart from what precedes it. In "5-3*-2" the operands are "-3" and
// "-2"; writing "6.000000" over them would leave "56.000000", while "+6.000000" leaves
// "5+6.000000".
std::string result_text(double left, double result) {
    std::string t = format_float(result);
    if (left <= 0 && result >= 0) t.insert(t.begin(), '+');
    return t;
}

// Computes the operation whose operator stands at p and rewrites it in place.
void rewrite_operation(std::string& text, size_t p) {
    size_t start = 0;
    // Looks back from the operator for the start of the left operand. A '-' found there is kept
    // with the operand and a '+' is not. The loop stops at position 1, so a sign at position 0
    // stays with the operand, and "-2+3" reads -2 on the left.
    for (size_t i = p; i-- > 1;) {
        char c = text[i];
        if (c == '*' || c == '/' || c == '+' || c == '-' || c == '[' || c == ']') {
            start = (c == '-') ? i : i + 1;
            break;
        }
    }
    size_t end = p + 1;
    if (end < text.size()) ++end;  // the first character always belongs to the operand
    while (end < text.size() && !is_sum_sep(text[end])) ++end;
    std::string left = text.substr(start, p - start);
    std::string right = p + 1 < text.size() ? text.substr(p + 1, end - p - 1) : std::string();
    if (left.size() > static_cast<size_t>(kMaxNumberText) ||
        right.size() > static_cast<size_t>(kMaxNumberText))
        fatal("Error: operand too big.\n");
    double a = to_number(left), b = to_number(right), r = 0;
    switch (text[p]) {
        case '^': r = power(a, b); break;
        case '*': r = a * b; break;
        case '/':
            if (b == 0) fatal("Error: divided by zero.\n");
            r = a / b;
            break;
        case '+': r = a + b; break;
        default: r = a - b; break;
    }
    replace_first(text, left + text[p] + right, result_text(a, r));
}

// The caller owns the counter and starts it at zero for its own loop, so the bound applies to one
// loop and not to the whole evaluation.
void check_rewrites(int& steps) {
    if (++steps > kMaxRewrites) fatal("Error: Expression too complex to evaluate.\n");
}

// Compares totals and does not look at order: "]a[" passes here and is stopped by innermost_index,
// which finds no '[' before the first ']'.
void check_brackets(const std::string& text) {
    if (!text.empty() && text[0] == '[')
        fatal("Error: Expression '%s' begins with a matrix without name.\n", text.c_str());
    int open = 0, close = 0;
    for (char c : text) {
        if (c == '[') ++open;
        if (c == ']') ++close;
    }
    if (open > close) fatal("Error: Missing %d ']' characters.\n", open - close);
    if (close > open) fatal("Error: Missing %d '[' characters.\n", close - open);
}

// Replaces every variable operand by its value.
void replace_variables(std::string& text) {
    int steps = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (is_operand_sep(text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && !is_operand_sep(text[j])) ++j;
        // A blank is not an operand separator, so in "a + b" the first operand is "a " with its
        // blank, and that is the text handed to value_of.
        std::string operand = text.substr(i, j - i);
        if (looks_numeric(operand)) {
            i = j;
            continue;
        }
        check_rewrites(steps);
        // A negative value goes in with its sign, which may stack on the operator before it: "a-b"
        // with b = -3 ends in "--3.000000", and evaluate_flat later turns that pair into '+'.
        std::string value = format_float(value_of(operand, false, 0));
        size_t at = text.find(operand);
        text.replace(at, operand.size(), value);
        // When the first occurrence stood earlier, the operand here is still a name and
        // is met again on the next pass.
        if (at == i) i += value.size();
    }
}

// The first ')' and the nearest '(' before it enclose a group without parentheses inside, which
// evaluate_flat can take. "2*(1+(3-1))" becomes "2*(1+2.000000)", then "2*3.000000", and that flat
// text is returned for the caller to finish.
std::string evaluate_parentheses(std::string text) {
    int open = 0, close = 0, depth = 0;
    bool early_close = false;
    for (char c : text) {
        if (c == '(') ++open, ++depth;
        if (c == ')') {
            ++close;
            // Catches parentheses that balance in number but not in order, such as ")1(", where
            // the depth drops to -1 at the first character.
            if (--depth < 0) early_close = true;
        }
    }
    if (open > close) fatal("Error: Missing %d ')' characters.\n", open - close);
    if (close > open) fatal("Error: Missing %d '(' characters.\n", close - open);
    if (early_close) fatal("Error: Expresion doesn't have %d '(' characters.\n", 1);
    int steps = 0;
    size_t q;
    while ((q = text.find(')')) != std::string::npos) {
        check_rewrites(steps);
        size_t b = text.rfind('(', q);
        if (b == std::string::npos) fatal("Error: Expresion doesn't have %d '(' characters.\n", 1);
        std::string group = text.substr(b, q - b + 1);
        // The group ends at the first ')' of the text, so no equal text can stand earlier and
        // replace_first hits this very group.
        replace_first(text, group, evaluate_flat(text.substr(b + 1, q - b - 1)));
    }
    return text;
}

// Steps 3 to 6 of an evaluation: variables, blanks, parentheses, the flat rest.
double evaluate_plain(std::string text) {
    // Names are looked up before the blanks go, because removing blanks first would join the words
    // of "a b" into the different name "ab". The text must hold no brackets by now; the callers
    // have resolved them or cut out the inside of an innermost pair.
    replace_variables(text);
    std::string compact;
    for (char c : text)
        if (c != ' ') compact.push_back(c);
    return to_number(evaluate_flat(evaluate_parentheses(compact)));
}

// Evaluates the index that closes first, returns its bracket position and value.
int innermost_index(const std::string& text, size_t& open_at, size_t& close_at) {
    // Taking the first ']' and the nearest '[' before it yields a pair with no brackets inside, so
    // evaluate_plain can handle the content. The caller must have made sure that a ']' exists.
    close_at = text.find(']');
    open_at = text.rfind('[', close_at);
    if (open_at == std::string::npos) fatal("Error: Missing %d '[' characters.\n", 1);
    std::string inner = text.substr(open_at + 1, close_at - open_at - 1);
    int k = truncate_index(evaluate_plain(inner));
    // The lower bound is checked here. The upper one has to wait until the matrix is known, in
    // value_of or resolve_result_variable.
    if (k < 0)
        fatal("Error: Negative result in expresion '%s' for the matrix.\n",
              text.substr(open_at, close_at - open_at + 1).c_str());
    return k;
}

// Walks back from the bracket to the nearest separator. For "2*[1]" the name comes out empty,
// which value_of reports as fatal.
std::string name_before(const std::string& text, size_t open_at) {
    size_t s = open_at;
    while (s > 0 && !is_name_end(text[s - 1])) --s;
    return text.substr(s, open_at - s);
}

// Replaces the element that closes first by its value; returns false when none is left.
bool replace_one_element(std::string& text) {
    if (text.find(']') == std::string::npos) return false;
    size_t open_at, close_at;
    int k = innermost_index(text, open_at, close_at);
    std::string bracketed = text.substr(open_at, close_at - open_at + 1);
    std::string with = "[" + std::to_string(k) + "]";
    std::string name = name_before(text, open_at);
    // The index is first rewritten as a plain integer wherever the same bracketed text occurs, so
    // that name and index can then be found as one piece. With b[1] = 2, "a[b[1]]" becomes
    // "a[2.000000]"; the next call turns that into "a[2]" and then into the element's value.
    replace_all(text, bracketed, with);
    std::string element = name + with;
    replace_first(text, element, format_float(value_of(name, true, k)));
    return true;
}

// Resolves "root[index]" forms: every inner element is replaced by its value and the
// last index is evaluated. Returns false when the text has no index.
bool split_root(std::string text, std::string& root, int& index) {
    // Without a '[' the whole text is the root and index is left untouched, so the caller must
    // supply its own default.
    if (text.find('[') == std::string::npos) {
        root = text;
        return false;
    }
    check_brackets(text);
    int steps = 0;
    auto count_open = [&] {
        int n = 0;
        for (char c : text) n += c == '[';
        return n;
    };
    // Inner elements close first and are replaced by their values until one pair is left.
    // "m[n[1]]" with n[1] = 3 becomes "m[3.000000]", which then splits into root "m" and index 3.
    while (count_open() > 1) {
        check_rewrites(steps);
        replace_one_element(text);
    }
    size_t open_at, close_at;
    index = innermost_index(text, open_at, close_at);
    root = text.substr(0, open_at);
    return true;
}

}  // namespace

std::string evaluate_flat(const std::string& input) {
    if (input.size() >= 512)
        fatal("Error: couldn't calculate segment, expression is bigger than %d characters\n",
              kMaxExpression);
    std::string text = input;
    // Text without an operator is returned as it stands: "7" stays "7" and does not become
    // "7.000000".
    if (text.find_first_of("+-*/^") == std::string::npos) {
        if (text.size() > static_cast<size_t>(kMaxNumberText)) fatal("Error: Number too big\n");
        return text;
    }
    int steps = 0;
    size_t p;
    // The search starts at position 1, which leaves at least one character for the left operand.
    while ((p = text.find('^', 1)) != std::string::npos) {
        check_rewrites(steps);
        rewrite_operation(text, p);
    }
    // '*' and '/' are searched together so that they run from left to right: "8/4*2" becomes
    // "2.000000*2" and then 4, not 8 divided by 8.
    while ((p = text.find_first_of("*/")) != std::string::npos) {
        check_rewrites(steps);
        rewrite_operation(text, p);
    }
    // Stacked signs are reduced before each step, since inserted values can bring new ones:
    // "1---2" becomes "1+-2", then "1-2". The operator search skips position 0, so a lone signed
    // number such as "-1.000000" ends the loop.
    for (;;) {
        replace_all(text, "--", "+");
        replace_all(text, "-+", "-");
        replace_all(text, "++", "+");
        replace_all(text, "+-", "-");
        p = text.find_first_of("+-", 1);
        if (p == std::string::npos) break;
        check_rewrites(steps);
        rewrite_operation(text, p);
    }
    return text;
}

double evaluate_by_rewriting(const std::string& input) {
    if (input.size() >= 512)
        fatal("Error: Couldn't replace variables. Expresion is bigger than %d characters.\n",
              kMaxExpression);
    std::string text = input;
    check_brackets(text);
    int steps = 0;
    // Elements must all be gone before evaluate_plain, which has no handling for brackets. Each
    // pass removes one pair.
    while (text.find(']') != std::string::npos) {
        check_rewrites(steps);
        replace_one_element(text);
    }
    return evaluate_plain(text);
}


namespace {

// ---- compiled expressions ------------------------------------------------------------
// Sums and products of literals, variables and matrix elements are the common case. For
// them the text rewriting gives standard precedence and left-to-right order, with each
// value rounded as its "%f" text is. The compiled form computes that directly and hands
// every case where text and arithmetic could part (signs stacked on negative values
// after * or /, zeros, huge or non-finite values, failed lookups, errors) back to the
// rewriting, which then decides exactly as it always does.

constexpr size_t kMaxCompiled = 4096;
// Applies to operands and to intermediate results alike; a value at or above it sends the whole
// expression back to the rewriting.
constexpr double kMaxCompiledMagnitude = 1e15;

bool is_ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_arith_op(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }

// Parses the characters from b up to but not including e. ops[k] joins operands k and k+1:
// "-a+2*b[i]" gives a with sign '-', 2, and b with its index compiled separately, joined by "+*".
// Blanks, parentheses and '^' make it return false, possibly with out half filled, so callers must
// go by the result or by usable.
bool compile_flat(const std::string& t, size_t b, size_t e, CompiledExpr& out, bool elements) {
    size_t i = b;
    if (i >= e) return false;
    for (;;) {
        CompiledOperand op;
        // One sign per operand is accepted. "1--2" compiles as an operator and a signed 2, while
        // the third '-' of "1---2" is neither a digit nor a letter and fails below.
        if (i < e && (t[i] == '+' || t[i] == '-')) op.sign = t[i++];
        if (i >= e) return false;
        if ((t[i] >= '0' && t[i] <= '9') || t[i] == '.') {
            size_t j = i;
            while (j < e && ((t[j] >= '0' && t[j] <= '9') || t[j] == '.')) ++j;
            std::string lit = t.substr(i, j - i);
            if (lit.size() > static_cast<size_t>(kMaxNumberText) || !looks_numeric(lit))
                return false;
            op.kind = CompiledOperand::kLiteral;
            op.literal = to_number(lit);
            i = j;
        } else if (is_ident_start(t[i])) {
            size_t j = i;
            while (j < e && is_ident_char(t[j])) ++j;
            op.name = t.substr(i, j - i);
            if (looks_numeric(op.name)) return false;  // "inf" and "nan" read as numbers
            op.kind = CompiledOperand::kVariable;
            i = j;
            if (i < e && t[i] == '[') {
                if (!elements) return false;
                size_t close = t.find(']', i);
                if (close == std::string::npos || close >= e) return false;
                auto index = std::make_unique<CompiledExpr>();
                // The index is compiled with elements off, so "a[b[1]]" is refused and left to the
                // rewriting.
                if (!compile_flat(t, i + 1, close, *index, false)) return false;
                op.kind = CompiledOperand::kElement;
                op.index = std::move(index);
                i = close + 1;
            }
        } else {
            return false;
        }
        out.operands.push_back(std::move(op));
        if (i == e) break;
        if (!is_arith_op(t[i])) return false;
        out.ops.push_back(t[i++]);
    }
    out.usable = true;
    return true;
}

// Finite and below the magnitude the compiled form handles (NaN compares false).
bool in_range(double v) { return std::fabs(v) < kMaxCompiledMagnitude; }

// Declared ahead because operand_value runs an element's index through it. The recursion goes one
// level deep, as an index cannot contain an element.
bool run_compiled(CompiledExpr& c, double& result);

// The value an operand's text has once it stands in the expression.
bool operand_value(CompiledOperand& op, double& v) {
    switch (op.kind) {
        case CompiledOperand::kLiteral:
            v = op.literal;
            return true;
        case CompiledOperand::kVariable: {
            Found f = numeric_memo_find(op.name, op.memo);
            if (f.kind == kInt) {
                v = var(kInt, f.index).ival;
                return true;
            }
            if (f.kind == kFloat) {
                // The rewriting would see this value as "%f" text, so 0.12345678 must take part as
                // 0.123457 here too.
                v = round_to_text(var(kFloat, f.index).fval);
                return true;
            }
            return false;
        }
        case CompiledOperand::kElement: {
            double index = 0;
            if (!run_compiled(*op.index, index)) return false;
            Found f = numeric_memo_find(op.name, op.memo);
            if (f.kind != kMatrix) return false;
            const Slot& m = var(kMatrix, f.index);
            double k = std::trunc(index);
            // The negated test also turns away NaN. A bad index returns false instead of ending
            // the run, so that the rewriting produces the error message.
            if (!(k >= 0) || k >= m.msize) return false;
            v = round_to_text(m.elems[static_cast<size_t>(k)]);
            return true;
        }
    }
    return false;
}

// An operand's value as a term: in range, with the sign written before it applied.
inline bool term_value(CompiledOperand& op, double& v) {
    if (!operand_value(op, v) || !in_range(v)) return false;
    if (op.sign) {
        // A sign written before a negative value stacks two signs in the text
        // ("2*--3" reads its right operand as "-"): text and arithmetic part ways.
        if (v < 0) return false;
        if (op.sign == '-') v = -v;
    }
    return !(v == 0 && std::signbit(v));  // "-0.000000" has rules of its own
}

bool run_compiled(CompiledExpr& c, double& result) {
    const size_t count = c.operands.size();
    // The most frequent forms, a single operand and a sum or difference of two ("i+1"),
    // without the general bookkeeping; the same steps as below.
    if (count == 1 || (count == 2 && (c.ops[0] == '+' || c.ops[0] == '-'))) {
        double a, b;
        if (!term_value(c.operands[0], a)) return false;
        if (count == 1) {
            result = a;
            return true;
        }
        if (!term_value(c.operands[1], b)) return false;
        double r = round_to_text(c.ops[0] == '+' ? a + b : a - b);
        if (!in_range(r) || (r == 0 && std::signbit(r))) return false;
        result = r;
        return true;
    }
    // Products first, each chain starting with the sign its term carries.
    constexpr size_t kInline = 16;
    // More operands than the fixed buffers hold are left to the rewriting.
    if (count == 0 || count > kInline) return false;
    double terms_buf[kInline];
    terms_buf[0] = 0;  // always set by the first operand; said for the compiler
    char joins_buf[kInline];
    size_t nterms = 0, njoins = 0;
    for (size_t k = 0; k < count; ++k) {
        double v;
        if (!term_value(c.operands[k], v)) return false;
        // Products are folded into the last term while sums are put off. "2+3*4-5" collects the
        // terms 2, 12, 5 with the joins "+-", which the last loop adds up as 14 and then 9. The
        // first operand has no operator before it and opens a term, so nterms is at least 1 when a
        // product looks back.
        char before = k == 0 ? 0 : c.ops[k - 1];
        if (before == '*' || before == '/') {
            double& left = terms_buf[nterms - 1];
            double r = before == '*' ? left * v : left / v;
            r = round_to_text(r);
            // A zero product is handed back because its sign may differ: for "5-3*0" the text
            // computes -3*0, a negative zero, where the term here holds 3*0. A division by zero is
            // not finite and is refused as well, leaving the fatal error to the rewriting.
            if (!in_range(r) || r == 0) return false;
            left = r;
        } else {
            if (before) joins_buf[njoins++] = before;
            terms_buf[nterms++] = v;
        }
    }
    double acc = terms_buf[0];
    for (size_t k = 1; k < nterms; ++k) {
        double r = joins_buf[k - 1] == '+' ? acc + terms_buf[k] : acc - terms_buf[k];
        r = round_to_text(r);
        if (!in_range(r) || (r == 0 && std::signbit(r))) return false;
        acc = r;
    }
    result = acc;
    return true;
}

}  // namespace

// The old content is dropped first, and text that is too long or cannot be compiled leaves an
// unusable form, for which run_compiled_expression returns false.
void compile_expression(const std::string& text, CompiledExpr& out) {
    out = CompiledExpr{};
    if (text.size() >= 512) return;
    if (!compile_flat(text, 0, text.size(), out, true)) out = CompiledExpr{};
}

bool run_compiled_expression(CompiledExpr& c, double& result) {
    return c.usable && run_compiled(c, result);
}

bool evaluate_compiled(const std::string& text, double& result) {
    if (text.size() >= 512) return false;
    auto& cache = state().rd.caches.exprs;
    auto it = cache.find(text);
    if (it == cache.end()) {
        // The whole cache is emptied when full, so no reference to an entry may be kept across
        // calls.
        if (cache.size() >= kMaxCompiled) cache.clear();
        CompiledExpr c;
        compile_flat(text, 0, text.size(), c, true);
        // Text that failed to compile is stored too, with usable false, which spares parsing it
        // again at the next evaluation.
        it = cache.emplace(text, std::move(c)).first;
    }
    return it->second.usable && run_compiled(it->second, result);
}

// When the compiled form declines, the rewriting starts over from the original text; nothing of
// the partial result is used.
double evaluate(const std::string& text) {
    double v;
    if (evaluate_compiled(text, v)) return v;
    return evaluate_by_rewriting(text);
}

// With has_index set, index must not be negative: just the upper bound is checked here, and
// innermost_index has already refused negative values.
double value_of(const std::string& input, bool has_index, int index) {
    if (input.empty()) fatal("Internal Error: Trying to get the value from a NULL variable\n");
    std::string name = input;
    Found f = numeric_lookup(name);
    if (!has_index) {
        if (f.kind == kInt) return var(kInt, f.index).ival;
        if (f.kind == kFloat) return var(kFloat, f.index).fval;
        if (f.kind == kMatrix)
            fatal("Error: Invalid use of variable %s. It is defined as MATRIX\n", name.c_str());
        fatal("Error: Invalid use of variable %s. It is defined with a type incompatible with "
              "this kind of operation\n",
              name.c_str());
    }
    if (f.kind != kMatrix) fatal("Error: Variable %s is not defined as MATRIX\n", name.c_str());
    const Slot& m = var(kMatrix, f.index);
    if (index >= m.msize)
        fatal("Error: Parameter too big for MATRIX %s[%d]\n", name.c_str(), m.msize);
    return m.elems[static_cast<size_t>(index)];
}

// "m[3]" gives the name "m" and size 3. A plain name gives size 0, the same as "m[0]", so the
// caller cannot tell the two apart.
void matrix_size(const std::string& text, std::string& name, int& size) {
    if (text.size() > 512)
        fatal("Error: Couldn't find root variable. Expresion is bigger than %d characters.\n",
              512);
    if (!split_root(text, name, size)) {
        if (looks_numeric(text)) fatal("Error: The root variable, can't be a value.\n");
        size = 0;
    }
}

namespace {

// "name[index]" with a compiled index: the element, or false for the full resolution.
bool resolve_element_compiled(const std::string& text, ResultDesc& d) {
    auto& targets = state().rd.caches.element_targets;
    auto it = targets.find(text);
    if (it == targets.end()) {
        if (targets.size() >= kMaxCompiled) targets.clear();
        ElementTarget t;
        compile_element_target(text, t);
        it = targets.emplace(text, std::move(t)).first;
    }
    return run_element_target(it->second, d);
}

}  // namespace

// Accepts an identifier followed by a single bracket pair that ends the text, such as "m[i+1]",
// which gives the name "m" and the compiled index "i+1". Other shapes leave t unusable.
void compile_element_target(const std::string& text, ElementTarget& t) {
    t = ElementTarget{};
    size_t open = text.find('[');
    bool shaped = open != std::string::npos && open > 0 && text.back() == ']' &&
                  text.find('[', open + 1) == std::string::npos &&
                  text.find(']') == text.size() - 1 && is_ident_start(text[0]);
    for (size_t i = 0; shaped && i < open; ++i) shaped = is_ident_char(text[i]);
    if (shaped && !looks_numeric(text.substr(0, open))) {
        t.name = text.substr(0, open);
        t.usable = compile_flat(text, open + 1, text.size() - 1, t.index, false);
    }
}

// d is written on success alone, and its element pointer refers to the matrix's own storage, so a
// store through it changes the matrix.
bool run_element_target(ElementTarget& t, ResultDesc& d) {
    double index = 0;
    if (!t.usable || !run_compiled(t.index, index)) return false;
    double k = std::trunc(index);
    if (!(k >= 0)) return false;
    // When the shared namespace finds a MATRIX of that name, the MATRIX lookup finds the
    // same one; anything else goes the long way.
    Found f = numeric_memo_find(t.name, t.memo);
    if (f.kind != kMatrix) return false;
    Slot& s = var(kMatrix, f.index);
    if (k >= s.msize) return false;
    d = ResultDesc{kMatrix, f.index, &s.elems[static_cast<size_t>(k)]};
    return true;
}

ResultDesc resolve_result_variable(const std::string& text) {
    // A plain name found before, while nothing has changed what it finds.
    auto& names = state().rd.caches.result_names;
    auto known = names.find(text);
    if (known != names.end()) {
        Found f = numeric_memo_find(text, known->second);
        // A MATRIX named without an index is not accepted from the memo; it falls through to the
        // fatal error near the end.
        if (f.kind != kNoKind && f.kind != kMatrix) return ResultDesc{f.kind, f.index, nullptr};
    }
    ResultDesc fast;
    if (resolve_element_compiled(text, fast)) return fast;
    if (text.size() > 512)
        fatal("Error: Couldn't find root variable. Expresion is bigger than %d characters.\n",
              512);
    ResultDesc d;
    std::string root;
    int index = 0;
    if (split_root(text, root, index)) {
        int m = matrix_lookup(root);
        Slot& s = var(kMatrix, m);
        if (index >= s.msize)
            fatal("\nError: Parameter too big for MATRIX %s[%d]\n", root.c_str(), s.msize);
        d.kind = kMatrix;
        d.index = m;
        d.element = &s.elems[static_cast<size_t>(index)];
        return d;
    }
    if (root.find_first_of("()*+-/^") != std::string::npos)
        fatal("Error: Couldn't find root variable, operations are not permitted here.\n");
    if (looks_numeric(root)) fatal("Error: The root variable can't be a value.\n");
    Found f = numeric_lookup(root);
    // The memo is keyed by the text as written, so a root that no longer equals it after the
    // lookup is not remembered.
    if (root == text) {
        if (names.size() >= 4096) names.clear();
        numeric_memo_find(root, names[root]);
    }
    if (f.kind == kMatrix)
        fatal("Error: Invalid use of variable %s. It is defined as MATRIX\n", root.c_str());
    d.kind = f.kind;
    d.index = f.index;
    return d;
}

}  // namespace zor::core
