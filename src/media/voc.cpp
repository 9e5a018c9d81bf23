// The Creative Voice blocks: a type byte and a 24-bit length, then
//   1  8-bit data: a rate code and a codec byte, then samples;
//   2  more samples in the format of the last data block;
//   3  silence: a length (samples - 1) and a rate code;
//   4  a marker, 5 text, 6 repeat, 7 end of repeat: nothing to play;
//   8  extended: a 16-bit rate code, a codec byte and a stereo flag for the next
//      8-bit data block;
//   9  data: a 32-bit rate, bits, channels, a 16-bit codec and 4 reserved bytes;
//   0  the end.
// Only plain PCM is taken: unsigned 8-bit (codec 0) and signed 16-bit (codec 4).
#include "media/voc.h"

#include "media/pcm_wave.h"

#include <SDL/SDL.h>

#include <cstdint>
#include <cstring>

namespace zor::media {

namespace {

constexpr char kSignature[] = "Creative Voice File\x1a";
constexpr int kSignatureSize = 20;

uint32_t le(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

struct Format {
    uint32_t rate = 0;
    unsigned channels = 0;
    unsigned bits = 0;
    bool operator==(const Format& o) const {
        return rate == o.rate && channels == o.channels && bits == o.bits;
    }
};

bool refuse(const char* why) {
    SDL_SetError("Creative Voice file: %s", why);
    return false;
}

}  // namespace

bool is_voc(SDL_RWops* rw) {
    if (!rw) return false;
    int at = SDL_RWtell(rw);
    char head[kSignatureSize];
    bool yes = at >= 0 && SDL_RWread(rw, head, kSignatureSize, 1) == 1 &&
               memcmp(head, kSignature, kSignatureSize) == 0;
    if (at >= 0) SDL_RWseek(rw, at, RW_SEEK_SET);
    return yes;
}

bool voc_to_wave(SDL_RWops* rw, std::vector<unsigned char>& wave) {
    unsigned char head[26];
    const int start = SDL_RWtell(rw);
    if (start < 0 || SDL_RWread(rw, head, 26, 1) != 1 ||
        memcmp(head, kSignature, kSignatureSize) != 0)
        return refuse("no signature");
    if (SDL_RWseek(rw, start + static_cast<int>(le(head + 20, 2)), RW_SEEK_SET) < 0)
        return refuse("no blocks");

    std::vector<unsigned char> samples;
    Format format;           // of the sound so far; zero rate until the first data
    Format extended;         // set by an extended block for the next 8-bit data block
    bool have_extended = false, have_data = false;
    // Takes the format of a data block: the first sets it, later ones must agree.
    auto take = [&](const Format& f) {
        if (f.rate == 0 || f.channels == 0) return refuse("a block without a rate or channels");
        if (have_data && !(f == format)) return refuse("blocks in different formats");
        format = f;
        have_data = true;
        return true;
    };
    // Appends `n` samples bytes read from the file.
    auto read_samples = [&](uint32_t n) {
        if (samples.size() + n > kMaxVocBytes) return refuse("too long");
        size_t at = samples.size();
        samples.resize(at + n);
        if (n > 0 && SDL_RWread(rw, samples.data() + at, n, 1) != 1) {
            samples.resize(at);
            return refuse("a block runs past the end");
        }
        return true;
    };

    for (;;) {
        unsigned char b[16];
        if (SDL_RWread(rw, b, 1, 1) != 1 || b[0] == 0) break;  // the end, or the file's
        if (SDL_RWread(rw, b + 1, 3, 1) != 1) return refuse("a block header runs past the end");
        const uint32_t length = le(b + 1, 3);
        const int type = b[0];
        const uint32_t head_bytes = type == 1 ? 2 : type == 3 ? 3 : type == 8 ? 4 : type == 9 ? 12 : 0;
        if (length < head_bytes) return refuse("a block shorter than its header");
        if (head_bytes && SDL_RWread(rw, b + 4, head_bytes, 1) != 1)
            return refuse("a block runs past the end");
        const unsigned char* f = b + 4;
        switch (type) {
            case 1: {
                if (f[1] != 0) return refuse("packed samples");
                Format d = have_extended ? extended
                                         : Format{1000000u / (256u - f[0]), 1, 8};
                have_extended = false;
                if (!take(d) || !read_samples(length - 2)) return false;
                break;
            }
            case 2:
                if (!have_data) return refuse("more samples before any data");
                if (length % (format.channels * format.bits / 8) != 0)
                    return refuse("samples cut short");
                if (!read_samples(length)) return false;
                break;
            case 3: {
                if (!have_data) return refuse("silence before any data");
                const uint64_t n = (uint64_t{le(f, 2)} + 1) * format.channels * format.bits / 8;
                if (samples.size() + n > kMaxVocBytes) return refuse("too long");
                samples.insert(samples.end(), static_cast<size_t>(n),
                               format.bits == 8 ? 0x80 : 0);
                break;
            }
            case 8: {
                const uint32_t code = le(f, 2);
                if (f[2] != 0) return refuse("packed samples");
                const unsigned channels = f[3] ? 2 : 1;
                extended = Format{256000000u / (65536u - code) / channels, channels, 8};
                have_extended = true;
                break;
            }
            case 9: {
                const uint32_t rate = le(f, 4);
                const unsigned bits = f[4], channels = f[5], codec = le(f + 6, 2);
                if (!((codec == 0 && bits == 8) || (codec == 4 && bits == 16)))
                    return refuse("packed samples");
                if (channels < 1 || channels > 2) return refuse("an unsupported channel count");
                if (!take(Format{rate, channels, bits}) || !read_samples(length - 12)) return false;
                break;
            }
            default:  // markers, text, repeats: skipped
                if (length > 0 && SDL_RWseek(rw, static_cast<int>(length), RW_SEEK_CUR) < 0)
                    return refuse("a block runs past the end");
                break;
        }
    }
    if (!have_data) return refuse("no sound data");
    const unsigned frame = format.channels * format.bits / 8;
    samples.resize(samples.size() - samples.size() % frame);

    wave.assign(kWaveHeaderSize, 0);
    put_wave_header(wave.data(), format.rate, format.channels, format.bits,
                    static_cast<uint32_t>(samples.size()));
    wave.insert(wave.end(), samples.begin(), samples.end());
    return true;
}

}  // namespace zor::media
