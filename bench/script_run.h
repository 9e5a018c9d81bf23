// Runs a script in this process, as the packed program would, and times it: the
// benchmarks' side that stands for "ours".
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "runtime/runtime.h"

namespace bench {

struct ScriptRun {
    double seconds = 0;
    std::string error;  // the run's last error text ("NO ERROR\n" when there was none)
};

inline ScriptRun run_script(const std::string& text) {
    using namespace zor::core;
    ScriptRun out;
    zor::runtime::connect();
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    auto t0 = std::chrono::steady_clock::now();
    try {
        std::string src = transform_script(text, false);
        expand_includes(src);
        state().rd.src = std::move(src);
        prepare_run();
        main_loop();
    } catch (const Quit&) {
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    out.error = state().run.error;
    return out;
}

}  // namespace bench
