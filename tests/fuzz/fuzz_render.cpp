// Fuzzes the scene commands that need no window: zones and their queries, the camera
// and the object transform, the matrix depth, CALC_, colours, fog and light settings,
// viewport and aspect arithmetic, pacing settings, the list numbers and messages, the
// rain settings and the effects' parameters. The interpreter's own commands run
// too, so values come from variables, expressions and loops. Commands that open the
// window, load files or sleep only have their parameters read.
#include "fuzz_script_common.h"
#include "render/render.h"

using namespace zor::core;

namespace {

std::unordered_set<std::string> executed_commands() {
    std::unordered_set<std::string> names = fuzz::interpreter_commands();
    for (const CommandTable* t : zor::render::command_tables())
        for (size_t i = 0; i < t->count; ++i) names.insert(t->defs[i].name);
    // The window, files, sleeping, and the script's own memory sizes stay out.
    for (const char* n : {"SET_DISPLAY", "INIT_OPENGL", "SET_WINDOW_ICON", "DELAY", "MATRIX",
                          "INCLUDE"})
        names.erase(n);
    return names;
}

bool no_include(const std::string&, std::string&) { return false; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    static const std::unordered_set<std::string> kExecuted = executed_commands();
    fuzz::walk_script(data, size, no_include,
                      [](const std::string& cmd) { return kExecuted.count(cmd) != 0; });
    return 0;
}
