// The interpreter core's run-time state: one struct, one instance per process.
// Member initializers are the start-up values; reset() restores them, so start-up
// and the in-process test harness go through the same code.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/compiled.h"
#include "core/places.h"

namespace zor::core {

// Capacities and limits of the language.
constexpr int kSourceCapacity = 10000000;
constexpr int kMaxCommandName = 50;
constexpr int kMaxOptionSize = 256;  // the parameter text holds 255 characters
constexpr int kMaxNumberText = 32;
constexpr int kMaxArguments = 255;
constexpr int kParamSlots = 32;
constexpr int kTableCapacity = 16384;
constexpr int kMaxNameLength = 255;
constexpr int kMaxLabels = 2000;
constexpr int kMaxCalls = 200;
constexpr int kMaxConditions = 128;
constexpr int kMaxLoops = 256;
constexpr int kMaxProcArguments = 256;
constexpr int kMaxExpression = 511;

enum ReadMode { kModeRaw = 0, kModeValue = 1, kModeResult = 2 };

// Variable kinds, numbered as scripts and messages see them.
enum Kind {
    kNoKind = 0,
    kInt = 1,
    kFloat = 2,
    kMatrix = 3,
    kString = 4,
    kImg = 5,
    kMesh = 6,
    kSound = 7,
    kMusic = 8,
    kFont = 9,
    kMovie = 10,
};
constexpr int kKindCount = 11;  // index 0 unused

struct ResultDesc {
    int kind = kNoKind;
    int index = -1;
    double* element = nullptr;
};

// The elements of a MATRIX, all 0.0 when allocated. They come from calloc, which takes
// a large block as fresh pages from the system: those are zero already and cost memory
// only once written, so a huge declaration costs what the script touches of it.
class MatrixElems {
public:
    MatrixElems() = default;
    MatrixElems(const MatrixElems&) = delete;
    MatrixElems& operator=(const MatrixElems&) = delete;
    MatrixElems(MatrixElems&& o) noexcept : data_(o.data_), size_(o.size_) {
        o.data_ = nullptr;
        o.size_ = 0;
    }
    MatrixElems& operator=(MatrixElems&& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        return *this;
    }
    ~MatrixElems() {
        if (data_) free(data_);  // most slots are no MATRIX
    }

    // n zeroed elements in place of the old ones; false, leaving none, when the
    // system cannot reserve them.
    bool allocate_zeroed(size_t n) {
        free(data_);
        data_ = nullptr;
        size_ = 0;
        if (n == 0) return true;
        data_ = static_cast<double*>(calloc(n, sizeof(double)));
        if (!data_) return false;
        size_ = n;
        return true;
    }

