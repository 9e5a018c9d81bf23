// Fuzzes the scene commands that need no window: zones and their queries, the camera
// and the object transform, the matrix depth, CALC_, colours, fog and light settings,
// viewport and aspect arithmetic, pacing settings. The interpreter's own commands run
// too, so values come from variables, expressions and loops. Commands that open the
// window, load files or sleep only have their parameters read.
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
#include "render/render.h"
#include "runtime/runtime.h"

using namespace zor::core;

namespace {

constexpr int kMaxSteps = 4000;
constexpr size_t kMaxInput = 64 * 1024;

std::unordered_set<std::string> executed_commands() {
    std::unordered_set<std::string> names;
    for (const CommandTable* t : {&kFlowCommands, &kArithCommands, &kVarCommands, &kLoopCommands})
        for (size_t i = 0; i < t->count; ++i) names.insert(t->defs[i].name);
    for (const CommandTable* t : zor::render::command_tables())
        for (size_t i = 0; i < t->count; ++i) names.insert(t->defs[i].name);
    // The window, files, sleeping, and the script's own memory sizes stay out.
    for (const char* n : {"SET_DISPLAY", "INIT_OPENGL", "SET_WINDOW_ICON", "DELAY", "MATRIX",
                          "INCLUDE"})
        names.erase(n);
    return names;
}

bool no_include(const std::string&, std::string&) { return false; }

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
    static const std::unordered_set<std::string> kExecuted = executed_commands();
    zor::runtime::connect();
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    try {
        std::string src =
            transform_script(std::string(reinterpret_cast<const char*>(data), size), false);
        expand_includes(src, no_include);
        state().rd.src = src;
        prepare_run();
        Reader& r = state().rd;
        for (int step = 0; step < kMaxSteps && r.pos < static_cast<int>(r.src.size()); ++step) {
            statement_advance();
            r.read_mode = kModeRaw;
            if (kExecuted.count(r.cmd) != 0 || find_label(r.cmd, true) >= 0)
                execute();
            else
                read_all_parameters();
        }
    } catch (const Quit&) {
    }
    return 0;
}
