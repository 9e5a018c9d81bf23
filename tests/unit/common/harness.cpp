/*
 * Runs script texts inside the test process and lets tests look at what they left behind. A static
 * object prepares the SDL drivers and the command library before main, then each run resets the
 * shared interpreter state, loads the text and executes it. The variable getters read that same
 * global state, so they describe the latest run only. Temporary directories for test files are
 * managed here too.
 */
#include "common/harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/errors.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/vars.h"
#include "runtime/runtime.h"

namespace zor::test {

using namespace zor::core;

namespace {
// Tests never open a display or a sound card.
struct HeadlessDrivers {
    HeadlessDrivers() {
        // The final 0 keeps a value already present in the environment, so a driver can still be
        // chosen from outside.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // Scripts reach the whole command library, as in a real run.
        runtime::connect();
    }
} const kHeadless;
}  // namespace

// The reset comes first because it would undo the settings below. A script that ends through Quit
// yields its status; if main_loop simply returns, the status stays -1.
RunResult run_script(const std::string& text) {
    RunResult result;
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    try {
        std::string src = transform_script(text, false);
        expand_includes(src);
        state().rd.src = src;
        prepare_run();
        main_loop();
    } catch (const Quit& q) {
        result.status = q.status;
    }
    result.error = state().run.error;
    return result;
}

static const Slot& global(int kind, const std::string& name) {
    for (int i = 0; i < var_count(kind); ++i)
        if (var(kind, i).name == name) return var(kind, i);
    throw std::runtime_error("no variable " + name);
}

int int_var(const std::string& name) { return global(kInt, name).ival; }
double float_var(const std::string& name) { return global(kFloat, name).fval; }
std::string string_var(const std::string& name) { return global(kString, name).text; }
bool string_has_text(const std::string& name) { return global(kString, name).has_text; }
double matrix_elem(const std::string& name, int index) {
    return global(kMatrix, name).elems.at(static_cast<size_t>(index));
}

TempDir::TempDir(bool enter) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/zortest-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    if (enter) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
        if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
    }
}

TempDir::~TempDir() {
    // The process leaves the directory before it is deleted; old_cwd_ is empty unless the
    // constructor entered it.
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
    }
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream(file(name), std::ios::binary) << content;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace zor::test
