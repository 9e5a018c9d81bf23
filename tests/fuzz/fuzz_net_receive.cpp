// Fuzzes Receiving: the input is a text of variable messages from a peer, applied to a
// program that has a few variables of each kind. Whatever the peer sends, the run must
// go on (error catching is on, so refused messages return) without a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/commands.h"
#include "core/errors.h"
#include "core/reader.h"
#include "core/startup.h"
#include "core/state.h"
#include "net/receive.h"
#include "runtime/runtime.h"

using namespace zor::core;

namespace {

constexpr size_t kMaxInput = 64 * 1024;

void declare_variables() {
    zor::runtime::connect();
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    Reader& r = state().rd;
    r.src = "<INT a><FLOAT f><STRING s><MATRIX m[8]><INT i><LD i, 1><LD s, \"x\"><EXIT>";
    prepare_run();
    for (;;) {
        statement_advance();
        if (r.cmd == "EXIT") break;
        execute();
    }
    state().run.catching = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (declare_variables(), true);
    (void)ready;
    if (size < 1 || size > kMaxInput) return 0;
    int own = static_cast<int>(data[0] % 4) - 1;  // -1 (no number yet), 0 (server), 1, 2
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        zor::net::apply_messages(text, own);
    } catch (const Quit&) {
        __builtin_trap();  // error catching is on: nothing from a peer may end the run
    }
    state().run.catching = true;
    return 0;
}
