// Fuzzes the script loader, the tag reader, the parameter readers and the evaluator:
// the input is loaded as a script file, prescanned, and walked tag by tag. Commands that
// stay inside the interpreter (declarations, arithmetic, conditions, jumps, calls,
// procedures, loops) run; every other tag only has its parameters read, so the fuzzer
// never touches files, the environment or other programs.
#include "fuzz_script_common.h"

using namespace zor::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    static const std::unordered_set<std::string> kInternal = fuzz::interpreter_commands();
    fuzz::walk_script(data, size, fuzz::fake_include, [](const std::string& cmd) {
        if (kInternal.count(cmd) == 0) return false;
        return cmd != "MATRIX" || fuzz::small_matrices(state().rd.pos);
    });
    return 0;
}
