// The movie slots behind MOVIE variables and the operations other subsystems reach
// them by: loading, releasing, the movie step of CLEAR and the frame information.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/commands.h"
#include "media/movie.h"

namespace zor::media {

// One per MOVIE resource number.
struct MovieSlot {
    std::unique_ptr<PlayerState> state;  // owned; none while nothing was opened
    const PlayerOps* ops = nullptr;      // the table of the player that owns the state
    unsigned texture = 0;                // the frame texture name; 0 for none
};

struct MovieStore {
    std::vector<MovieSlot> slots;  // grown as resource numbers are used
    // On while some film holds a loaded music track: at most one film has music.
    bool film_music = false;
    // Texture uploads reach GL; off only where there is no GL context (fuzzing).
    bool gl_uploads = true;
    size_t texture_byte_limit = size_t{256} << 20;
};

MovieStore& movies();

// Releases every movie (start-up and the in-process test harness).
void reset_movies();

// Movie load: steps of LOAD_MOVIE after the variable's slot was emptied (the file test
// only with archive mode off). Reports its own failures; true when the movie loaded.
bool load_movie(int number, const std::string& file_name, bool in_memory);

// Deletes the frame texture, closes the player and frees its state.
void release_movie(int number);

// CLEAR's movie step: every loaded movie's update, in resource-number order.
void advance_movies();

// The frame information of a loaded movie; false when the slot has no player.
bool movie_frame_information(int number, FrameInfo& out);
// The frame texture name without asking the player; -1 for none.
int movie_texture(int number);

extern const core::CommandTable kMovieCommands;

}  // namespace zor::media
