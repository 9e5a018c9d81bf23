// The walk the script fuzz targets share: the input is loaded as a script file,
// prescanned, and walked tag by tag for a bounded number of steps. Tags the target
// chooses run; every other tag only has its parameters read, so the fuzzer never
// touches files, the environment or other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/arith.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/flow.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/vars.h"
#include "runtime/runtime.h"

namespace fuzz {

constexpr int kMaxSteps = 4000;
constexpr size_t kMaxInput = 64 * 1024;

// The names of the commands that stay inside the interpreter: declarations,
// arithmetic, conditions, jumps, calls, procedures and loops.
inline std::unordered_set<std::string> interpreter_commands() {
    using namespace zor::core;
    std::unordered_set<std::string> names;
    for (const CommandTable* t : {&kFlowCommands, &kArithCommands, &kVarCommands, &kLoopCommands})
        for (size_t i = 0; i < t->count; ++i) names.insert(t->defs[i].name);
    return names;
}

// MATRIX sizes are written by the script; the fuzzer keeps them small so that a size
// of a billion does not count as a finding.
inline bool small_matrices(int from) {
    const std::string& s = zor::core::state().rd.src;
    int digits = 0;
    for (size_t p = static_cast<size_t>(from); p < s.size() && s[p] != '>'; ++p) {
        char c = s[p];
        if (c == '[') digits = 0;
        else if (c >= '0' && c <= '9') {
            if (++digits > 3) return false;
        } else if (c != ']' && c != ',' && c != ' ' && !(c >= 'a' && c <= 'z') &&
                   !(c >= 'A' && c <= 'Z') && c != '_')
            return false;
    }
    return true;
}

inline void read_all_parameters() {
    using namespace zor::core;
    int n = count_parameters();
    for (int i = 0; i < n; ++i) {
        raw_param();
        resolve_string(state().rd.raw, true);
    }
}

// The runtime's command handlers as connected, and the walk's choice of what runs.
inline std::unordered_map<std::string, zor::core::Handler>& connected_handlers() {
    static std::unordered_map<std::string, zor::core::Handler> handlers;
    return handlers;
}

inline std::function<bool(const std::string&)>& chosen_commands() {
    static std::function<bool(const std::string&)> runs;
    return runs;
}

// The handler of every command during a walk. Tags are not only run by the walk: a
// chain of decoded statements and a compiled loop run the tags that follow them through
// the command table, so the walk's choice is made here as well; a command not chosen
// only has its parameters read.
inline void chosen_or_read() {
    using namespace zor::core;
    const std::string name = state().rd.cmd.str();
    auto it = connected_handlers().find(name);
    if (it != connected_handlers().end() && chosen_commands()(name))
        it->second();
    else
        read_all_parameters();
}

// Loads the input as a script (INCLUDE resolved by `include`) and walks it: a tag runs
// when `runs` says so for its command name or when it calls a procedure.
// INCLUDE never reaches the disk while fuzzing: every included file is a small fixed
// text, and a name whose length is a multiple of three counts as missing.
inline bool fake_include(const std::string& name, std::string& out) {
    if (name.size() % 3 == 0) return false;
    out = "<ADD n, 1>";
    return true;
}

inline void walk_script(const uint8_t* data, size_t size, zor::core::IncludeReader include,
                        const std::function<bool(const std::string&)>& runs) {
    using namespace zor::core;
    zor::runtime::connect();
    chosen_commands() = runs;
    if (connected_handlers().empty()) {
        connected_handlers() = hooks().commands;
        for (auto& entry : hooks().commands) entry.second = chosen_or_read;
    }
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    try {
        std::string src =
            transform_script(std::string(reinterpret_cast<const char*>(data), size), false);
        expand_includes(src, include);
        state().rd.src = src;
        prepare_run();
        Reader& r = state().rd;
        for (int step = 0; step < kMaxSteps && r.pos < static_cast<int>(r.src.size()); ++step) {
            statement_advance();
            r.read_mode = kModeRaw;
            if (runs(r.cmd) || find_label(r.cmd, true) >= 0)
                execute();
            else
                read_all_parameters();
        }
    } catch (const Quit&) {
    }
}

}  // namespace fuzz
