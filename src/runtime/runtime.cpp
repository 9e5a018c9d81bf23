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
#include "input/input.h"
#include "input/input_commands.h"
#include "input/remote_commands.h"
#include "input/remotes.h"
#include "net/session.h"
#include "platform/disk_names.h"
#include "render/display.h"
#include "render/effects.h"
#include "render/hooks.h"
#include "render/images.h"
#include "render/links.h"
#include "render/mesh.h"
#include "render/render.h"
#include "render/text.h"
#include "media/audio.h"
#include "media/movie_slots.h"

namespace zor::runtime {

namespace {

// An interrupt or termination ends the process at once, with the signal's number.
void on_signal(int sig) {
    _exit(sig);
}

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
    // The runner's -ds and -dn leave sound and the network off, as a machine without them.
    run.audio_available = !run.forced.no_sound;
    if (run.audio_available && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        run.audio_available = false;
        fprintf(stderr, "Sound initialization failed: %s\n", SDL_GetError());
    }
    if (!run.forced.no_network) net::start();
}

// The keyboard and mouse: the pump at CLEAR and for the network's waits, the mouse
// mapped with the display's sizes, the pointer for the camera and RENDER.
void connect_input() {
    core::Hooks& h = core::hooks();
    h.event_pump = [] { input::pump(); };
    h.view_sizes = [] {
        const render::Display& d = render::display();
        return core::ViewSizes{d.working_width, d.working_height, d.viewport.x,
                               d.viewport.y,    d.viewport.width, d.viewport.height};
    };
    render::Hooks& r = render::hooks();
    r.event_pump = [] { input::pump(); };
    r.display_opened.push_back(input::display_opened);
    h.set_pointer_image = input::set_pointer_image;
    r.draw_pointer = [] {
        static constexpr input::PointerCanvas kCanvas{
            render::enter_2d, render::frame_drawn,
            [](unsigned texture, double x, double y, double width, double height) {
                render::image_quad(texture, x, y, width, height, 0.0, 1, 1);
            }};
        input::draw_pointer(kCanvas);
    };
    render::links().mouse = [] {
        const input::InputState& in = input::input_state();
        render::MouseState m;
        m.x = in.mouse_x;
        m.y = in.mouse_y;
        for (int i = 0; i < 3; ++i) m.buttons[i] = in.buttons[static_cast<size_t>(i)] != 0;
        return m;
    };
    render::Links& l = render::links();
    l.last_typed_key = [] { return input::input_state().last_typed; };
    l.key_down = [](int code) {
        return code >= 0 && code < input::kKeyCount &&
               input::input_state().keys[static_cast<size_t>(code)] != 0;
    };
    l.typed_character = input::typed_character;
    l.use_typed_key = [] { input::input_state().last_typed = -1; };
    h.remote_button = [](int remote, int mask) { return input::remote_button(remote, mask); };
    h.remote_shutdown = input::remote_shutdown;
    r.hide_mouse = input::hide_pointer;
    r.show_mouse = input::show_pointer;
    r.set_mouse_position = input::move_pointer;
    r.window_mouse_position = [](int* x, int* y) {
        *x = input::input_state().window_x;
        *y = input::input_state().window_y;
    };
}

// Movies: CLEAR's movie step and the frames that the image commands show.
void connect_movies() {
    render::hooks().advance_movies = media::advance_movies;
    render::Links& l = render::links();
    l.movie_frame = [](int number, render::MovieFrame& out) {
        media::FrameInfo f;
        if (!media::movie_frame_information(number, f)) return false;
        out.texture = f.texture;
        out.texture_width = f.texture_width;
        out.texture_height = f.texture_height;
        out.status = f.status;
        out.position = f.position;
        out.frame_width = f.frame_width;
        out.frame_height = f.frame_height;
        out.frame_count = f.frame_count;
        return true;
    };
    l.movie_texture = media::movie_texture;
}

// The audio device, once the audio library is up; a device that cannot be opened
// leaves the run without sound.
void open_audio() {
    core::Run& run = core::state().run;
    if (run.audio_available && !media::open_device()) run.audio_available = false;
}

// The quit sequence after its wait: audio, network, fonts, remotes, SDL.
void shutdown() {
    // Movies first: a film's music is freed while the mixer is still open.
    media::reset_movies();
    media::close_device();
    net::stop();
    render::shutdown();
    if (TTF_WasInit()) TTF_Quit();
    input::remote_shutdown();
    core::Run& run = core::state().run;
    if (run.video_up) {
        SDL_Quit();
        run.video_up = false;
    }
}

// Every subsystem's start-up values (core::reset calls this after the core's own).
void reset_subsystems() {
    platform::forget_listings();
    render::reset();
    input::reset();
    input::reset_remotes();
    media::reset_movies();
    media::reset();
    net::reset();
}

}  // namespace

void connect() {
    core::Hooks& h = core::hooks();
    if (!h.commands.empty()) return;
    h.shutdown = shutdown;
    h.reset_subsystems = reset_subsystems;
    h.release_resource[core::kImg] = render::release_image;
    h.release_resource[core::kMesh] = render::release_mesh;
    h.release_resource[core::kFont] = render::release_font;
    h.release_resource[core::kSound] = media::release_sound;
    h.release_resource[core::kMusic] = media::release_music;
    h.release_resource[core::kMovie] = media::release_movie;
    connect_movies();
    connect_input();
    // The pump hands the socket kit's events to the network, which ends it with its own
    // step.
    h.network_event = net::handle_kit_event;
    h.network_pump_end = net::end_of_pump;
    render::hooks().display_opened.push_back(render::text_display_opened);
    render::hooks().display_opened.push_back(render::effects_display_opened);
    render::hooks().background_image_on = render::background_image_on;
    render::hooks().draw_background_image = render::draw_background_image;
    render::hooks().bind_current_texture = render::bind_current_texture;
    render::hooks().decode_picture = render::decode_picture;
    render::hooks().load_texture_matrix = render::load_texture_matrix;
    // The library in its dispatch order.
    std::vector<const core::CommandTable*> library = render::command_tables();
    library.push_back(&archive::kArchiveCommands);
    library.push_back(&input::kInputCommands);
    library.push_back(&input::kRemoteCommands);
    library.push_back(&media::kSoundCommands);
    library.push_back(&media::kMovieCommands);
    library.push_back(&net::kNetCommands);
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
        open_audio();
        signal(SIGINT, on_signal);
        signal(SIGTERM, on_signal);
        // A write past the file-size limit then fails with EFBIG, which the command that
        // wrote reports, instead of the signal ending the process.
        signal(SIGXFSZ, SIG_IGN);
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
