// The movie player interface: the table of operations every player fills, the part of
// the state that every player's state begins with, the frame information record, and
// the helpers the players share (timed updates, play counts, the frame texture).
// A player is added by writing its state (derived from PlayerState), its operations
// and one entry in the table of players (movie.cpp) that picks it by file name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/stream.h"

namespace zor::media {

enum MovieStatus {
    kMovieClosed = 0,
    kMovieReady = 1,  // opened and never played
    kMoviePlaying = 2,
    kMoviePaused = 3,
    kMovieStopped = 4,
    kMovieStepping = 5,  // only while an operation takes one untimed step
    kMovieFinished = 6,
};

enum PlayDirection { kForward = 0, kBackward = 1 };

// The highest frame rate a movie plays at; higher rates are read as this one.
constexpr int kMaxMovieRate = 1000;
// The rate of a movie whose file gives 0 (or no usable rate).
constexpr int kDefaultMovieRate = 30;

// What a player tells the image commands about its frame, in this order.
struct FrameInfo {
    int texture = -1;  // the frame texture name, -1 before one is attached
    int texture_width = -1;
    int texture_height = -1;
    int status = kMovieClosed;
    int position = -1;
    int frame_width = -1;
    int frame_height = -1;
    int frame_count = -1;
};

// The state every player's state record begins with. Players derive their own record
// from it and keep their own fields after these.
struct PlayerState {
    virtual ~PlayerState() = default;

    std::string file_name;         // copy of the name that was opened
    int frame_count = -1;          // -1 before open
    int rate = -1;                 // frames per second, within 1 ... kMaxMovieRate once open
    int position = -1;             // the frame shown last; -1 before the first
    int range_start = -1;          // first frame of the play range
    int range_end = -1;            // one past the last frame of the play range
    int frame_width = -1;          // size of one frame in pixels (the first shown frame's)
    int frame_height = -1;
    uint32_t last_step_time = 0;   // SDL ticks of the last timed step; 0: the next is due
    archive::StreamPtr file;       // the movie file while the player reads from it
    int texture = -1;              // the frame texture name; -1 before attach texture
    int texture_width = -1;        // powers of two holding the frame; -1 until the first upload
    int texture_height = -1;
    std::vector<unsigned char> pixels;  // texels of the last upload (layout: movie.cpp)
    int remaining_plays = 1;
    bool endless = false;
    int direction = kForward;
    int status = kMovieClosed;
    std::string error;  // the reason of the last failure (at most kErrorTextSize - 1 chars)

    static constexpr size_t kErrorTextSize = 1024;
};

// A player's constant table of operations. Results are 1 (done) or 0 (failed or not
// offered). The slot reaches its player only through these.
struct PlayerOps {
    const char* name;
    // Allocates the player's own state record (init is run on it afterwards).
    std::unique_ptr<PlayerState> (*make_state)();
    void (*init)(PlayerState& s);
    int (*open)(PlayerState& s, const std::string& file_name);
    void (*close)(PlayerState& s);
    int (*attach_texture)(PlayerState& s, int texture);
    int (*stop)(PlayerState& s);
    int (*play)(PlayerState& s, int times);
    int (*update)(PlayerState& s);
    int (*pause)(PlayerState& s);
    int (*resume)(PlayerState& s);
    int (*frame_information)(const PlayerState& s, FrameInfo& out);
    int (*load_in_memory)(PlayerState& s);
    int (*go_to_frame)(PlayerState& s, int frame);
    int (*go_to_time)(PlayerState& s, int milliseconds);
    int (*play_frames)(PlayerState& s, int first, int last, int times);
    int (*play_time)(PlayerState& s, int from_ms, int to_ms, int times);
    int (*set_play_mode)(PlayerState& s, int mode);
    const char* (*last_error)(const PlayerState& s);
};

// The player for a file name: a lower-cased copy containing ".film" or ".flm" gets the
// film player, else ".flc" or ".fli" the flic player; null for none.
const PlayerOps* player_for(const std::string& file_name);

// --- Shared rules of playback --------------------------------------------------------

// The rate a player keeps for a rate read from a file: 0 and below give
// kDefaultMovieRate, above kMaxMovieRate gives kMaxMovieRate.
int movie_rate(int rate);
// Milliseconds between two frames: 1000 / rate (integer division), at least 1.
int movie_period(const PlayerState& s);

// The common fields' values of a closed player (what init and close leave).
void init_common(PlayerState& s);

// remaining plays and endless from a number of plays: positive plays that many times,
// 0 one play for ever, negative once.
void set_plays(PlayerState& s, int times);

// The common update: playing takes a step once a period has passed since the last
// timed step (never more than one, never to catch up); stepping takes one at once; any
// other status does nothing and yields 1. step yields the step's result.
int timed_update(PlayerState& s, int (*step)(PlayerState&));

// Attach texture: keeps the name, takes one untimed step with the status stepping and
// puts the status back when it succeeds; when it fails the status stays stepping.
int attach_with_step(PlayerState& s, int texture, int (*step)(PlayerState&));

// The shared frame information operation.
int frame_information(const PlayerState& s, FrameInfo& out);

// Fills the error text with a formatted message, cut to the error text's size.
void set_error(PlayerState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// --- The frame texture ---------------------------------------------------------------
//
// Texture layout: texture width x texture height texels of red, green, blue, alpha
// bytes. The frame fills columns 0 ... frame width - 1 and the top frame-height rows of
// the picture, bottom row first (the frame's top row is the texture's last row), so the
// frame quad shows it with s in [0, frame w / texture w] and t in [0, -frame h / texture
// h]. Texels outside the frame are transparent black. The frame's own texels keep the
// picture's alpha (opaque where the picture has none). Filters GL_LINEAR, wrap repeat.
//
// The first picture shown fixes the frame size and the texture size; the texture is
// made by that upload and updated in place afterwards. A later picture of another size
// is scaled (nearest texel) to the frame size.

// A decoded picture to show, rows top row first.
struct FramePicture {
    enum Layout { kRgb, kRgba, kIndexed };
    Layout layout = kRgb;
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;                            // bytes from one row to the next
    const unsigned char* palette = nullptr;   // kIndexed: 256 red, green, blue triples
    int colour_key = -1;                      // a colour shown transparent: an index
                                              // (kIndexed) or 0xBBGGRR (kRgb); -1 none
};

// Texture bytes a movie may take; a first frame needing more is refused.
size_t movie_texture_byte_limit();
void set_movie_texture_byte_limit(size_t bytes);

// Writes the picture into the pixel buffer in the texture layout and uploads it into
// the attached texture. Yields 0 (texture left as it was) when no texture is attached,
// the picture is empty or its texture would exceed the limit.
int show_picture(PlayerState& s, const FramePicture& picture);

}  // namespace zor::media
