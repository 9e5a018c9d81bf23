// The flic player's operations: open reads the header, each step decodes the next
// frame record into the frame image and uploads it; plays run the whole file forward
// from its first record. Seeking, play ranges, play modes and loading into memory are
// not offered.
#include "media/flic_player.h"

#include <GL/gl.h>

#include <new>

#include "media/flic_decoder.h"
#include "media/movie_slots.h"

namespace zor::media {

namespace {

struct FlicState : PlayerState {
    FlicDecoder decoder;
    bool rgba = true;  // the texture's format, fixed by the first upload
};

FlicState& flic(PlayerState& s) {
    return static_cast<FlicState&>(s);
}

void flic_init(PlayerState& s) {
    FlicState& f = flic(s);
    init_common(f);
    f.decoder = FlicDecoder{};
    for (int i = 0; i < 256; ++i)
        f.decoder.palette[i * 3] = f.decoder.palette[i * 3 + 1] = f.decoder.palette[i * 3 + 2] =
            static_cast<unsigned char>(i);
    f.decoder.next_frame = 0;
}

int flic_open(PlayerState& s, const std::string& name) {
    FlicState& f = flic(s);
    archive::StreamPtr file = archive::stream_open(name);
    if (!file) {
        set_error(f, "Unable to open file %s", name.c_str());
        return 0;
    }
    FlicHeader header;
    std::string error;
    if (!flic_read_header(file.get(), name, header, error)) {
        set_error(f, "%s", error.c_str());
        return 0;
    }
    f.file_name = name;
    f.frame_width = header.width;
    f.frame_height = header.height;
    f.frame_count = header.frame_count;
    f.rate = header.rate;
    if (!flic_decoder_open(f.decoder, header.width, header.height,
                           movie_texture_byte_limit()))
        return 0;
    f.file = std::move(file);
    f.position = -1;
    f.range_start = 0;
    f.range_end = header.frame_count;
    f.last_step_time = 0;
    f.remaining_plays = 1;
    f.endless = false;
    f.status = kMovieReady;
    return 1;
}

void flic_close(PlayerState& s) {
    FlicState& f = flic(s);
    init_common(f);
    f.decoder = FlicDecoder{};
    f.decoder.next_frame = 0;
}

// Back to the first frame record; the next step shows frame 0.
void rewind(FlicState& f) {
    archive::stream_seek(f.file.get(), kFlicHeaderSize, 0);
    flic_decoder_rewind(f.decoder);
    f.position = -1;
    f.last_step_time = 0;
}

// Writes the frame image into the pixel buffer and the frame texture. The first upload
// sizes the texture: plain RGB when the frame fills it exactly, else RGBA with the
// texels outside the frame transparent.
int upload(FlicState& f) {
    if (f.texture < 0) return 1;
    const bool first = f.texture_width < 0 || f.texture_height < 0;
    FlicTextureLayout layout = flic_texture_layout(f.decoder.width, f.decoder.height);
    if (first) {
        try {
            f.pixels.assign(layout.bytes(), 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        f.texture_width = layout.width;
        f.texture_height = layout.height;
        f.rgba = layout.rgba;
    }
    flic_fill_texels(f.decoder, layout, f.pixels.data());
    if (!movies().gl_uploads) return 1;
    // The script's bound texture and the unpack alignment are left as they were; RGB
    // rows of a 1- or 2-texel-wide frame are not 4-byte aligned.
    GLint bound = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(f.texture));
    const GLenum format = f.rgba ? GL_RGBA : GL_RGB;
    if (first) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, f.rgba ? 4 : 3, f.texture_width, f.texture_height, 0,
                     format, GL_UNSIGNED_BYTE, f.pixels.data());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f.texture_width, f.texture_height, format,
                        GL_UNSIGNED_BYTE, f.pixels.data());
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return 1;
}

// One step: the next frame of the run, or the end of the run past its last frame (the
// record after the last frame, the ring frame, is never read).
int flic_step(PlayerState& s) {
    FlicState& f = flic(s);
    f.position += 1;
    if (f.position >= f.range_end) {
        if (!f.endless) f.remaining_plays -= 1;
        if (f.remaining_plays <= 0 && !f.endless) {
            f.status = kMovieFinished;
            return 1;
        }
        rewind(f);
        return 1;
    }
    std::string error;
    switch (flic_decode_frame(f.decoder, f.file.get(), f.file_name, error)) {
        case FlicStep::kFailed:
            if (!error.empty()) set_error(f, "%s", error.c_str());
            return 0;
        case FlicStep::kSkipped:
            return 1;
        case FlicStep::kDecoded:
            break;
    }
    return upload(f);
}

int flic_update(PlayerState& s) {
    if (!s.file) return 0;
    return timed_update(s, flic_step);
}

int flic_attach_texture(PlayerState& s, int texture) {
    return attach_with_step(s, texture, flic_step);
}

// Stop shows the first frame again: the file goes back to its first record, so the
// step never reads past the last frame of a finished run.
int flic_stop(PlayerState& s) {
    FlicState& f = flic(s);
    if (f.status != kMoviePlaying && f.status != kMoviePaused && f.status != kMovieFinished)
        return 1;
    rewind(f);
    f.status = kMovieStepping;
    if (!flic_step(f)) return 0;
    f.status = kMovieStopped;
    return 1;
}

int flic_play(PlayerState& s, int times) {
    FlicState& f = flic(s);
    if (f.status == kMovieReady) {
        set_plays(f, times);
        f.status = kMoviePlaying;
    } else if (f.status == kMoviePaused) {
        f.status = kMoviePlaying;
    }
    if (f.status == kMovieStopped || f.status == kMovieFinished || f.status == kMoviePlaying) {
        if (f.file) rewind(f);
        set_plays(f, times);
        f.status = kMoviePlaying;
    }
    return flic_update(f);
}

int flic_pause(PlayerState& s) {
    if (s.status == kMoviePlaying) s.status = kMoviePaused;
    return 1;
}

int flic_resume(PlayerState& s) {
    if (s.status == kMoviePaused) s.status = kMoviePlaying;
    return 1;
}

// Seeking, ranges, play modes and loading into memory: not offered by this player.
int flic_load_in_memory(PlayerState&) {
    return 0;
}
int flic_go_to_frame(PlayerState&, int) {
    return 0;
}
int flic_go_to_time(PlayerState&, int) {
    return 0;
}
int flic_play_frames(PlayerState&, int, int, int) {
    return 0;
}
int flic_play_time(PlayerState&, int, int, int) {
    return 0;
}
int flic_set_play_mode(PlayerState&, int) {
    return 0;
}

const char* flic_last_error(const PlayerState& s) {
    return s.error.c_str();
}

std::unique_ptr<PlayerState> make_flic_state() {
    return std::make_unique<FlicState>();
}

const PlayerOps kFlicPlayer = {
    "Flic player, v0.4", make_flic_state,   flic_init,           flic_open,
    flic_close,          flic_attach_texture, flic_stop,         flic_play,
    flic_update,         flic_pause,        flic_resume,         frame_information,
    flic_load_in_memory, flic_go_to_frame,  flic_go_to_time,     flic_play_frames,
    flic_play_time,      flic_set_play_mode, flic_last_error,
};

}  // namespace

const PlayerOps* flic_player() {
    return &kFlicPlayer;
}

}  // namespace zor::media
