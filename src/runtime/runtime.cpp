// Start-up in its fixed order and the quit sequence's library shut-down, reaching
// every subsystem; the command library merged from the subsystems' tables.
#include "runtime/runtime.h"

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_commands.h"
#include "core/command_line.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "render/hooks.h"
#include "render/images.h"
#include "render/render.h"

namespace zor::runtime {

namespace {

// An interrupt or termination ends the process at once, with the signal's number.
void on_signal(int sig) { _exit(sig); }

// The libraries in their start-up order: fonts, video, audio.
void init_libraries() {
    // Without a display to open, SDL would fall back to drawing in the terminal; a run
    // that has no display uses no video driver instead.
    if (!getenv("SDL_VIDEODRIVER") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Likewise a machine without sound devices gets the silent audio driver, rather than
    // the sound library's complaints on standard error.
    if (!getenv("SDL_AUDIODRIVER") && !getenv("PULSE_SERVER") && access("/dev/snd", F_OK) != 0)
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (TTF_Init() != 0) {
        fprintf(stderr, "Error: TTF font initialization failed: %s\n", SDL_GetError());
        core::end_process(2);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "Error: Video initialization failed: %s\n", SDL_GetError());
        SDL_Quit();
        core::end_process(0);
    }
    core::Run& run = core::state().run;
    run.video_up = true;
    run.audio_available = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        run.audio_available = false;
        fprintf(stderr, "Sound initialization failed: %s\n", SDL_GetError());
    }
}

// Until the input subsystem's event pump is connected: drains the window's events and
// ends the run when the window is closed.
void window_close_pump() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT) core::quit_sequence();
}

// The quit sequence after its wait: audio, network, fonts, remotes, SDL.
void shutdown() {
    render::shutdown();
    if (TTF_WasInit()) TTF_Quit();
    core::Run& run = core::state().run;
    if (run.video_up) {
        SDL_Quit();
        run.video_up = false;
    }
}

// Every subsystem's start-up values (core::reset calls this after the core's own).
void reset_subsystems() { render::reset(); }

}  // namespace

void connect() {
    core::Hooks& h = core::hooks();
    if (!h.commands.empty()) return;
    h.shutdown = shutdown;
    h.reset_subsystems = reset_subsystems;
    render::hooks().event_pump = window_close_pump;
    h.release_resource[core::kImg] = render::release_image;
    // The library in its dispatch order.
    std::vector<const core::CommandTable*> library = render::command_tables();
    library.push_back(&archive::kArchiveCommands);
    core::connect_library(library);
}

int run_main(int argc, char** argv) {
    connect();
    try {
        core::reset();
        core::state().run.first_load = true;
        // The program's own file, wherever it was started from.
        bool runner = core::load_appended_script("/proc/self/exe");
        core::take_command_line(argc, argv, runner);
        init_libraries();
        signal(SIGINT, on_signal);
        signal(SIGTERM, on_signal);
        // Step 7: the engine's defaults, the archive layer, the frame pacing (the
        // clocks count from here, now that the media library is up).
        render::reset();
        archive::reset();
        core::create_data_directory();
        core::prepare_run();
        core::main_loop();
    } catch (const core::Quit& q) {
        fflush(stdout);
        return q.status;
    }
    return 0;
}

}  // namespace zor::runtime
