// What parsing found, kept so that work which cannot change between two executions of
// the same text is done once: parameters by source position (valid until the next
// source load) and expressions by their text. Every cached path gives exactly the
// values of the full text-rewriting path; anything unusual falls back to it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zor::core {

// A name's entry in the shared namespace of the data tables: where it is declared,
// oldest first, and a version bumped whenever a declaration of it comes or goes.
struct NameInfo {
    std::vector<std::pair<int, int>> slots;  // (kind, slot index)
    uint32_t version = 0;
};

// A lookup of a name in the data tables, valid while the name's version and the
// scope it was made from (depth and caller view) stay the same.
struct LookupMemo {
    const NameInfo* info = nullptr;
    uint32_t version = 0;
    int depth = -1;
    bool caller_view = false;
    int kind = 0;
    int index = -1;
};

// One operand of a compiled expression: a literal, a variable, or a matrix element
// whose index is itself a compiled flat expression.
struct CompiledOperand {
    enum Kind { kLiteral, kVariable, kElement } kind = kLiteral;
    char sign = 0;          // a unary '-' or '+' written before the operand
    double literal = 0.0;   // kLiteral: the atof of its text
    std::string name;       // kVariable, kElement
    LookupMemo memo;
    std::unique_ptr<struct CompiledExpr> index;  // kElement
};

// Operands joined by + - * / (no powers, parentheses or exponents).
struct CompiledExpr {
    bool usable = false;
    std::vector<CompiledOperand> operands;
    std::vector<char> ops;  // ops[k] stands between operands k and k+1
};

// A parameter as the parameter-text reader reads it from one source position.
struct ParamEntry {
    int end = 0;          // read position after the parameter
    bool last = false;    // followed by '>'
    std::string text;     // the parameter text, blanks next to operators removed
    enum Class { kDollar, kExpression, kNumber, kName } cls = kName;
    double number = 0.0;  // kNumber: atof
    int integer = 0;      // kNumber: atoi
    bool negate = false;  // kName: a leading '-'
    std::string name;     // kName: the name without the '-'
    LookupMemo memo;      // kName
    LookupMemo result;    // kName read as a result variable
};

// A tag as the tag reader reads it from the position of its '<'.
struct TagEntry {
    std::string name;
    int name_end = 0;       // read position after the name
    int count = -1;         // its number of parameters, once counted
    bool closed = false;    // a '>' ends it within the source
    void (*handler)() = nullptr;
    bool handler_known = false;
};

// A parameter as the raw parameter reader reads it from one source position.
struct RawEntry {
    int end = 0;
    std::string text;
    bool quoted = false;
    bool last = false;
};

// A result target "name[index]" with a compiled index.
struct ElementTarget {
    bool usable = false;
    std::string name;
    CompiledExpr index;
    LookupMemo memo;
};

struct Caches {
    // Entries by source position: 0 never read, -1 read once, k > 0 entry k - 1. A tag
    // or parameter is remembered from its second reading on, so straight-line code
    // pays nothing for the caches.
    std::vector<int32_t> param_at;  // by the read position where a parameter read starts
    std::deque<ParamEntry> params;
    std::vector<int32_t> tag_at;    // by the position of the tag's '<'
    std::deque<TagEntry> tags;
    TagEntry* current = nullptr;    // the tag being executed
    std::vector<int32_t> raw_at;    // raw parameters, made on first use
    std::deque<RawEntry> raws;
    ParamEntry scratch;             // a parameter read without being remembered
    // For each source position, the next position holding a character that the
    // statement advance or the tag reader has to look at (< { [ ( ! } ] ) % # ").
    std::vector<int> next_special;
    std::unordered_map<std::string, CompiledExpr> exprs;
    std::unordered_map<std::string, ElementTarget> element_targets;
    std::unordered_map<std::string, LookupMemo> result_names;  // plain targets

    // Called when the source changes: positions mean something else from then on.
    void source_changed(const std::string& src) {
        params.clear();
        tags.clear();
        raws.clear();
        raw_at.clear();
        current = nullptr;
        param_at.assign(src.size() + 1, 0);
        tag_at.assign(src.size() + 1, 0);
        next_special.assign(src.size() + 1, static_cast<int>(src.size()));
        for (size_t p = src.size(); p-- > 0;) {
            switch (src[p]) {
                case '<': case '{': case '[': case '(': case '!': case '}': case ']':
                case ')': case '%': case '#': case '"':
                    next_special[p] = static_cast<int>(p);
                    break;
                default:
                    next_special[p] = next_special[p + 1];
            }
        }
    }
};

}  // namespace zor::core
