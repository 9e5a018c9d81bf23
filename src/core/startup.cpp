// Start-up in its fixed order, the main loop, and the end of the process.
#include "core/startup.h"

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "archive/archive.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/flow.h"
#include "core/reader.h"
#include "core/source.h"
#include "core/state.h"
#include "core/vars.h"

namespace zor::core {

namespace {

// An interrupt or termination ends the process at once, with the signal's number.
void on_signal(int sig) { _exit(sig); }

bool make_data_dir(const std::string& base) {
    std::string path = base + "/zortemp";
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
        state().run.data_dir = path;
        return true;
    }
    int err = errno;
    fprintf(stderr, "Warning: Couldn't create a ZOR data directory on '%s'. ", base.c_str());
    if (err == EACCES || err == EPERM)
        fputs("Make sure you have write access to that path.\n", stderr);
    else if (err == ENOSPC)
        fputs("Not enough space left on the disk.\n", stderr);
    else if (err == EROFS)
        fputs("Read only file system\n", stderr);
    return false;
}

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
        end_process(2);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "Error: Video initialization failed: %s\n", SDL_GetError());
        SDL_Quit();
        end_process(0);
    }
    Run& run = state().run;
    run.video_up = true;
    run.audio_available = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        run.audio_available = false;
        fprintf(stderr, "Sound initialization failed: %s\n", SDL_GetError());
    }
}

}  // namespace

void create_data_directory() {
    // Linux names its temp folder TEMP, else TMPDIR, else /tmp; the current directory
    // is the fallback when a named base cannot be used.
    const char* temp = getenv("TEMP");
    if (!temp || !*temp) temp = getenv("TMPDIR");
    std::string base = (temp && *temp) ? temp : "/tmp";
    if (make_data_dir(base)) return;
    fputs("Trying to use the current directory for temporary files.\n", stderr);
    make_data_dir(".");
}

void prepare_run() {
    State& s = state();
    // Remembered lookups point into the tables emptied below.
    s.rd.caches = Caches{};
    label_prescan();
    s.vars = Vars{};
    s.flow.loops = {};
    s.flow.loop_height = 0;
    s.flow.loops_touched = 0;
    s.flow.conds.clear();
    s.flow.cond_pending = false;
    srand(static_cast<unsigned>(time(nullptr)));
    open_scope();
    s.rd.pos = 0;
}

void main_loop() {
    Reader& r = state().rd;
    while (r.pos < static_cast<int>(r.src.size())) {
        statement_advance();
        execute();
    }
    quit_sequence();
}

int run_main(int argc, char** argv) {
    try {
        reset();
        if (argc >= 256) {
            fputs("Error: ZOR accepts maximum 256 arguments\n", stderr);
            return 0;
        }
        state().run.first_load = true;
        // The program's own file, wherever it was started from.
        load_appended_script("/proc/self/exe");
        for (int i = 0; i < argc; ++i) state().run.args.emplace_back(argv[i]);
        init_libraries();
        signal(SIGINT, on_signal);
        signal(SIGTERM, on_signal);
        archive::reset();
        create_data_directory();
        prepare_run();
        main_loop();
    } catch (const Quit& q) {
        fflush(stdout);
        return q.status;
    }
    return 0;
}

}  // namespace zor::core