    size_t size() const { return size_; }
    double& operator[](size_t i) { return data_[i]; }
    const double& operator[](size_t i) const { return data_[i]; }
    const double& at(size_t i) const {
        if (i >= size_) throw std::out_of_range("matrix element");
        return data_[i];
    }
    double* begin() { return data_; }
    double* end() { return data_ + size_; }
    const double* begin() const { return data_; }
    const double* end() const { return data_ + size_; }

private:
    double* data_ = nullptr;
    size_t size_ = 0;
};

// One variable. Which members matter depends on the table it lives in.
struct Slot {
    std::string name;
    int ival = 0;
    double fval = 0.0;
    MatrixElems elems;      // MATRIX: size + 1 elements
    int msize = 0;          // MATRIX: the declared size
    std::string text;       // STRING
    bool has_text = false;  // STRING
    int resource = 0;       // resource kinds: resource number
    int rstate = 0;         // resource kinds: 0 empty, 1 owns, 2 borrows
    // The name's entries in its table's index and (INT, FLOAT, MATRIX, STRING) in the
    // shared namespace, so that closing a scope need not look the name up again.
    std::vector<int>* index_entry = nullptr;
    NameInfo* numeric_entry = nullptr;
};

struct VarTable {
    // Slots 0 to count - 1 are in use. The slots above the count are kept from closed
    // scopes, emptied, so that the next declarations there (a procedure's locals, at
    // every call) reuse them instead of building new ones.
    std::vector<Slot> slots;
    int count = 0;
    // name -> slot indices holding that name, oldest first. Scopes close in LIFO
    // order, so the last index is the innermost declaration.
    std::unordered_map<std::string, std::vector<int>> index;
};

struct Vars {
    std::array<VarTable, kKindCount> tables;
    // scope_start[d][kind]: the table's count when depth d was entered.
    std::vector<std::array<int, kKindCount>> scope_start;
    // scope_kinds[d]: bit k set once a variable of kind k was declared at depth d since
    // it was entered, so that closing it looks at those tables only.
    std::vector<uint32_t> scope_kinds;
    int depth = 0;
    bool caller_view = false;
    // How many STRING and resource variables hold each name: a name that none holds
    // is answered by one lookup instead of fourteen.
    std::unordered_map<std::string, int> object_names;
    uint32_t object_changes = 0;  // bumped whenever object_names changes
    // INT, FLOAT, MATRIX and STRING share a namespace: name -> (kind, slot) in the
    // order of declaration, so one lookup answers for the four tables.
    std::unordered_map<std::string, NameInfo> numeric_names;
};

struct Label {
    std::string name;
    int position = 0;
};

// One entry of the loop stack. An entry keeps its FOR texts between two passes, after
// the height has dropped below it, which is how the FOR tag tells a later pass.
struct LoopEntry {
    int start = -1;        // position of the '<' of the WHILE or FOR tag; -1 when free
    int depth = -1;        // brace depth when the loop tag ran; -1 when free
    std::string var_text;  // FOR: the loop variable as written
    std::string next_text; // FOR: the expression giving the next value
    // Whether the next text counts as set. The text itself is kept between passes, so
    // that the FOR tag, which writes the same text at every pass, need not copy it.
    bool has_next = false;
    // The loop variable's lookup and the compiled next expression, kept for the texts
    // they were made from (memo_text, compiled_next).
    std::string memo_text;
    LookupMemo var_memo;
    std::string compiled_next;
    CompiledExpr next_compiled;
};

struct LoopFrame {
    int brace_depth = 0;
    int loop_height = 0;
};

struct Flow {
    int cond_result = 10;
    std::vector<int> conds;  // 0 false, 1 true, 2 NOT, 3 AND, 4 OR
    bool cond_pending = false;
    int brace_depth = 0;
    std::vector<Label> labels;
    std::unordered_map<std::string, int> label_index;
    std::vector<int> call_stack;
    std::vector<LoopFrame> loop_frames;
    std::array<LoopEntry, kMaxLoops> loops;
    int loop_height = 0;
    int loops_touched = 0;  // entries at and above this index are all free
    bool call_entry = false;
    bool call_has_args = false;
    std::vector<std::string> call_args;
    struct CallSite* call_site = nullptr;  // the call's remembered arguments, if any
    std::vector<std::pair<int, int>> formals;  // the PROC being entered: (kind, slot)
};

// The current command name: at most 50 characters, set at every tag, so it lives in a
// small buffer of its own rather than in a string that is copied each time.
class CommandName {
public:
    void clear() {
        len_ = 0;
        buf_[0] = '\0';
    }
    void push_back(char c) {
        if (len_ >= static_cast<size_t>(kMaxCommandName)) return;  // callers check first
        buf_[len_] = c;
        buf_[++len_] = '\0';
    }
    CommandName& operator=(const std::string& s) {
        len_ = s.size() < static_cast<size_t>(kMaxCommandName) ? s.size()
                                                               : static_cast<size_t>(kMaxCommandName);
        memcpy(buf_, s.data(), len_);
        buf_[len_] = '\0';
        return *this;
    }
    const char* c_str() const { return buf_; }
    size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    std::string str() const { return std::string(buf_, len_); }
    operator std::string() const { return str(); }
    bool operator==(const char* s) const {
        size_t n = strlen(s);
        return n == len_ && memcmp(buf_, s, n) == 0;
    }
    bool operator==(const std::string& s) const {
        return s.size() == len_ && memcmp(buf_, s.data(), len_) == 0;
    }
    bool operator!=(const char* s) const { return !(*this == s); }

private:
    char buf_[kMaxCommandName + 1] = {};
    size_t len_ = 0;
};

struct Reader {
    std::string src;  // the source buffer; src.size() is the source length
    int pos = 0;      // the read position
    int tag_start = 0;  // position of the '<' of the tag being executed
    CommandName cmd;    // current command name
    std::string ptext;  // parameter text
    std::string raw;    // raw parameter text
    bool quoted = false;
    bool raw_last = false;
    bool text_last = false;
    std::string string_value;
    int read_mode = kModeRaw;
    bool allow_empty = false;
    std::array<double, kParamSlots> params{};
    std::array<ResultDesc, kParamSlots> results{};
    ResultDesc last_result;
    double last_value = 0.0;
    Caches caches;
    bool probing_counts = false;  // see CountProbe (reader.h)
    bool probing_names = false;   // see NameProbeDone (reader.h)
    bool probing_files = false;   // see FileProbe (reader.h)
    bool probing_keywords = false;  // see KeywordAccepted (reader.h)
    int keyword_reads = 0;          // keyword parameters read while probing_keywords
    // The script file the source was loaded from (empty for the appended script) and
    // the texts its INCLUDE tags inserted, for naming places to the author.
    std::string source_file;
    std::vector<Inclusion> inclusions;
};

// What the development runner's options force, over what the script sets.
struct Forced {
    bool fps_off = false;      // -dfps: no frame-rate control
    double fps = 0;            // -fps x: this rate whatever SET_FPS asks (0: not forced)
    int frame_skip = -1;       // -efskip 1, -dfskip 0, -1: as the script says
    bool no_sound = false;     // -ds
    bool no_network = false;  // -dn
    int fullscreen = -1;       // -fs 1, -win 0, -1: as SET_DISPLAY says
    int width = 0;             // -w x (0: as SET_DISPLAY says)
    int height = 0;            // -h x
};

struct Run {
    std::string error = "NO ERROR\n";
    bool catching = false;
    std::vector<std::string> args;
    std::string data_dir;
    bool first_load = true;
    // The script the first load reads instead of the default names: the one named on the
    // development runner's command line, relative to its folder (empty otherwise).
    std::string first_script;
    // While that script is loaded: a failure of an INCLUDE it names is placed at the
    // INCLUDE tag (the error routine then sees the text loaded so far).
    bool placing_includes = false;
    bool audio_available = false;
    bool video_up = false;
    bool display_set = false;  // set by SET_DISPLAY
    int quit_delay_ms = 500;  // the in-process harness sets 0
    int refuse_errors = 0;    // RefuseErrors guards alive (see errors.h)
    // The development runner running a script named on its command line tells the
    // author about errors on standard error; script_folder is where that script lies
    // (as given, with its '/', or empty), prefixed to the files it names.
    bool tell_author = false;
    Forced forced;
    std::string script_folder;
    // A recoverable error that returned to the script and that GET_ERROR_MESSAGE has
    // not read yet, as its warning line.
    std::string unread_warning;
};

struct State {
    Run run;
    Reader rd;
    Vars vars;
    Flow flow;
};

extern State g_state;
inline State& state() { return g_state; }

// Restores the start-up values of the whole core.
void reset();

}  // namespace zor::core
