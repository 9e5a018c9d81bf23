// What parsing found, kept so that work which cannot change between two executions of
// the same text is done once: parameters by source position (valid until the next
// source load) and expressions by their text. Every cached path gives exactly the
// values of the full text-rewriting path; anything unusual falls back to it.
#pragma once

#include <cstdint>
#include <cstdlib>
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

// A result target "name[index]" with a compiled index.
struct ElementTarget {
    bool usable = false;
    std::string name;
    CompiledExpr index;
    LookupMemo memo;
};

// One parameter of a decoded statement: its entry, and the compiled form of its text
// when it is an expression read as a value or an element read as a result.
struct DecodedParam {
    ParamEntry* entry = nullptr;
    bool plain_name = false;  // a name read as a result variable by its memo
    CompiledExpr expr;
    ElementTarget target;
};

// A tag of one of the frequent commands decoded once its parameters are all known:
// the command, its parameters in order and the read position after the last one. It
// runs without the readers; whatever it cannot decide goes to the handler.
struct DecodedStatement {
    static constexpr int kMaxParams = 3;
    int op = 0;
    int count = 0;
    int end = 0;
    int next = -2;  // the tag that follows straight on (straight_successor), -2 not yet known
    DecodedParam params[kMaxParams];
};

// A value operand of a compiled loop: a constant, a variable bound to its slot each
// time the loop starts running, or a compiled expression.
struct LoopValue {
    enum Kind : uint8_t { kConst, kIntVar, kFloatVar, kExpr } kind = kConst;
    bool negate = false;
    double value = 0;  // kConst
    int integer = 0;   // kConst
    ParamEntry* entry = nullptr;    // kIntVar, kFloatVar: the name and its memo
    CompiledExpr* expr = nullptr;   // kExpr
    void* slot = nullptr;           // bound: int* or double*; kExpr: an INT operand
    // kExpr of the form "n+5", "n-5" or "5-n" with n an INT variable (bound to slot)
    // and a whole literal: worked out here, with the compiled form's own result.
    bool int_form = false;
    bool literal_first = false;
    char op = 0;
    int64_t literal = 0;
};

// A result operand: a variable bound as above, or a matrix element found each time.
struct LoopTarget {
    enum Kind : uint8_t { kIntVar, kFloatVar, kElement } kind = kIntVar;
    ParamEntry* entry = nullptr;
    ElementTarget* element = nullptr;
    void* slot = nullptr;
};

// One step of a compiled loop. Every step can hand over to the text path at its own
// position (`at`) with the interpreter's state exactly as the text path leaves it there.
struct LoopStep {
    enum Kind : uint8_t {
        kHead,        // the loop tag on a later pass (FOR) or any pass (WHILE)
        kStatement,   // LD, INC, DEC, ADD, SUB, MUL
        kTest,        // IFE ... IFWE: adds a condition
        kOpen,        // the '{' of the body: ends the loop's run when the condition fails
        kOpenInner,   // a '{' inside the body: skipped to skip_to when the condition fails
        kCloseInner,  // the '}' of such a block
        kCloseBody,   // the '}' of the body: the loop continuation
        kLeave,       // a tag inside an IF block that is not decoded: the text path runs it
        kCall,        // a procedure call: run by the text path until it returns here
    } kind = kHead;
    struct TagEntry* tag = nullptr;  // kStatement, kTest: the tag's entry
    int op = 0;       // kStatement, kTest: the decoded command
    int at = 0;       // the tag's '<' or the brace
    int skip_to = 0;  // kOpenInner: after the matching '}'; kCall: the return position
                      // kOpenInner jumps to step `jump`
    int jump = 0;
    int count = 0;    // kTest: values
    LoopTarget target;
    LoopValue values[3];
};

// A WHILE or FOR loop whose condition is one IF command and whose body holds only
// decoded arithmetic and IF blocks of it, compiled once per source load into steps run
// by one tight loop (see compiled_loop.h).
struct CompiledLoop {
    bool is_for = false;
    int start = 0;                 // the loop tag's '<'
    std::string next_text;         // FOR: the next-value expression as the tag writes it
    CompiledExpr next;             // and compiled
    std::string var_text;          // FOR: the loop variable the binding was made for
    LookupMemo var_memo;
    LoopValue next_value;          // FOR: the next value, bound for each run
    uint32_t binds = 0;            // times the steps were bound (a run inside a call
                                   // of the loop's own body binds them to its variables)
    std::vector<LoopStep> steps;
};

// A tag as the tag reader reads it from the position of its '<'.
struct TagEntry {
    std::string name;
    int name_end = 0;       // read position after the name
    int count = -1;         // its number of parameters, once counted
    bool closed = false;    // a '>' ends it within the source
    void (*handler)() = nullptr;
    bool handler_known = false;
    int decode_tries = 0;
    std::unique_ptr<DecodedStatement> decoded;
    int label = -1;  // a procedure call: the procedure's label entry, once found
    std::unique_ptr<struct CallSite> call;  // a procedure call: its arguments, once read
    std::unique_ptr<struct ProcHeader> proc;  // PROC: its parameter list, once read
    std::unique_ptr<CompiledLoop> loop;  // WHILE, FOR: the compiled loop, once made
    int loop_runs = 0;  // runs of a loop tag not compiled yet (-1: never compiled)
};

