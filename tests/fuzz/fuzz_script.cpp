// Fuzzes the script loader, the tag reader, the parameter readers and the evaluator:
// the input is loaded as a script file, prescanned, and walked tag by tag. Commands that
// stay inside the interpreter (declarations, arithmetic, conditions, jumps, calls,
// procedures, loops) run; every other tag only has its parameters read, so the fuzzer
// never touches files, the environment or other programs.
#include "fuzz_script_common.h"

using namespace zor::core;

namespace {

// INCLUDE never reaches the disk: every included file is a small fixed text.
bool fake_include(const std::string& name, std::string& out) {
    if (name.size() % 3 == 0) return false;
    out = "<ADD n, 1>";
    return true;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    static const std::unordered_set<std::string> kInternal = fuzz::interpreter_commands();
    fuzz::walk_script(data, size, fake_include, [](const std::string& cmd) {
        if (kInternal.count(cmd) == 0) return false;
        return cmd != "MATRIX" || small_matrices(state().rd.pos);
    });
    return 0;
}
