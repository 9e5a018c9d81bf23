// Variable tables: declaration, scopes and the lookups every other part uses to find
// a variable by name.
#pragma once

#include <string>

#include "core/commands.h"
#include "core/state.h"

namespace zor::core {

struct Found {
    int index = -1;
    int kind = kNoKind;
};

// The variable with that kind and slot index.
inline Slot& var(int kind, int index) {
    return state().vars.tables[static_cast<size_t>(kind)].slots[static_cast<size_t>(index)];
}
inline int var_count(int kind) {
    return state().vars.tables[static_cast<size_t>(kind)].count;
}

// Adds a variable after the name checks. for_parameter marks a procedure parameter
// (which stops at the lower capacity like MESH, SOUND, MUSIC and FONT).
int declare(const std::string& name, int kind, bool for_parameter = false);

// declare() for a name of kind INT, FLOAT, MATRIX or STRING that was declared before
// (its name checks passed then), given the index entries that declaration made.
int declare_again(const std::string& name, int kind, bool for_parameter,
                  std::vector<int>* index_entry, NameInfo* numeric_entry);

// The rest of declare_again, for a name of kind INT or FLOAT whose checks the caller has
// made: not declared in the current scope, and room left in the table.
int declare_checked(const std::string& name, int kind, std::vector<int>* index_entry,
                    NameInfo* numeric_entry);

void open_scope();
void close_scope();

// INT, FLOAT, MATRIX and STRING share one namespace. The name is reduced to its first
// space-delimited word in place. Reports an undefined name.
Found numeric_lookup(std::string& name);
// Same search without the error: kind kNoKind when nothing matches.
Found numeric_find(const std::string& name);
// numeric_find remembered in memo while the name's declarations and the scope stay
// the same.
Found numeric_memo_refresh(const std::string& name, LookupMemo& memo);
inline Found numeric_memo_find(const std::string& name, LookupMemo& memo) {
    const Vars& v = state().vars;
    if (memo.info && memo.info->version == memo.version && memo.depth == v.depth &&
        memo.caller_view == v.caller_view)
        return Found{memo.index, memo.kind};
    return numeric_memo_refresh(name, memo);
}
// The caller view: lookups search the calling scope while procedure arguments bind.
inline void set_caller_view(bool on) { state().vars.caller_view = on; }
int matrix_lookup(const std::string& name);
int resource_lookup(int kind, const std::string& name);
Found img_or_movie_lookup(const std::string& name);
// STRING and the resource kinds, no error: kind kNoKind when nothing matches.
Found object_lookup(const std::string& name);

// Releases the resource a slot owns (state 1) through its subsystem and empties it.
void release_slot(int kind, Slot& slot);

// The first space-delimited word of a name (leading spaces dropped).
std::string first_word(const std::string& name);

extern const CommandTable kVarCommands;

}  // namespace zor::core
