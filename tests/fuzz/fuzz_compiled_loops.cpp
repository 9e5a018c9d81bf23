// Runs the same script twice, once with loops compiled and procedure calls binding
// remembered arguments, and once by the text path alone, and stops (a finding) when the
// two runs end differently: another error, other values in any INT, FLOAT, MATRIX or
// STRING variable, another place of the failing tag (what
// ZOR_ERROR_LOG reports), or other condition, brace and loop state. Only the commands
// that stay inside the interpreter run; every other command of the runtime only has its
// parameters read. That choice is made in the command table itself, so every way a tag
// can be run (the main loop, a chain of decoded statements, a compiled loop handing over)
// meets the same commands. A run that does not end within its step budget is not
// compared.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/hooks.h"
#include "fuzz_script_common.h"

using namespace zor::core;

namespace {

struct Ending {
    bool ended = false;
    std::string text;
};

Handler g_matrix = nullptr;

// MATRIX with sizes the fuzzer may allocate; larger ones are only read.
void small_matrix() {
    if (fuzz::small_matrices(state().rd.pos))
        g_matrix();
    else
        fuzz::read_all_parameters();
}

// The runtime's command table with the interpreter's own commands kept and every other
// command replaced by a handler that reads its parameters.
void restrict_commands() {
    static bool done = false;
    if (done) return;
    done = true;
    zor::runtime::connect();
    const std::unordered_set<std::string> internal = fuzz::interpreter_commands();
    for (auto& entry : hooks().commands) {
        if (entry.first == "MATRIX") {
            g_matrix = entry.second;
            entry.second = small_matrix;
        } else if (!internal.count(entry.first)) {
            entry.second = fuzz::read_all_parameters;
        }
    }
}

Ending run(const uint8_t* data, size_t size, bool compiled, int steps) {
    restrict_commands();
    hooks().compiled_loops = compiled;
    hooks().call_sites = compiled;
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    Ending out;
    try {
        std::string src =
            transform_script(std::string(reinterpret_cast<const char*>(data), size), false);
        expand_includes(src, [](const std::string&, std::string&) { return false; });
        state().rd.src = src;
        prepare_run();
        Reader& r = state().rd;
        for (int step = 0; step < steps && r.pos < static_cast<int>(r.src.size()); ++step) {
            statement_advance();
            execute();
        }
    } catch (const Quit&) {
        out.ended = true;
    }
    hooks().compiled_loops = true;
    hooks().call_sites = true;
    std::ostringstream s;
    s.precision(17);
    const State& st = state();
    s << st.run.error << "|at " << st.rd.tag_start << " <" << st.rd.cmd.c_str() << ">|";
    for (int kind : {kInt, kFloat, kMatrix, kString})
        for (int i = 0; i < var_count(kind); ++i) {
            const Slot& v = var(kind, i);
            s << v.name << '=';
            if (kind == kString) s << '"' << v.text << '"';
            if (kind == kInt) s << v.ival;
            if (kind == kFloat) s << v.fval;
            if (kind == kMatrix)
                for (size_t k = 0; k < v.elems.size() && k < 64; ++k) s << v.elems[k] << ',';
            s << ' ';
        }
    s << "|" << st.flow.cond_result << ' ' << st.flow.brace_depth << ' ' << st.flow.loop_height
      << ' ' << st.flow.conds.size() << ' ' << st.vars.depth;
    out.text = s.str();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    Ending text = run(data, size, false, fuzz::kMaxSteps);
    if (!text.ended) return 0;
    // A compiled step may run many passes; the budget only has to be large enough.
    Ending compiled = run(data, size, true, fuzz::kMaxSteps * 4);
    if (!compiled.ended) return 0;
    if (text.text != compiled.text) {
        fprintf(stderr, "text path:     %s\ncompiled loops: %s\n", text.text.c_str(),
                compiled.text.c_str());
        abort();
    }
    return 0;
}