// A formal parameter of a procedure as its PROC tag declares it, with the name's
// index entries from its first declaration (INT, FLOAT, MATRIX, STRING).
struct ProcFormal {
    int kind = 0;
    std::string name;
    std::vector<int>* index_entry = nullptr;
    NameInfo* numeric_entry = nullptr;
};

// The parameter list a PROC tag reads at every call, read once.
struct ProcHeader {
    std::string name;  // upper-cased
    std::vector<ProcFormal> formals;
    int start = 0;     // read position where the list is read from
    int end = 0;       // read position after it
    // For entering a call directly (enter_remembered_call): -1 not looked at yet, 0 no,
    // 1 every formal an INT or FLOAT with a name of its own.
    int direct = -1;
    int ints = 0, floats = 0;  // formals per kind
    // The body's lookups of the formals' names (memo, formal), found by walking the
    // body's decoded tags; each call sets them to the slots it has just declared.
    std::vector<std::pair<LookupMemo*, int>> formal_memos;
    int body_tries = 0;
    bool body_known = false;
    int first = -2;  // straight_successor(end), once worked out
};

// The arguments of a procedure call as its tag writes them, read once: the texts the
// raw parameter reader gives, where reading ends, and each argument compiled as the
// expression the procedure's INT and FLOAT parameters take it as. Only a call whose
// arguments carry no '$' keeps them (a '$' argument names another text at every call).
struct CallSite {
    int start = 0;  // read position where the arguments are read from
    int end = 0;    // read position after them
    bool last_quoted = false;
    std::vector<std::string> args;
    std::vector<CompiledExpr> exprs;
    // Per argument: whether its compiled form holds literals only, and then its value.
    std::vector<char> constant;
    std::vector<double> values;
    // Whether no argument can name a STRING or resource variable (none is declared under
    // its name), as of the objects' change count objects_seen.
    uint32_t objects_seen = ~0u;
    bool no_objects = false;
};

// A parameter as the raw parameter reader reads it from one source position.
struct RawEntry {
    int end = 0;
    std::string text;
    bool quoted = false;
    bool last = false;
};

// A keyword parameter written in the text (not through '$'): it reads the same at every
// run, so its upper-cased text is kept with where reading goes on, and with what the
// command made of it (resolved by resolver), so that is worked out once.
struct KeywordEntry {
    int end = 0;
    bool last = false;
    std::string upper;
    const void* (*resolver)(const std::string&) = nullptr;
    const void* resolved = nullptr;
};

// An entry number per source position. The memory comes zeroed from calloc, so the
// pages of a large script cost nothing until a tag or parameter there is read.
class PositionIndex {
public:
    void reset(size_t n) {
        data_.reset(n ? static_cast<int32_t*>(calloc(n, sizeof(int32_t))) : nullptr);
        size_ = data_ ? n : 0;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int32_t& operator[](size_t i) { return data_.get()[i]; }

private:
    struct Free {
        void operator()(int32_t* p) const { free(p); }
    };
    std::unique_ptr<int32_t, Free> data_;
    size_t size_ = 0;
};

// Entries that keep their address while more are added, indexed in constant time.
template <typename T>
class StableList {
public:
    T& operator[](size_t i) { return *items_[i]; }
    T& back() { return *items_.back(); }
    size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }
    void push_back(T item) { items_.push_back(std::make_unique<T>(std::move(item))); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

struct Caches {
    // Entries by source position: 0 never read, -1 read once, k > 0 entry k - 1. A tag
    // or parameter is remembered from its second reading on, so straight-line code
    // pays nothing for the caches.
    PositionIndex param_at;  // by the read position where a parameter read starts
    StableList<ParamEntry> params;
    PositionIndex tag_at;    // by the position of the tag's '<'
    StableList<TagEntry> tags;
    TagEntry* current = nullptr;    // the tag being executed
    PositionIndex raw_at;    // raw parameters, made on first use
    StableList<RawEntry> raws;
    PositionIndex keyword_at;  // keyword parameters, made on first use
    StableList<KeywordEntry> keywords;
    ParamEntry scratch;             // a parameter read without being remembered
    std::unordered_map<std::string, CompiledExpr> exprs;
    std::unordered_map<std::string, ElementTarget> element_targets;
    std::unordered_map<std::string, LookupMemo> result_names;  // plain targets
    long long compiled_passes = 0;  // loop passes run from a compiled loop (for tests)
    long long site_calls = 0;       // calls that bound remembered arguments (for tests)
    long long direct_calls = 0;     // calls entered by enter_remembered_call (for tests)

    uint32_t loads = 0;  // source loads so far: what was remembered before one is gone

    // Called when the source changes: positions mean something else from then on.
    void source_changed(const std::string& src) {
        ++loads;
        params.clear();
        tags.clear();
        raws.clear();
        keywords.clear();
        keyword_at.reset(0);
        current = nullptr;
        param_at.reset(src.size() + 1);
        tag_at.reset(src.size() + 1);
        raw_at.reset(0);
    }
};

}  // namespace zor::core
