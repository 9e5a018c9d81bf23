// Fuzzes the script loader, the tag reader, the parameter readers and the evaluator:
// the input is loaded as a script file, prescanned, and walked tag by tag. Commands that
// stay inside the interpreter (declarations, arithmetic, conditions, jumps, calls,
// procedures, loops) run; every other tag only has its parameters read, so the fuzzer
// never touches files, the environment or other programs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "core/arith.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/flow.h"
#include "core/reader.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/vars.h"
#include "runtime/runtime.h"

using namespace zor::core;

namespace {

constexpr int kMaxSteps = 4000;
constexpr size_t kMaxInput = 64 * 1024;

// INCLUDE never reaches the disk: every included file is a small fixed text.
bool fake_include(const std::string& name, std::string& out) {
    if (name.size() % 3 == 0) return false;
    out = "<ADD n, 1>";
    return true;
}

std::unordered_set<std::string> internal_commands() {
    std::unordered_set<std::string> names;
    for (const CommandTable* t : {&kFlowCommands, &kArithCommands, &kVarCommands, &kLoopCommands})
        for (size_t i = 0; i < t->count; ++i) names.insert(t->defs[i].name);
    return names;
}

// MATRIX sizes are written by the script; the fuzzer keeps them small so that a size
// of a billion does not count as a finding.
bool small_matrices(int from) {
    const std::string& s = state().rd.src;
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

void read_all_parameters() {
    int n = count_parameters();
    for (int i = 0; i < n; ++i) {
        raw_param();
        resolve_string(state().rd.raw, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    static const std::unordered_set<std::string> kInternal = internal_commands();
    zor::runtime::connect();
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    try {
        std::string src =
            transform_script(std::string(reinterpret_cast<const char*>(data), size), false);
        expand_includes(src, fake_include);
        state().rd.src = src;
        prepare_run();
        Reader& r = state().rd;
        for (int step = 0; step < kMaxSteps && r.pos < static_cast<int>(r.src.size()); ++step) {
            statement_advance();
            r.read_mode = kModeRaw;
            bool internal = kInternal.count(r.cmd) != 0;
            if (internal && r.cmd == "MATRIX" && !small_matrices(r.pos)) internal = false;
            if (internal || find_label(r.cmd, true) >= 0)
                execute();
            else
                read_all_parameters();
        }
    } catch (const Quit&) {
    }
    return 0;
}
