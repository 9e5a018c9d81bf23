// The film player. A text film names one picture file per frame and keeps no file open;
// a packed film keeps its file open and reads one frame record per step at the offset
// its table gives. Either can be read into memory first, the pictures kept compressed
// and decoded when shown. Every count, offset and size read from a film is checked
// against what the file holds before anything is allocated or read for it.
#include "media/film_player.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "media/audio.h"
#include "media/movie_slots.h"
#include "render/picture_readers.h"

namespace zor::media {

namespace {

constexpr char kTextMagic[8] = {'F', 'I', 'L', 'M', 'T', 'E', 'X', 'T'};
constexpr char kPackedMagic[8] = {'F', 'I', 'L', 'M', 'B', 'I', 'N', ' '};
constexpr int64_t kFirstRecord = 64;  // packed: header size, where frame records begin
constexpr int64_t kRecordHeader = 16;
constexpr int kNoFrame = INT_MIN;
enum FrameType { kNoType = 0, kPng = 1, kJpeg = 2 };

struct FilmState : PlayerState {
    enum Form { kEmpty, kText, kPacked };
    Form form = kEmpty;
    std::vector<int64_t> offsets;                    // packed: each frame record's offset
    std::vector<std::string> names;                  // text: picture names of the first frames
    bool in_memory = false;                          // frames read by load in memory
    // The frame the next step shows, set by a seek or a restart; kNoFrame: the one
    // after the position in the play direction. The position itself only ever holds a
    // frame that was shown (or -1), so it stays inside the film.
    int pending = kNoFrame;
    std::vector<std::vector<unsigned char>> data;    // in memory: each frame's picture
    std::vector<int> types;                          // in memory: each frame's type
    std::vector<unsigned char> frame_buffer;         // packed: the record being shown
    std::string music_name;                          // text: lower-cased music file name
    Mix_Music* music = nullptr;
    archive::StreamPtr music_stream;                 // text: the music's own file
};

FilmState& film(PlayerState& s) {
    return static_cast<FilmState&>(s);
}

int32_t le32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

// A decimal line as C atoi reads it, kept within the int range.
int read_int(const std::string& line) {
    long long v = strtoll(line.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int type_of_name(const std::string& name) {
    if (name.find(".jpg") != std::string::npos || name.find(".jpeg") != std::string::npos)
        return kJpeg;
    if (name.find(".png") != std::string::npos) return kPng;
    return kNoType;
}

void read_error(PlayerState& s) {
    set_error(s, "Read error from file %s", s.file_name.c_str());
}

// --- Decoding -----------------------------------------------------------------------

// Shows a decoded surface (8-bit palettised, 24-bit RGB or 32-bit RGBA).
int show_surface(PlayerState& s, SDL_Surface* pic) {
    FramePicture p;
    unsigned char palette[256 * 3] = {};
    const SDL_PixelFormat* fmt = pic->format;
    const bool keyed = (pic->flags & SDL_SRCCOLORKEY) != 0;
    p.pixels = static_cast<const unsigned char*>(pic->pixels);
    p.width = pic->w;
    p.height = pic->h;
    p.pitch = pic->pitch;
    if (fmt->BitsPerPixel == 8 && fmt->palette) {
        p.layout = FramePicture::kIndexed;
        int n = std::min(fmt->palette->ncolors, 256);
        for (int i = 0; i < n; ++i) {
            palette[3 * i] = fmt->palette->colors[i].r;
            palette[3 * i + 1] = fmt->palette->colors[i].g;
            palette[3 * i + 2] = fmt->palette->colors[i].b;
        }
        p.palette = palette;
        p.colour_key = keyed ? static_cast<int>(fmt->colorkey & 0xFF) : -1;
    } else if (fmt->BitsPerPixel == 24) {
        p.layout = FramePicture::kRgb;
        p.colour_key = keyed ? static_cast<int>(fmt->colorkey & 0xFFFFFF) : -1;
    } else if (fmt->BitsPerPixel == 32) {
        p.layout = FramePicture::kRgba;
    } else {
        return 0;
    }
    return show_picture(s, p);
}

// Decodes a picture of the given type and shows it; "Unable to decode frame" when the
// type is unknown or the picture cannot be decoded or shown.
int decode_frame(PlayerState& s, const render::PictureSource& src, int type) {
    // Nothing to show into before a texture is attached.
    if (s.texture < 0) return 1;
    SDL_Surface* pic = nullptr;
    if (type == kPng)
        pic = render::read_png(src);
    else if (type == kJpeg)
        pic = render::read_jpeg(src);
    int shown = pic ? show_surface(s, pic) : 0;
    if (pic) SDL_FreeSurface(pic);
    if (!shown) set_error(s, "Unable to decode frame");
    return shown;
}

// --- Music --------------------------------------------------------------------------

void free_music(FilmState& f) {
    if (f.music) {
        Mix_FreeMusic(f.music);
        f.music = nullptr;
        movies().film_music = false;
    }
}

// Takes the music from a reader when no other film holds music and audio is on.
void take_music(FilmState& f, archive::RWopsPtr reader) {
    if (movies().film_music || !device().on || !reader) return;
    f.music = load_music(reader.release());
    if (f.music) movies().film_music = true;
}

void pause_music(FilmState& f) {
    if (f.music) Mix_PauseMusic();
}

// --- Open and close ------------------------------------------------------------------

int open_text(FilmState& f, archive::StreamPtr file) {
    int64_t size = archive::stream_size(file.get()) - 8;
    std::string text;
    try {
        text.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (archive::stream_read(text.data(), 1, text.size(), file.get()) != text.size()) {
        read_error(f);
        return 0;
    }
    file.reset();  // a text film keeps no file open

    // Line 1 is the magic and the rest of its line; after it every CR and LF ends a
    // line and empty lines do not count.
    size_t at = text.find_first_of("\r\n");
    std::vector<std::string> lines;  // from line 2 on
    while (at != std::string::npos && at < text.size()) {
        size_t begin = text.find_first_not_of("\r\n", at);
        if (begin == std::string::npos) break;
        size_t end = text.find_first_of("\r\n", begin);
        lines.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        at = end;
    }
    static const char* const kMissing[6] = {
        "Invalid file %s (line 2, film description)", "Invalid file %s (line 3, film frame number)",
        "Invalid file %s (line 4, film width)",       "Invalid file %s (line 5, film height)",
        "Invalid file %s (line 6, film fps)",         "Invalid file %s (line 7, film music)"};
    for (size_t i = 0; i < 6; ++i) {
        if (lines.size() <= i) {
            set_error(f, kMissing[i], f.file_name.c_str());
            return 0;
        }
    }
    // A negative count is a film of no frames.
    f.frame_count = std::max(read_int(lines[1]), 0);
    f.frame_width = read_int(lines[2]);
    f.frame_height = read_int(lines[3]);
    f.rate = movie_rate(read_int(lines[4]));
    std::string music = lines[5];
    for (char& c : music) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (music != "soundoff") f.music_name = music;
    // Names for as many frames as there are lines; the frames after them have none.
    size_t named = std::min(lines.size() - 6, static_cast<size_t>(f.frame_count));
    f.names.assign(lines.begin() + 6, lines.begin() + 6 + static_cast<std::ptrdiff_t>(named));
    f.form = FilmState::kText;

    if (!f.music_name.empty() && !movies().film_music) {
        f.music_stream = archive::stream_open(f.music_name);
        if (!f.music_stream) {
            set_error(f, "Unable to load music %s for file %s", f.music_name.c_str(),
                      f.file_name.c_str());
            return 0;
        }
        take_music(f, archive::stream_rwops(f.music_stream.get()));
    }
    return 1;
}

int open_packed(FilmState& f, archive::StreamPtr file) {
    unsigned char header[56];
    if (archive::stream_read(header, 1, sizeof header, file.get()) != sizeof header) {
        read_error(f);
        return 0;
    }
    int count = le32(header + 0);
    f.frame_width = le32(header + 4);
    f.frame_height = le32(header + 8);
    f.rate = movie_rate(le32(header + 12));
    int64_t table = le32(header + 16);
    int64_t music_offset = le32(header + 20);
    int64_t music_size = le32(header + 24);

    char tag[4];
    if (table < 0 || archive::stream_seek(file.get(), table, 0) != 0 ||
        archive::stream_read(tag, 1, 4, file.get()) != 4)
        return 0;
    if (memcmp(tag, "TBL ", 4) != 0) {
        set_error(f, "Not an film file %s", f.file_name.c_str());
        return 0;
    }
    // Offsets, types and sizes, four bytes each per frame: a count the table cannot
    // hold is a short read, found before anything is allocated for it.
    const int64_t left = archive::stream_size(file.get()) - (table + 4);
    if (count < 0 || static_cast<int64_t>(count) * 12 > left) {
        read_error(f);
        return 0;
    }
    std::vector<unsigned char> raw(static_cast<size_t>(count) * 4);
    if (archive::stream_read(raw.data(), 1, raw.size(), file.get()) != raw.size()) {
        read_error(f);
        return 0;
    }
    f.frame_count = count;
    f.offsets.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < f.offsets.size(); ++i) f.offsets[i] = le32(raw.data() + 4 * i);
    // The types and sizes arrays are required but each frame's own record gives them.
    archive::stream_seek(file.get(), kFirstRecord, 0);
    f.form = FilmState::kPacked;
    if (music_size > 0 && music_offset >= 0)
        take_music(f, archive::stream_rwops(file.get(), music_offset, music_size));
    f.file = std::move(file);
    return 1;
}

void film_init(PlayerState& s) {
    FilmState& f = film(s);
    init_common(f);
    f.form = FilmState::kEmpty;
    f.offsets.clear();
    f.names.clear();
    f.in_memory = false;
    f.pending = kNoFrame;
    f.data.clear();
    f.types.clear();
    f.frame_buffer.clear();
    f.music_name.clear();
    f.music = nullptr;
    f.music_stream.reset();
}

int film_open(PlayerState& s, const std::string& name) {
    FilmState& f = film(s);
    f.file_name = name;
    archive::StreamPtr file = archive::stream_open(name);
    if (!file) {
        set_error(f, "Unable to open file %s", name.c_str());
        return 0;
    }
    char magic[8];
    if (archive::stream_read(magic, 1, 8, file.get()) != 8) {
        read_error(f);
        return 0;
    }
    if (memcmp(magic, kTextMagic, 8) == 0) {
        if (!open_text(f, std::move(file))) return 0;
    } else if (memcmp(magic, kPackedMagic, 8) == 0) {
        if (!open_packed(f, std::move(file))) return 0;
    }
    // Neither magic: an empty film (frame count and rate stay -1).
    f.position = -1;
    f.range_start = 0;
    f.range_end = f.frame_count;
    f.last_step_time = 0;
    f.remaining_plays = 1;
    f.endless = false;
    f.direction = kForward;
    f.status = kMovieReady;
    return 1;
}

void film_close(PlayerState& s) {
    FilmState& f = film(s);
    free_music(f);
    std::string error = f.error;
    film_init(f);
    f.error = error;
}

// --- Steps and play runs ------------------------------------------------------------

int film_go_to_frame(PlayerState& s, int frame) {
    FilmState& f = film(s);
    if (frame < 0 || frame > f.frame_count) return 0;
    // The next step shows the frame, in either direction.
    f.pending = frame;
    f.last_step_time = 0;
    if (f.music) Mix_SetMusicPosition(static_cast<double>(frame / movie_rate(f.rate)));
    return 1;
}

// Back to the beginning of the range: its first frame forward, its last backward.
void rewind_range(FilmState& f) {
    if (f.direction == kBackward) {
        f.pending = f.range_end - 1;
        f.last_step_time = 0;
    } else {
        film_go_to_frame(f, f.range_start);
    }
}

// The end of a play run: the play finishes after its last run, else starts again.
// Only a play counts runs; the single steps of stop and attach texture just rewind.
void end_run(FilmState& f) {
    const bool playing = f.status == kMoviePlaying || f.status == kMoviePaused;
    if (playing && !f.endless) --f.remaining_plays;
    if (playing && !f.endless && f.remaining_plays <= 0) {
        f.status = kMovieFinished;
        pause_music(f);
        return;
    }
    rewind_range(f);
}

int show_packed(FilmState& f, int frame) {
    const int64_t size = archive::stream_size(f.file.get());
    const int64_t at = f.offsets[static_cast<size_t>(frame)];
    unsigned char head[kRecordHeader];
    if (at < 0 || at > size - kRecordHeader || archive::stream_seek(f.file.get(), at, 0) != 0 ||
        archive::stream_read(head, 1, sizeof head, f.file.get()) != sizeof head) {
        read_error(f);
        return 0;
    }
    if (memcmp(head + 4, "FRM ", 4) != 0) return 1;  // shows nothing, counts as shown
    const int64_t n = le32(head);
    // The record's data must lie inside the file; the buffer grows to the largest
    // record shown so far and is reused.
    if (n < 0 || n > size - (at + kRecordHeader)) {
        read_error(f);
        return 0;
    }
    try {
        f.frame_buffer.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (archive::stream_read(f.frame_buffer.data(), 1, f.frame_buffer.size(), f.file.get()) !=
        f.frame_buffer.size()) {
        read_error(f);
        return 0;
    }
    return decode_frame(f, render::PictureSource::memory(f.frame_buffer.data(), f.frame_buffer.size()),
                        head[8]);
}

int film_step(PlayerState& s) {
    FilmState& f = film(s);
    const bool backward = f.direction == kBackward;
    const int next = f.pending != kNoFrame ? f.pending : backward ? f.position - 1 : f.position + 1;
    f.pending = kNoFrame;
    // Inside the film always; inside the range on the side the play runs towards.
    const bool inside = next >= 0 && next < f.frame_count &&
                        (backward ? next >= f.range_start : next < f.range_end);
    if (!inside) {
        end_run(f);
        return 1;
    }
    f.position = next;
    const size_t i = static_cast<size_t>(next);
    if (f.in_memory) {
        const std::vector<unsigned char>& d = f.data[i];
        return decode_frame(f, render::PictureSource::memory(d.data(), d.size()), f.types[i]);
    }
    if (f.form == FilmState::kText) {
        if (i >= f.names.size()) {
            end_run(f);
            return 1;
        }
        return decode_frame(f, render::PictureSource::file(f.names[i].c_str()),
                            type_of_name(f.names[i]));
    }
    if (f.form == FilmState::kPacked) return show_packed(f, next);
    return 1;
}

int film_update(PlayerState& s) {
    return timed_update(s, film_step);
}

int film_attach_texture(PlayerState& s, int texture) {
    return attach_with_step(s, texture, film_step);
}

int film_stop(PlayerState& s) {
    FilmState& f = film(s);
    if (f.status != kMoviePlaying && f.status != kMoviePaused && f.status != kMovieFinished)
        return 1;
    f.status = kMovieStopped;
    // The stop shows the range's first frame in the play direction.
    f.pending = f.direction == kBackward ? f.range_end - 1 : f.range_start;
    pause_music(f);
    f.status = kMovieStepping;
    if (!film_step(f)) return 0;
    f.status = kMovieStopped;
    return 1;
}

int film_play_frames(PlayerState& s, int first, int last, int times) {
    FilmState& f = film(s);
    if (0 <= first && first <= last && last <= f.frame_count) {
        f.range_start = first;
        f.range_end = last;
    } else {
        f.range_start = 0;
        f.range_end = f.frame_count;
    }
    if (f.status == kMovieReady) {
        set_plays(f, times);
        f.status = kMoviePlaying;
        if (f.music) play_music(f.music, 0);
    } else if (f.status == kMoviePaused) {
        f.status = kMoviePlaying;
        if (f.music) Mix_ResumeMusic();
    }
    if (f.status == kMovieStopped || f.status == kMovieFinished || f.status == kMoviePlaying) {
        rewind_range(f);
        set_plays(f, times);
        f.status = kMoviePlaying;
        if (f.music) {
            Mix_RewindMusic();
            Mix_ResumeMusic();
        }
    }
    return film_update(f);
}

int film_play(PlayerState& s, int times) {
    return film_play_frames(s, 0, s.frame_count, times);
}

int film_go_to_time(PlayerState& s, int ms) {
    return film_go_to_frame(s, ms / movie_period(s));
}

int film_play_time(PlayerState& s, int from, int to, int times) {
    const int p = movie_period(s);
    return film_play_frames(s, from / p, to / p, times);
}

int film_pause(PlayerState& s) {
    FilmState& f = film(s);
    if (f.status == kMoviePlaying) {
        f.status = kMoviePaused;
        pause_music(f);
    }
    return 1;
}

int film_resume(PlayerState& s) {
    FilmState& f = film(s);
    if (f.status == kMoviePaused) {
        f.status = kMoviePlaying;
        if (f.music) Mix_ResumeMusic();
    }
    return 1;
}

int film_set_play_mode(PlayerState& s, int mode) {
    if (mode == kForward || mode == kBackward) s.direction = mode;
    return 1;
}

// --- Load in memory -----------------------------------------------------------------

// Reads one packed record from the film file's position into the frame at i.
int read_record(FilmState& f, size_t i) {
    unsigned char head[kRecordHeader];
    if (!f.file || archive::stream_read(head, 1, sizeof head, f.file.get()) != sizeof head) {
        read_error(f);
        return 0;
    }
    if (memcmp(head + 4, "FRM ", 4) != 0) return 1;  // the frame stays empty
    const int64_t n = le32(head);
    const int64_t left = archive::stream_size(f.file.get()) - archive::stream_tell(f.file.get());
    if (n < 0 || n > left) {
        read_error(f);
        return 0;
    }
    f.types[i] = head[8];
    std::vector<unsigned char>& d = f.data[i];
    try {
        d.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (archive::stream_read(d.data(), 1, d.size(), f.file.get()) != d.size()) {
        read_error(f);
        return 0;
    }
    return 1;
}

// Reads a text film's named picture file whole into the frame at i; a file that
// cannot be opened leaves the frame empty.
int read_named(FilmState& f, size_t i) {
    f.types[i] = type_of_name(f.names[i]);
    archive::StreamPtr pic = archive::stream_open(f.names[i]);
    if (!pic) return 1;
    std::vector<unsigned char>& d = f.data[i];
    try {
        d.resize(static_cast<size_t>(archive::stream_size(pic.get())));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (archive::stream_read(d.data(), 1, d.size(), pic.get()) != d.size()) {
        read_error(f);
        return 0;
    }
    return 1;
}

int film_load_in_memory(PlayerState& s) {
    FilmState& f = film(s);
    if (f.frame_count < 1) return 0;
    // A text film holds as many frames as it names (a frame without a name is a read
    // error below); a packed film's count was checked against its table.
    const size_t count = static_cast<size_t>(f.frame_count);
    const size_t slots = f.form == FilmState::kText ? std::min(count, f.names.size() + 1) : count;
    try {
        f.data.assign(slots, {});
        f.types.assign(slots, kNoType);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (f.file) archive::stream_seek(f.file.get(), kFirstRecord, 0);
    for (size_t i = 0; i < slots; ++i) {
        const bool named = f.form == FilmState::kText && i < f.names.size();
        if (!(named ? read_named(f, i) : read_record(f, i))) {
            f.data.clear();
            f.types.clear();
            return 0;
        }
    }
    f.in_memory = true;
    f.frame_buffer = {};
    f.file.reset();  // nothing more is read from it; the music has its own reader
    film_go_to_frame(f, 0);
    return 1;
}

const char* film_last_error(const PlayerState& s) {
    return s.error.c_str();
}

std::unique_ptr<PlayerState> make_film_state() {
    return std::make_unique<FilmState>();
}

const PlayerOps kFilmPlayer = {
    "Film player, v0.1", make_film_state,   film_init,          film_open,
    film_close,          film_attach_texture, film_stop,        film_play,
    film_update,         film_pause,        film_resume,        frame_information,
    film_load_in_memory, film_go_to_frame,  film_go_to_time,    film_play_frames,
    film_play_time,      film_set_play_mode, film_last_error,
};

}  // namespace

const PlayerOps* film_player() {
    return &kFilmPlayer;
}

}  // namespace zor::media
