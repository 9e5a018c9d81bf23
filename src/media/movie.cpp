// What every movie player shares: the choice of player by file name, the rules of
// timed updates and play counts, the frame information, and the frame texture that a
// decoded picture is written into and uploaded from.
#include "media/movie.h"

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "media/film_player.h"
#include "media/flic_player.h"
#include "media/movie_slots.h"

namespace zor::media {

namespace {

// The players, tried in this order: the first whose name part the lower-cased file
// name contains.
struct PlayerChoice {
    const char* parts[2];
    const PlayerOps* (*ops)();
};

const PlayerChoice kPlayers[] = {
    {{".film", ".flm"}, film_player},
    {{".flc", ".fli"}, flic_player},
};

int power_of_two_above(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// The texel for one picture pixel.
inline void put_texel(unsigned char* out, const FramePicture& p, const unsigned char* row, int x) {
    switch (p.layout) {
        case FramePicture::kRgba:
            memcpy(out, row + 4 * x, 4);
            break;
        case FramePicture::kRgb: {
            const unsigned char* c = row + 3 * x;
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            unsigned value = c[0] | (c[1] << 8) | (c[2] << 16);
            out[3] = p.colour_key >= 0 && value == static_cast<unsigned>(p.colour_key) ? 0 : 255;
            break;
        }
        case FramePicture::kIndexed: {
            unsigned index = row[x];
            const unsigned char* c = p.palette + 3 * index;
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            out[3] = p.colour_key >= 0 && index == static_cast<unsigned>(p.colour_key) ? 0 : 255;
            break;
        }
    }
}

}  // namespace

const PlayerOps* player_for(const std::string& file_name) {
    std::string lower = file_name;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (const PlayerChoice& choice : kPlayers)
        for (const char* part : choice.parts)
            if (part && lower.find(part) != std::string::npos) return choice.ops();
    return nullptr;
}

int movie_rate(int rate) {
    if (rate <= 0) return kDefaultMovieRate;
    return std::min(rate, kMaxMovieRate);
}

int movie_period(const PlayerState& s) {
    return 1000 / movie_rate(s.rate);
}

void init_common(PlayerState& s) {
    s.file_name.clear();
    s.frame_count = s.rate = s.position = s.range_start = s.range_end = -1;
    s.frame_width = s.frame_height = -1;
    s.last_step_time = 0;
    s.file.reset();
    s.texture = s.texture_width = s.texture_height = -1;
    s.pixels.clear();
    s.pixels.shrink_to_fit();
    s.remaining_plays = 1;
    s.endless = false;
    s.direction = kForward;
    s.status = kMovieClosed;
    s.error.clear();
}

void set_plays(PlayerState& s, int times) {
    s.remaining_plays = times > 0 ? times : 1;
    s.endless = times == 0;
}

int timed_update(PlayerState& s, int (*step)(PlayerState&)) {
    if (s.status == kMovieStepping) return step(s);
    if (s.status != kMoviePlaying) return 1;
    uint32_t now = SDL_GetTicks();
    if (s.last_step_time != 0 &&
        now - s.last_step_time < static_cast<uint32_t>(movie_period(s)))
        return 1;
    // 0 means "due at once", so a step at tick 0 is remembered as tick 1.
    s.last_step_time = now ? now : 1;
    return step(s);
}

int attach_with_step(PlayerState& s, int texture, int (*step)(PlayerState&)) {
    s.texture = texture;
    int saved = s.status;
    s.status = kMovieStepping;
    if (!step(s)) return 0;
    s.status = saved;
    return 1;
}

int frame_information(const PlayerState& s, FrameInfo& out) {
    out.texture = s.texture;
    out.texture_width = s.texture_width;
    out.texture_height = s.texture_height;
    out.status = s.status;
    out.position = s.position;
    out.frame_width = s.frame_width;
    out.frame_height = s.frame_height;
    out.frame_count = s.frame_count;
    return 1;
}

void set_error(PlayerState& s, const char* format, ...) {
    char text[PlayerState::kErrorTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    s.error = text;
}

size_t movie_texture_byte_limit() {
    return movies().texture_byte_limit;
}
void set_movie_texture_byte_limit(size_t bytes) {
    movies().texture_byte_limit = bytes;
}

int show_picture(PlayerState& s, const FramePicture& p) {
    if (s.texture < 0 || !p.pixels || p.width <= 0 || p.height <= 0) return 0;
    if (p.layout == FramePicture::kIndexed && !p.palette) return 0;
    const bool exists = s.texture_width > 0 && s.texture_height > 0;
    if (!exists) {
        // The first picture fixes the frame and the texture.
        int tw = power_of_two_above(p.width), th = power_of_two_above(p.height);
        if (p.width > (1 << 15) || p.height > (1 << 15) ||
            static_cast<size_t>(tw) * static_cast<size_t>(th) * 4 > movie_texture_byte_limit())
            return 0;
        try {
            s.pixels.assign(static_cast<size_t>(tw) * static_cast<size_t>(th) * 4, 0);
        } catch (const std::bad_alloc&) {
            s.pixels.clear();
            return 0;
        }
        s.frame_width = p.width;
        s.frame_height = p.height;
        s.texture_width = tw;
        s.texture_height = th;
    }
    const int fw = s.frame_width, fh = s.frame_height, tw = s.texture_width, th = s.texture_height;
    const bool same_size = p.width == fw && p.height == fh;
    std::vector<int> columns;
    if (!same_size) {
        columns.resize(static_cast<size_t>(fw));
        for (int x = 0; x < fw; ++x)
            columns[static_cast<size_t>(x)] =
                static_cast<int>(static_cast<long long>(x) * p.width / fw);
    }
    for (int r = 0; r < fh; ++r) {
        int src_r = same_size ? r : static_cast<int>(static_cast<long long>(r) * p.height / fh);
        const unsigned char* row = p.pixels + static_cast<size_t>(src_r) * p.pitch;
        unsigned char* out = s.pixels.data() + static_cast<size_t>(th - 1 - r) * tw * 4;
        if (same_size && p.layout == FramePicture::kRgba) {
            memcpy(out, row, static_cast<size_t>(fw) * 4);
        } else if (same_size && p.layout == FramePicture::kRgb && p.colour_key < 0) {
            for (int x = 0; x < fw; ++x, out += 4, row += 3) {
                out[0] = row[0];
                out[1] = row[1];
                out[2] = row[2];
                out[3] = 255;
            }
        } else {
            for (int x = 0; x < fw; ++x, out += 4)
                put_texel(out, p, row, same_size ? x : columns[static_cast<size_t>(x)]);
        }
    }
    if (!movies().gl_uploads) return 1;
    // The upload leaves the texture that was bound (the script's current one) bound.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
    if (!exists) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, s.pixels.data());
    } else {
        // Only the frame's rows change; the rest of the texture stays transparent.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, tw);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, th - fh, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE,
                        s.pixels.data() + static_cast<size_t>(th - fh) * tw * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return 1;
}

}  // namespace zor::media
