// Input benchmarks, each measured side by side with its reference in one run:
//   the event pump draining 1,000 queued events   vs  a C loop over SDL_PollEvent that
//                                                     keeps a key table
//   10,000 key-name tests (IF_IS_PRESSED's work)  vs  10,000 key-table lookups
//   a script: one pump, then 10,000 IF_IS_PRESSED vs  the C loop and the lookups
// SDL 1.2 queues at most 127 events, so 1,000 events are queued and drained in ten
// batches of 100, and only the draining is timed. Prints rows
// "workload | ours | reference | ratio | target".
// The rows run twice: with a real window on a private X server, as a program runs (every
// poll also reads the X connection), and with SDL's dummy video driver, which has no X
// work at all and so shows the pump's own cost.
#include <SDL/SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "input/input.h"
#include "input/keys.h"
#include "private_x.h"
#include "runtime/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

constexpr int kBatches = 10, kBatch = 100, kTests = 10000, kRounds = 7;

// The events of one batch: presses and releases of letters, and pointer motion.
std::vector<SDL_Event> batch_events(int b) {
    std::vector<SDL_Event> v;
    for (int i = 0; i < kBatch; ++i) {
        SDL_Event e{};
        int n = b * kBatch + i;
        if (n % 3 == 2) {
            e.type = SDL_MOUSEMOTION;
            e.motion.x = static_cast<Uint16>(n % 640);
            e.motion.y = static_cast<Uint16>(n % 480);
        } else {
            e.type = (n % 3 == 0) ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.keysym.sym = static_cast<SDLKey>(SDLK_a + (n / 3) % 26);
        }
        v.push_back(e);
    }
    return v;
}

void push(const std::vector<SDL_Event>& events) {
    for (SDL_Event e : events)
        if (SDL_PushEvent(&e) != 0) {
            fprintf(stderr, "bench_input: SDL's queue refused an event\n");
            exit(1);
        }
}

std::array<unsigned char, SDLK_LAST> g_table{};

// The reference pump: poll, keep the key table.
void c_pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym < SDLK_LAST)
            g_table[e.key.keysym.sym] = 1;
        else if (e.type == SDL_KEYUP && e.key.keysym.sym < SDLK_LAST)
            g_table[e.key.keysym.sym] = 0;
    }
}

// Drains 1,000 events with pump in ten batches; seconds spent draining.
template <class F>
double drain(F pump) {
    double t = 0;
    for (int b = 0; b < kBatches; ++b) {
        push(batch_events(b));
        auto t0 = Clock::now();
        pump();
        t += since(t0);
    }
    return t;
}

const char* const kNames[] = {"KEY_A",      "KEY_LEFT", "KEY_SPACE", "KEY_CTRL",
                              "KEY_ESCAPE", "KEY_Z",    "MOUSE_B1",  "KEY_RETURN"};
const int kCodes[] = {SDLK_a,      SDLK_LEFT, SDLK_SPACE, SDLK_LCTRL,
                      SDLK_ESCAPE, SDLK_z,    0,          SDLK_RETURN};
constexpr int kNameCount = 8;

volatile int g_sink;

double name_tests() {
    std::vector<std::string> names(std::begin(kNames), std::end(kNames));
    auto t0 = Clock::now();
    int n = 0;
    for (int i = 0; i < kTests; ++i) {
        const zor::input::KeyName* k = zor::input::find_key_name(names[i % kNameCount]);
        n += k && k != zor::input::kUnknownKey && zor::input::name_pressed(*k);
    }
    g_sink = n;
    return since(t0);
}

double table_tests() {
    auto t0 = Clock::now();
    int n = 0;
    for (int i = 0; i < kTests; ++i) n += g_table[static_cast<size_t>(kCodes[i % kNameCount])];
    g_sink = n;
    return since(t0);
}

// The scripts of the last rows: one CHECK_EVENTS, then a loop of 10,000 passes over a
// condition: IF_IS_PRESSED, or the interpreter's own IFE for comparison.
std::string loop_script(const std::string& condition) {
    return "<INT n, i><CHECK_EVENTS><FOR i, 0, i+1><IFS i, " + std::to_string(kTests) + ">{<" +
           condition + ">{<INC n>}}<EXIT>";
}

// Runs the script in-process with the batches queued as it pumps; the script's own
// CHECK_EVENTS drains the first batch, the rest are drained before it by the same pump.
double script_run(const std::string& text) {
    using namespace zor::core;
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    std::string src = transform_script(text, false);
    auto t0 = Clock::now();
    double pushing = 0;
    for (int b = 0; b + 1 < kBatches; ++b) {
        auto p0 = Clock::now();
        push(batch_events(b));
        pushing += since(p0);
        zor::input::pump();
    }
    auto p0 = Clock::now();
    push(batch_events(kBatches - 1));
    pushing += since(p0);
    try {
        state().rd.src = src;
        prepare_run();
        main_loop();
    } catch (const Quit&) {
    }
    double t = since(t0) - pushing;
    if (state().run.error != "NO ERROR\n") {
        fprintf(stderr, "bench_input: the script failed: %s", state().run.error.c_str());
        exit(1);
    }
    return t;
}

double c_pump_and_tables() {
    return drain(c_pump) + table_tests();
}

void row(const char* workload, double ours, double ref, const char* target) {
    printf("%-52s | %9.1f us | %9.1f us | %6.2f | %s\n", workload, ours * 1e6, ref * 1e6,
           ours / ref, target);
}

// Runs every workload with the video driver as set, its rows named with `where`; the
// targets apply to the rows of a real window.
void run_rows(const char* where, const char* target) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !SDL_SetVideoMode(640, 480, 0, 0)) {
        fprintf(stderr, "bench_input: no window (%s): %s\n", where, SDL_GetError());
        exit(1);
    }
    std::string script = loop_script("IF_IS_PRESSED \"KEY_A\"");
    std::string core_script = loop_script("IFE n, -1");
    double pump_ours = 1e30, pump_ref = 1e30, names_ours = 1e30, names_ref = 1e30,
           script_ours = 1e30, script_ref = 1e30, script_core = 1e30;
    // Rounds alternate the two sides; the best of each is kept.
    for (int r = 0; r < kRounds; ++r) {
        pump_ours = std::min(pump_ours, drain([] { zor::input::pump(); }));
        pump_ref = std::min(pump_ref, drain(c_pump));
        names_ours = std::min(names_ours, name_tests());
        names_ref = std::min(names_ref, table_tests());
        script_ours = std::min(script_ours, script_run(script));
        script_ref = std::min(script_ref, c_pump_and_tables());
        script_core = std::min(script_core, script_run(core_script));
    }
    auto name = [where](const char* workload) { return std::string(workload) + where; };
    row(name("input: pump of 1,000 queued events").c_str(), pump_ours, pump_ref, target);
    row(name("input: 10,000 key-name tests (lookup + flags)").c_str(), names_ours, names_ref, "");
    row(name("input: script pump + 10,000 IF_IS_PRESSED").c_str(), script_ours, script_ref, target);
    row(name("input: the same script vs IFE in its place").c_str(), script_ours, script_core, "");
    SDL_Quit();
}

}  // namespace

int main() {
    zor::runtime::connect();
    printf("workload | ours | reference | ratio | target\n");
    bench::PrivateX x;
    if (!x.start()) {
        fprintf(stderr, "bench_input: Xvfb did not start\n");
        return 1;
    }
    run_rows(" (X)", "2x");
    x.stop();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    run_rows(" (dummy)", "");
    return 0;
}
