// The movie slots and the MOVIE commands: loading into a slot, releasing it, the
// play, stop, pause, seek and status commands, and the movie step that CLEAR runs.
// Each command reaches its movie's player only through the player's operations.
#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

#include "archive/archive.h"
#include "archive/resource_load.h"
#include "core/errors.h"
#include "core/reader.h"
#include "core/vars.h"
#include "media/movie_slots.h"
#include "platform/disk_names.h"

namespace zor::media {

namespace {

MovieStore g_movies;

MovieSlot* slot_of(int number) {
    if (number < 0 || number >= core::kTableCapacity) return nullptr;
    if (g_movies.slots.size() <= static_cast<size_t>(number))
        g_movies.slots.resize(static_cast<size_t>(number) + 1);
    return &g_movies.slots[static_cast<size_t>(number)];
}

bool has_player(const MovieSlot* m) {
    return m && m->state && m->ops;
}

// A MOVIE parameter: its name, variable and movie slot.
struct Named {
    std::string name;
    core::Slot* var;
    MovieSlot* movie;
};

Named movie_param() {
    core::resolve_into_param_text(core::param_text(core::kModeRaw));
    std::string name = core::state().rd.ptext;
    core::Slot& var = core::var(core::kMovie, core::resource_lookup(core::kMovie, name));
    return Named{name, &var, slot_of(var.resource)};
}

// A MOVIE parameter that must hold a loaded movie.
Named loaded_movie_param() {
    Named n = movie_param();
    if (n.var->rstate == 0 || !has_player(n.movie))
        core::fatal("Error: MOVIE variable %s is empty\n", n.name.c_str());
    return n;
}

// A numeric parameter truncated toward zero, kept within the int range (NaN gives 0).
int int_param() {
    long v = core::trunc_to_long(core::number_param().value);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// Seconds as whole milliseconds, truncated toward zero.
int ms_param() {
    double v = core::number_param().value * 1000.0;
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp<double>(std::trunc(v), INT_MIN, INT_MAX));
}

std::string file_text() {
    return core::resolve_string(core::raw_param());
}

bool file_exists(const std::string& name) {
    FILE* f = platform::open_resolved(
        name, [](const std::string& n) { return fopen(n.c_str(), "rb"); });
    if (!f) return false;
    fclose(f);
    return true;
}

const char* status_text(int status) {
    switch (status) {
        case kMovieReady:
        case kMovieStopped:
            return "STOPPED";
        case kMoviePlaying:
            return "PLAYING";
        case kMoviePaused:
            return "PAUSED";
        case kMovieFinished:
            return "FINISHED";
        case kMovieStepping:
            return "STEPPING";
        default:
            return "CLOSED";
    }
}

void load_command(bool in_memory) {
    core::count_check(2);
    Named n = movie_param();
    if (n.var->rstate != 0) {
        release_movie(n.var->resource);
        if (n.var->rstate == 1) n.var->rstate = 0;
    }
    std::string file = file_text();
    // In archive mode both loads read through the archive and neither reads the frames
    // into memory.
    bool archive_mode = archive::archive_mode();
    if (load_movie(n.var->resource, file, in_memory && !archive_mode) && n.var->rstate == 0)
        n.var->rstate = 1;
}

void cmd_load_movie() {
    load_command(false);
}
void cmd_load_movie_in_memory() {
    load_command(true);
}

void cmd_delete_movie() {
    core::count_check(1);
    Named n = movie_param();
    if (n.var->rstate == 0) return;
    release_movie(n.var->resource);
    if (n.var->rstate == 1) n.var->rstate = 0;
}

void cmd_update_movie() {
    core::count_check(1);
    Named n = loaded_movie_param();
    n.movie->ops->update(*n.movie->state);
}

void cmd_play_movie() {
    core::count_check(2);
    Named n = loaded_movie_param();
    int times = int_param();
    n.movie->ops->play(*n.movie->state, times);
}

void cmd_stop_movie() {
    core::count_check(1);
    Named n = loaded_movie_param();
    n.movie->ops->stop(*n.movie->state);
}

void cmd_pause_movie() {
    core::count_check(1);
    Named n = loaded_movie_param();
    n.movie->ops->pause(*n.movie->state);
}

void cmd_resume_movie() {
    core::count_check(1);
    Named n = loaded_movie_param();
    n.movie->ops->resume(*n.movie->state);
}

void cmd_get_movie_status() {
    core::count_check(2);
    core::resolve_into_param_text(core::param_text(core::kModeRaw));
    std::string name = core::state().rd.ptext;
    core::Found f = core::numeric_lookup(name);
    if (f.kind != core::kString) core::fatal("Error: The parameter must be a STRING variable.\n");
    Named n = loaded_movie_param();
    FrameInfo info;
    n.movie->ops->frame_information(*n.movie->state, info);
    core::Slot& s = core::var(core::kString, f.index);
    s.text.assign(status_text(info.status));
    s.has_text = true;
}

void cmd_go_to_movie_frame() {
    core::count_check(2);
    Named n = loaded_movie_param();
    int frame = int_param();
    n.movie->ops->go_to_frame(*n.movie->state, frame);
}

void cmd_go_to_movie_time() {
    core::count_check(2);
    Named n = loaded_movie_param();
    int ms = ms_param();
    n.movie->ops->go_to_time(*n.movie->state, ms);
}

void cmd_play_movie_frames() {
    core::count_check(4);
    Named n = loaded_movie_param();
    int first = int_param();
    int last = int_param();
    int times = int_param();
    n.movie->ops->play_frames(*n.movie->state, first, last, times);
}

void cmd_play_movie_time() {
    core::count_check(4);
    Named n = loaded_movie_param();
    int from = ms_param();
    int to = ms_param();
    int times = int_param();
    n.movie->ops->play_time(*n.movie->state, from, to, times);
}

void cmd_set_movie_play_mode() {
    core::count_check(2);
    // A probe of the mode's word (see core::KeywordAccepted) has no loaded movie to give;
    // the decision below ends it either way, before the movie is used.
    Named n = core::state().rd.probing_keywords ? movie_param() : loaded_movie_param();
    int mode;
    core::keyword_param();
    if (core::keyword_is("FORWARD"))
        mode = kForward;
    else if (core::keyword_is("BACKWARD"))
        mode = kBackward;
    else
        core::fatal("Error: SET_MOVIE_PLAY_MODE accepts only FORWARD or BACKWARD parameters\n");
    n.movie->ops->set_play_mode(*n.movie->state, mode);
}

const core::CommandDef kDefs[] = {
    {"LOAD_MOVIE", cmd_load_movie},
    {"LOAD_MOVIE_IN_MEMORY", cmd_load_movie_in_memory},
    {"DELETE_MOVIE", cmd_delete_movie},
    {"UPDATE_MOVIE", cmd_update_movie},
    {"PLAY_MOVIE", cmd_play_movie},
    {"STOP_MOVIE", cmd_stop_movie},
    {"PAUSE_MOVIE", cmd_pause_movie},
    {"RESUME_MOVIE", cmd_resume_movie},
    {"GET_MOVIE_STATUS", cmd_get_movie_status},
    {"GO_TO_MOVIE_FRAME", cmd_go_to_movie_frame},
    {"GO_TO_MOVIE_TIME", cmd_go_to_movie_time},
    {"PLAY_MOVIE_FRAMES", cmd_play_movie_frames},
    {"PLAY_MOVIE_TIME", cmd_play_movie_time},
    {"SET_MOVIE_PLAY_MODE", cmd_set_movie_play_mode},
};

}  // namespace

const core::CommandTable kMovieCommands = core::table_of(kDefs);

MovieStore& movies() {
    return g_movies;
}

void reset_movies() {
    for (size_t i = 0; i < g_movies.slots.size(); ++i) release_movie(static_cast<int>(i));
    const bool uploads = g_movies.gl_uploads;
    g_movies = MovieStore{};
    g_movies.gl_uploads = uploads;
}

bool load_movie(int number, const std::string& file, bool in_memory) {
    MovieSlot* m = slot_of(number);
    if (!m) return false;
    // The players are chosen by the name before anything asks the archive layer for
    // the file: a probe of the file a loader opens (see core::FileProbe) stops here.
    if (core::state().rd.probing_files) throw core::FileProbe{file};
    if (!archive::archive_mode() && !file_exists(file)) {
        core::recoverable("Error: File \"%s\" does not exist\n", file.c_str());
        core::recoverable("Error: Couldn't find the file '%s'\n", file.c_str());
        return false;
    }
    const PlayerOps* ops = player_for(file);
    if (ops) {
        m->state = ops->make_state();
        m->ops = ops;
        ops->init(*m->state);
    }
    // Whatever a failed load made (the player's state, the texture name) goes with it,
    // before the message: a fatal ending leaves nothing behind either.
    if (!ops || !ops->open(*m->state, file)) {
        release_movie(number);
        core::recoverable("Error: Couldn't open movie '%s'\n", file.c_str());
        return false;
    }
    GLuint texture = 0;
    if (g_movies.gl_uploads) glGenTextures(1, &texture);
    m->texture = texture;
    if (!ops->attach_texture(*m->state, static_cast<int>(texture))) {
        release_movie(number);
        core::recoverable("Error: Couldn't load movie '%s'\n", file.c_str());
        return false;
    }
    if (in_memory && !ops->load_in_memory(*m->state)) {
        release_movie(number);
        core::recoverable("Error: Couldn't load movie '%s' in memory\n", file.c_str());
        return false;
    }
    return true;
}

void release_movie(int number) {
    if (number < 0 || static_cast<size_t>(number) >= g_movies.slots.size()) return;
    MovieSlot& m = g_movies.slots[static_cast<size_t>(number)];
    if (m.texture && g_movies.gl_uploads) glDeleteTextures(1, &m.texture);
    if (m.state && m.ops) m.ops->close(*m.state);
    m = MovieSlot{};
}

void advance_movies() {
    // A load inside an update cannot happen, so the slots stay where they are.
    for (MovieSlot& m : g_movies.slots)
        if (has_player(&m)) m.ops->update(*m.state);
}

bool movie_frame_information(int number, FrameInfo& out) {
    if (number < 0 || static_cast<size_t>(number) >= g_movies.slots.size()) return false;
    MovieSlot& m = g_movies.slots[static_cast<size_t>(number)];
    if (!has_player(&m)) return false;
    return m.ops->frame_information(*m.state, out) != 0;
}

int movie_texture(int number) {
    if (number < 0 || static_cast<size_t>(number) >= g_movies.slots.size()) return -1;
    const MovieSlot& m = g_movies.slots[static_cast<size_t>(number)];
    return has_player(&m) ? static_cast<int>(m.texture) : -1;
}

}  // namespace zor::media
