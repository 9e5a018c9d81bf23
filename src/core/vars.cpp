// Variable tables, scopes and lookups. Each table keeps a name index beside its slots,
// so a lookup costs the same whatever the number of variables; the search order of
// scopes and kinds is the language's.
#include "core/vars.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "core/errors.h"
#include "core/expr.h"
#include "core/reader.h"
#include "core/resources.h"

namespace zor::core {

namespace {

Vars& vs() { return state().vars; }

// Indexed by kind, so the order must follow the kind constants; entry 0 stands for no table.
const char* const kTableNames[kKindCount] = {"",      "INT",  "FLOAT", "MATRIX", "STRING", "IMG",
                                             "MESH",  "SOUND", "MUSIC", "FONT",  "MOVIE"};
const char* const kExistsAs[kKindCount] = {
    "",      "integer", "float", "MATRIX", "STRING", "IMG",
    "MESH",  "SOUND",   "MUSIC", "FONT",   "MOVIE"};
// Each entry that is not blank is used as the format string and takes the name as its one
// argument. INT, FLOAT and STRING are blank because their names are resolved by numeric_lookup,
// which has its own message.
const char* const kUndefined[kKindCount] = {
    "", "", "", "\nError: MATRIX variable %s is not defined\n", "",
    "\nError: IMG variable %s is not defined\n", "\nError: MESH variable %s is not defined\n",
    "\nError: SND variable %s is not defined\n", "\nError: MUSIC variable %s is not defined\n",
    "\nError: FONT variable %s is not defined\n", "\nError: MOVIE variable %s is not defined\n"};

int count_of(int kind) { return vs().tables[static_cast<size_t>(kind)].count; }

// The slot at the table's count, ready for a new declaration with the start-up content
// of its kind: a slot kept from a closed scope (emptied when it closed) is reused, its
// name kept when it is the same; otherwise a new one is added.
Slot& next_slot(VarTable& t, int kind, const std::string& name) {
    // The bit tells close_scope which tables to visit. At a depth open_scope has not recorded
    // there is nowhere to set it, and close_scope then visits every table.
    Vars& v = vs();
    if (static_cast<size_t>(v.depth) < v.scope_kinds.size())
        v.scope_kinds[static_cast<size_t>(v.depth)] |= 1u << kind;
    // The slots vector can be longer than the count. With count 5 and 8 slots, index 5 is a kept
    // slot and is reused; with count 8 the slot has to be added.
    int index = t.count++;
    if (static_cast<size_t>(index) < t.slots.size()) {
        Slot& s = t.slots[static_cast<size_t>(index)];
        if (!same_text(s.name, name)) s.name = name;
        // Text and matrix elements are not reset here: close_scope has already emptied them. The
        // resource number starts as the slot's own index, with state 0 meaning that nothing is
        // owned yet.
        s.ival = 0;
        s.fval = 0.0;
        s.msize = 0;
        s.has_text = false;
        s.resource = index;
        s.rstate = 0;
        return s;
    }
    Slot& s = t.slots.emplace_back();
    s.name = name;
    s.resource = index;
    return s;
}

// A depth without a recorded start gives 0, so its scope reaches back to the table's first slot.
int scope_start(int depth, int kind) {
    const Vars& v = vs();
    if (depth < 0 || depth >= static_cast<int>(v.scope_start.size())) return 0;
    return v.scope_start[static_cast<size_t>(depth)][static_cast<size_t>(kind)];
}

// The range searched as the current scope: the running call's, or the caller's while
// the caller view is on.
void current_range(int kind, int& lo, int& hi) {
    // Example with a table whose starts are 3 at depth 1 and 7 at depth 2, and whose count is 9:
    // at depth 2 the normal range is [7, 9), and the caller view gives [3, 7). At depth 0 there is
    // no caller, so the view changes nothing.
    const Vars& v = vs();
    if (v.caller_view && v.depth > 0) {
        lo = scope_start(v.depth - 1, kind);
        hi = scope_start(v.depth, kind);
    } else {
        lo = scope_start(v.depth, kind);
        hi = count_of(kind);
    }
}

// Globals are the slots below the point where the scope at depth 1 began; at depth 0 that is the
// whole table.
int global_end(int kind) { return vs().depth > 0 ? scope_start(1, kind) : count_of(kind); }

// The slot of that name in [lo, hi), or -1. Names are unique inside one scope.
int find_in(int kind, const std::string& name, int lo, int hi) {
    // Each index entry lists slot numbers in ascending order, because declarations append the
    // current count and closing a scope pops from the back. That order allows the early stop: for
    // slots {2, 8} and range [3, 7), 8 is skipped as too new and 2 ends the search with -1.
    const auto& idx = vs().tables[kind].index;
    auto it = idx.find(name);
    if (it == idx.end()) return -1;
    const std::vector<int>& slots = it->second;
    for (auto s = slots.rbegin(); s != slots.rend(); ++s) {
        if (*s < lo) break;
        if (*s < hi) return *s;
    }
    return -1;
}

int find_current(int kind, const std::string& name) {
    int lo, hi;
    current_range(kind, lo, hi);
    return find_in(kind, name, lo, hi);
}

int find_global(int kind, const std::string& name) {
    return find_in(kind, name, 0, global_end(kind));
}

// A variable of the current scope hides a global of the same kind. Scopes in between are not
// searched.
int find_scoped(int kind, const std::string& name) {
    int i = find_current(kind, name);
    return i >= 0 ? i : find_global(kind, name);
}

// atoi catches names such as "12ab" or "-5"; the separate test for '0' is needed because atoi
// returns 0 both for "0x" and for an ordinary word.
bool starts_like_number(const std::string& name) {
    return atoi(name.c_str()) != 0 || (!name.empty() && name[0] == '0');
}

// The name checks of a declaration against one table's current scope.
void check_name_in(int kind, const std::string& name) {
    // The range comes straight from the scope's start and the count, not from current_range, so
    // the caller view does not affect the check for duplicates. An empty name is refused with the
    // same message.
    if (name.empty() ||
        find_in(kind, name, scope_start(vs().depth, kind), count_of(kind)) >= 0)
        fatal("\nError: Variable %s already exists as %s\n", name.c_str(), kExistsAs[kind]);
}

// Relies on the kind constants being ordered with the data kinds first and the resource kinds from
// kImg upwards.
bool is_resource(int kind) { return kind >= kImg; }

}  // namespace



// "  ab cd" gives "ab"; a name of nothing but spaces gives an empty string. Tabs are not
// separators.
std::string first_word(const std::string& name) {
    size_t b = name.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    size_t e = name.find(' ', b);
    return name.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

int declare(const std::string& name, int kind, bool for_parameter) {
    if (starts_like_number(name)) fatal("\nError: Variable name must begin with a letter\n");
    if (is_resource(kind)) {
        check_name_in(kind, name);
    } else {
        // The four data tables share a namespace; the newest declaration of the name
        // tells whether the current scope holds it already.
        if (name.empty()) check_name_in(kInt, name);
        auto it = vs().numeric_names.find(name);
        if (it != vs().numeric_names.end() && !it->second.slots.empty()) {
            // A name has at most one entry per scope, so looking at the last one is enough. If the
            // INT scope starts at 4, an INT entry at slot 6 is a duplicate, while one at slot 2
            // belongs to an outer scope and may be shadowed.
            auto newest = it->second.slots.back();
            if (newest.second >= scope_start(vs().depth, newest.first))
                check_name_in(newest.first, name);
        }
    }
    bool lower_capacity = for_parameter || kind == kMesh || kind == kSound || kind == kMusic ||
                          kind == kFont;
    int limit = lower_capacity ? kTableCapacity - 1 : kTableCapacity;
    // The count covers the live variables of all open scopes together, so deep recursion can reach
    // the limit as well as a long list of declarations.
    if (count_of(kind) >= limit)
        fatal("Error: Too many %s variables (NUMBER_OF_%s_VARIABLES=%d)\n", kTableNames[kind],
              kTableNames[kind], kTableCapacity);
    VarTable& t = vs().tables[static_cast<size_t>(kind)];
    // Must be read before next_slot raises the count, since next_slot takes this same index.
    int index = count_of(kind);
    // The slot keeps the address of this entry, which lets close_scope pop it without another name
    // lookup. Entries must therefore stay in place while a slot points at them.
    std::vector<int>& entry = t.index[name];
    NameInfo* info = kind <= kString ? &vs().numeric_names[name] : nullptr;
    // STRING is registered twice: in the numeric namespace and, like the resources, in
    // object_names, which counts the live declarations of a name for object_lookup.
    if (kind >= kString) {
        ++vs().object_names[name];
        ++vs().object_changes;
    }
    entry.push_back(index);
    if (info) {
        info->slots.emplace_back(kind, index);
        // The new version makes numeric_memo_find reject results remembered for this name, which a
        // new declaration may now hide.
        ++info->version;
    }
    Slot& s = next_slot(t, kind, name);
    s.index_entry = &entry;
    s.numeric_entry = info;
    return index;
}

int declare_again(const std::string& name, int kind, bool for_parameter,
                  std::vector<int>* index_entry, NameInfo* numeric_entry) {
    Vars& v = vs();
    if (!numeric_entry->slots.empty()) {
        // The entry survives from an earlier declaration, but its list holds live slots, so the
        // current scope still has to be checked.
        auto newest = numeric_entry->slots.back();
        if (newest.second >= scope_start(v.depth, newest.first)) check_name_in(newest.first, name);
    }
    int limit = for_parameter ? kTableCapacity - 1 : kTableCapacity;
    if (count_of(kind) >= limit)
        fatal("Error: Too many %s variables (NUMBER_OF_%s_VARIABLES=%d)\n", kTableNames[kind],
              kTableNames[kind], kTableCapacity);
    // declare_checked does not touch object_names. Without this step object_lookup could miss the
    // string, and close_scope would count down a declaration that was not counted up.
    if (kind == kString) {
        ++v.object_names[name];
        ++v.object_changes;
    }
    return declare_checked(name, kind, index_entry, numeric_entry);
}

int declare_checked(const std::string& name, int kind, std::vector<int>* index_entry,
                    NameInfo* numeric_entry) {
    VarTable& t = vs().tables[static_cast<size_t>(kind)];
    int index = t.count;
    index_entry->push_back(index);
    numeric_entry->slots.emplace_back(kind, index);
    ++numeric_entry->version;
    // A parameter's slot comes and goes with every call: the kept one is reused.
    Slot& s = next_slot(t, kind, name);
    s.index_entry = index_entry;
    s.numeric_entry = numeric_entry;
    return index;
}

// Records the present table counts under v.depth, so the depth must already be the new scope's
// when this is called. If INT holds 7 variables now, the new scope's INT slots start at 7.
void open_scope() {
    Vars& v = vs();
    if (static_cast<int>(v.scope_start.size()) <= v.depth) {
        v.scope_start.resize(static_cast<size_t>(v.depth) + 1);
        v.scope_kinds.resize(static_cast<size_t>(v.depth) + 1);
    }
    // The arrays do not shrink, so the bits left by an earlier scope at this depth have to be
    // cleared.
    v.scope_kinds[static_cast<size_t>(v.depth)] = 0;
    auto& starts = v.scope_start[static_cast<size_t>(v.depth)];
    for (size_t k = 0; k < static_cast<size_t>(kKindCount); ++k)
        starts[k] = v.tables[k].count;
}

void release_slot(int kind, Slot& s) {
    // Resetting the state afterwards makes a second release of the same slot do nothing.
    if (s.rstate == 1) release_resource(kind, s.resource);
    s.rstate = 0;
}

void close_scope() {
    // Must run while v.depth is still that of the scope being closed. If no start was recorded for
    // that depth, every table is emptied from slot 0.
    Vars& v = vs();
    const bool known = v.depth >= 0 && v.depth < static_cast<int>(v.scope_start.size());
    static constexpr std::array<int, kKindCount> kNone{};
    const std::array<int, kKindCount>& starts =
        known ? v.scope_start[static_cast<size_t>(v.depth)] : kNone;
    // Only the tables this scope declared in can hold its variables.
    const uint32_t kinds =
        (known ? v.scope_kinds[static_cast<size_t>(v.depth)] : ~0u) & ((1u << kKindCount) - 2);
    // Each round clears the lowest set bit: a mask of binary 1010 visits kind 1, then kind 3. Bit
    // 0 was masked out beforehand, as kind 0 has no variables.
    for (uint32_t left = kinds; left; left &= left - 1) {
        const int k = __builtin_ctz(left);  // the tables in the order of their kinds
        VarTable& t = v.tables[static_cast<size_t>(k)];
        const int start = starts[static_cast<size_t>(k)];
        const int count = t.count;
        if (start >= count) continue;
        // Newest first, so that the last element of a name's index entry is the slot being closed
        // when it is popped.
        for (int i = count - 1; i >= start; --i) {
            Slot& s = t.slots[static_cast<size_t>(i)];
            // The slot stays for the next declaration here, emptied of what it held.
            if (is_resource(k)) {
                release_slot(k, s);
            } else if (k == kMatrix) {
                if (s.elems.size()) s.elems.allocate_zeroed(0);
            } else if (k == kString) {
                // clear() keeps the buffer for the next call to reuse; swapping with an empty
                // string gives a large one back, so one long text does not hold its memory for
                // good.
                if (s.text.capacity() > 64) std::string().swap(s.text);
                else s.text.clear();
                s.has_text = false;
            }
            if (NameInfo* numeric = s.numeric_entry) {
                // Tables are emptied kind by kind, but a name has at most one entry per scope, so
                // the last pair is this scope's whichever table comes first. The comparison keeps
                // an outer scope's entry from being popped.
                if (!numeric->slots.empty() && numeric->slots.back() == std::make_pair(k, i)) {
                    numeric->slots.pop_back();
                    ++numeric->version;
                }
            }
            if (k >= kString) {
                ++v.object_changes;
                // Erasing the name at zero lets object_lookup take its mere presence as proof that
                // a live declaration exists somewhere.
                auto named = v.object_names.find(s.name);
                if (named != v.object_names.end() && --named->second == 0)
                    v.object_names.erase(named);
            }
            // The empty index entry stays: the same names come back with every call.
            if (s.index_entry && !s.index_entry->empty()) s.index_entry->pop_back();
        }
        // Lowering the count is what ends these variables; the slots above it remain as spares for
        // next_slot.
        t.count = start;
    }
}


namespace {

// The search of the shared namespace over one name's declarations.
Found find_numeric_in(const NameInfo& info) {
    const Vars& v = vs();
    const auto& list = info.slots;  // oldest first; one entry per scope at most
    if (list.empty()) return Found{};
    // Example with INT starts 3 and 7 at depths 1 and 2, count 9, and entries at slots 1 and 8:
    // normally slot 8 is found. In the caller view the range is [3, 7), so 8 is skipped, 1 ends
    // the loop, and slot 1 is then found as the global.
    if (v.depth > 0) {
        for (auto e = list.rbegin(); e != list.rend(); ++e) {
            int lo, hi;
            current_range(e->first, lo, hi);
            if (e->second >= hi) continue;  // the new call's, while the caller view is on
            if (e->second >= lo) return Found{e->second, e->first};
            break;
        }
    }
    // With one entry per scope, the oldest is the one that can be global. If it lies past the
    // global end, the name lives in some intermediate call and counts as undefined here.
    const auto& oldest = list.front();
    if (oldest.second < global_end(oldest.first)) return Found{oldest.second, oldest.first};
    return Found{};
}

}  // namespace

Found numeric_memo_refresh(const std::string& name, LookupMemo& memo) {
    const Vars& v = vs();
    // A name's entry stays where it is once made, so a memo that found it once searches
    // it again without looking the name up.
    const NameInfo* info = memo.info;
    if (!info) {
        auto it = v.numeric_names.find(name);
        if (it == v.numeric_names.end()) return Found{};
        info = &it->second;
    }
    Found f = find_numeric_in(*info);
    // A miss is not stored, so the next call searches again. A hit is stored with the depth and
    // caller view too, because the same declarations can resolve differently when either changes.
    if (f.kind != kNoKind)
        memo = LookupMemo{info, info->version, v.depth, v.caller_view, f.kind, f.index};
    return f;
}

Found numeric_find(const std::string& name) {
    const Vars& v = vs();
    auto it = v.numeric_names.find(name);
    if (it == v.numeric_names.end()) return Found{};
    return find_numeric_in(it->second);
}

Found numeric_lookup(std::string& name) {
    name = first_word(name);
    Found f = numeric_find(name);
    if (f.kind == kNoKind) fatal("Error[3]: Variable %s is not defined\n", name.c_str());
    return f;
}

int matrix_lookup(const std::string& name) {
    // Searches the MATRIX table alone, so a local INT of the same name does not hide a global
    // matrix here, although it does in numeric_find.
    int i = find_scoped(kMatrix, name);
    if (i < 0) fatal(kUndefined[kMatrix], name.c_str());
    return i;
}

int resource_lookup(int kind, const std::string& name) {
    int i = find_scoped(kind, name);
    if (i < 0) fatal(kUndefined[kind], name.c_str());
    return i;
}

Found img_or_movie_lookup(const std::string& name) {
    // Scope goes before kind: a local MOVIE hides a global IMG. Resource kinds have separate
    // names, so both can exist in one scope, and IMG then wins.
    int i = find_current(kImg, name);
    if (i >= 0) return Found{i, kImg};
    i = find_current(kMovie, name);
    if (i >= 0) return Found{i, kMovie};
    i = find_global(kImg, name);
    if (i >= 0) return Found{i, kImg};
    i = find_global(kMovie, name);
    if (i >= 0) return Found{i, kMovie};
    fatal("\nError: IMG or MOVIE variable %s is not defined\n", name.c_str());
}

Found object_lookup(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return Found{};
    // Settles names with no live STRING or resource in one lookup instead of up to fourteen table
    // searches.
    if (!vs().object_names.count(name)) return Found{};
    // Decides between kinds that share a name within one scope; a match in the current scope still
    // beats any global one.
    constexpr int kOrder[7] = {kString, kImg, kMesh, kSound, kMusic, kFont, kMovie};
    for (int k : kOrder) {
        int i = find_current(k, name);
        if (i >= 0) return Found{i, k};
    }
    for (int k : kOrder) {
        int i = find_global(k, name);
        if (i >= 0) return Found{i, k};
    }
    return Found{};
}

namespace {

// Reads the names of a declaration tag one after another.
template <typename Each>
void for_each_declared(Each each) {
    Reader& r = state().rd;
    for (;;) {
        if (r.pos >= static_cast<int>(r.src.size()))
            fatal("Error: Reached end of the source while expecting a closed tag\n");
        // The name passed on is what resolving leaves in r.ptext, not the raw text. The tag ends
        // once text_last is set, so at least one name is read.
        std::string text = param_text(kModeRaw);
        resolve_into_param_text(text);
        each(std::string(r.ptext));
        if (r.text_last) break;
    }
}

void declare_plain(int kind) {
    for_each_declared([kind](const std::string& name) { declare(name, kind); });
}

void declare_resource(int kind) {
    // Tested once, before any name is read; MESH, SOUND and MUSIC can be declared without a
    // display.
    if ((kind == kImg || kind == kMovie || kind == kFont) && !display_is_set())
        fatal("Error: You must call <SET_DISPLAY> before the <%s> command\n",
              state().rd.cmd.c_str());
    declare_plain(kind);
}

void cmd_int() { declare_plain(kInt); }
void cmd_float() { declare_plain(kFloat); }
void cmd_string() { declare_plain(kString); }
void cmd_img() { declare_resource(kImg); }
void cmd_movie() { declare_resource(kMovie); }
void cmd_font() { declare_resource(kFont); }
void cmd_mesh() { declare_resource(kMesh); }
void cmd_sound() { declare_resource(kSound); }
void cmd_music() { declare_resource(kMusic); }

void cmd_matrix() {
    for_each_declared([](const std::string& text) {
        // The search starts at 1 so that at least one character precedes the bracket: "[3]" is
        // refused, as are "m[" and "m[]".
        size_t open = text.find('[', 1);
        if (open == std::string::npos || open + 1 >= text.size() || text[open + 1] == ']')
            fatal("Error: Incorect definition of matrix %s.\n", text.c_str());
        std::string name;
        int size = 0;
        matrix_size(text, name, size);
        int i = declare(name, kMatrix);
        Slot& m = var(kMatrix, i);
        // msize holds the size without the extra element that is allocated: a size of 6 gets 7
        // zeroed elements.
        m.msize = size;
        if (!m.elems.allocate_zeroed(static_cast<size_t>(size) + 1))
            fatal("Error: Can't alocate memory for MATRIX\n");
    });
}

// A new kind needs its command here as well as entries in the message arrays above.
const CommandDef kDefs[] = {
    {"INT", cmd_int},     {"FLOAT", cmd_float}, {"MATRIX", cmd_matrix}, {"STRING", cmd_string},
    {"IMG", cmd_img},     {"MOVIE", cmd_movie}, {"FONT", cmd_font},     {"MESH", cmd_mesh},
    {"SOUND", cmd_sound}, {"MUSIC", cmd_music},
};

}  // namespace

const CommandTable kVarCommands = table_of(kDefs);

}  // namespace zor::core
