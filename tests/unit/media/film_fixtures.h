// Films made in memory for the movie tests, the fuzz seeds and the bench: packed films
// with their header, frame records, table and music, text films with their lines, and
// small solid-colour frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/picture_fixtures.h"

namespace zor::fixtures {

inline void put_le32(Bytes& b, int64_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}
inline void set_le32(Bytes& b, size_t at, int64_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

struct FilmFrame {
    int type = 1;  // 1 PNG, 2 JPEG
    Bytes data;
    std::string tag = "FRM ";
};

struct PackedFilm {
    int width = 4;
    int height = 4;
    int rate = 30;
    std::vector<FilmFrame> frames;
    Bytes music;
};

// Header field offsets of a packed film.
enum PackedField { kCountAt = 8, kWidthAt = 12, kHeightAt = 16, kRateAt = 20, kTableAt = 24,
                   kMusicAt = 28, kMusicSizeAt = 32 };

// The film: header, records from offset 64 in frame order, the table, then the music.
inline Bytes packed_film(const PackedFilm& f) {
    Bytes out = "FILMBIN ";
    out.resize(64, '\0');
    std::vector<int64_t> offsets;
    for (const FilmFrame& fr : f.frames) {
        offsets.push_back(static_cast<int64_t>(out.size()));
        put_le32(out, static_cast<int64_t>(fr.data.size()));
        out += fr.tag;
        out.push_back(static_cast<char>(fr.type));
        out.append(7, '\0');
        out += fr.data;
    }
    const auto table = static_cast<int64_t>(out.size());
    out += "TBL ";
    for (int64_t o : offsets) put_le32(out, o);
    for (const FilmFrame& fr : f.frames) put_le32(out, fr.type);
    for (const FilmFrame& fr : f.frames) put_le32(out, static_cast<int64_t>(fr.data.size()));
    const auto music = static_cast<int64_t>(out.size());
    out += f.music;
    set_le32(out, kCountAt, static_cast<int64_t>(f.frames.size()));
    set_le32(out, kWidthAt, f.width);
    set_le32(out, kHeightAt, f.height);
    set_le32(out, kRateAt, f.rate);
    set_le32(out, kTableAt, table);
    set_le32(out, kMusicAt, music);
    set_le32(out, kMusicSizeAt, static_cast<int64_t>(f.music.size()));
    return out;
}

// Where frame i's record starts in a packed film (read from its table).
inline size_t record_offset(const Bytes& film, size_t i) {
    auto at = [&](size_t p) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(film[p + static_cast<size_t>(k)]);
        return v;
    };
    return at(at(kTableAt) + 4 + 4 * i);
}

// A text film: the magic line, then description, count, size, rate, music and names.
inline Bytes text_film(int count, int w, int h, int rate, const std::string& music,
                       const std::vector<std::string>& names, const std::string& eol = "\n") {
    Bytes out = "FILMTEXT" + eol + "a test film" + eol + std::to_string(count) + eol +
                std::to_string(w) + eol + std::to_string(h) + eol + std::to_string(rate) + eol +
                music + eol;
    for (const std::string& n : names) out += n + eol;
    return out;
}

struct Colour {
    uint8_t r, g, b, a;
};

// A w x h PNG of one colour (RGBA).
inline Bytes solid_png(int w, int h, Colour c) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
    return rgba_png(w, h, px);
}

// A w x h 8-bit greyscale PNG (no alpha) of one level.
inline Bytes grey_png(int w, int h, uint8_t level) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colour_type = PNG_COLOR_TYPE_GRAY;
    s.rows.assign(static_cast<size_t>(w) * h, level);
    return encode_png(s);
}

// A w x h JPEG of one colour; one component gives a greyscale JPEG of the red level.
inline Bytes solid_jpeg(int w, int h, Colour c, int components = 3) {
    JpegSpec s;
    s.width = w;
    s.height = h;
    s.components = components;
    for (int i = 0; i < w * h; ++i) {
        if (components == 1)
            s.pixels.push_back(c.r);
        else
            s.pixels.insert(s.pixels.end(), {c.r, c.g, c.b});
    }
    return encode_jpeg(s);
}

}  // namespace zor::fixtures
