// The format check: walks the chunks of a RIFF WAVE file up to its format chunk, and
// those of an AIFF or 8SVX file up to its format and sound data chunks as the mixer's
// readers do, reads a FLAC file's stream information, and tests the channel count and
// the sample rate.
#include "media/wave_check.h"

#include <cstdint>
#include <cstring>

namespace zor::media {

namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
unsigned le16(const unsigned char* p) {
    return unsigned{p[0]} | unsigned{p[1]} << 8;
}
uint32_t be32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
unsigned be16(const unsigned char* p) {
    return unsigned{p[0]} << 8 | unsigned{p[1]};
}

bool read_exact(SDL_RWops* rw, void* dst, int n) {
    return SDL_RWread(rw, dst, n, 1) == 1;
}

// The device's output, which the file is converted to.
struct Output {
    unsigned rate;
    unsigned channels;
    bool whole;  // decoded whole into memory (a sound), else streamed (music)
};

// The conversion steps the library's converter chains for a change of channel count and
// of rate, as it builds them. It has room for nine steps; a sample format change takes
// up to two more.
int channel_steps(unsigned from, unsigned to) {
    if (from == to) return 0;
    int n = 0;
    if (from == 1 && to > 1) ++n, from = 2;
    if (from == 2 && (to == 6 || to == 4)) ++n, from = to;
    while (from * 2 <= to) ++n, from *= 2;
    if (from == 6 && to <= 4) ++n, from = to == 4 ? 4 : 2;
    while (from % 2 == 0 && from / 2 >= to) ++n, from /= 2;
    return n;
}
int rate_steps(uint64_t from, uint64_t to) {
    if (from / 100 == to / 100) return 0;
    uint64_t hi = from > to ? from : to, lo = from > to ? to : from;
    int n = 0;
    while (lo * 2 / 100 <= hi / 100) ++n, lo *= 2;  // halving or doubling steps
    if (lo / 100 != hi / 100) ++n;                  // and one step for the rest
    return n;
}
constexpr int kConverterSteps = 9;
constexpr int kFormatSteps = 2;

bool format_ok(unsigned channels, double rate, const Output& out) {
    channels &= 0xff;  // the library keeps the count in a byte
    if (channels == 0 || !(rate >= kMinWaveRate && rate <= kMaxWaveRate) || out.channels == 0)
        return false;
    return kFormatSteps + channel_steps(channels, out.channels) +
               rate_steps(static_cast<uint64_t>(rate), out.rate) <=
           kConverterSteps;
}

// The coding fields of a format chunk (`n` of its bytes read, 16 or 40). The sound
// reader divides the data by the block size, and the ADPCM decoders divide by the bits
// a frame of a block takes: a block size of 0, or one shorter than the block's header,
// stops the program. WAVE_FORMAT_EXTENSIBLE names its real coding in its extension.
bool coding_ok(const unsigned char* fmt, int n) {
    unsigned tag = le16(fmt);
    const unsigned channels = le16(fmt + 2), block = le16(fmt + 12), bits = le16(fmt + 14);
    if (tag == 0xFFFE && n >= 40 && le16(fmt + 16) >= 22) tag = le16(fmt + 24);
    if (block == 0) return false;
    switch (tag) {
        case 0x0002:  // Microsoft ADPCM: a 7-byte header per channel
            return bits == 4 && block >= 7 * channels;
        case 0x0011:  // IMA ADPCM: a 4-byte header per channel, then at least a 4-byte word each
            return (bits == 3 || bits == 4) && block >= 8 * channels;
        default:
            return true;
    }
}

// After the format chunk the music reader skips chunk after chunk, by their lengths and
// unpadded, until the data chunk: one past the end sends it round forever.
// A sound is read whole, into memory allocated for the length the data chunk claims
// before reading: that length must be in the file.
bool data_follows(SDL_RWops* rw, int64_t at, int64_t end, bool whole) {
    for (;;) {
        if (end - at < 8 || SDL_RWseek(rw, static_cast<int>(at), RW_SEEK_SET) < 0) return false;
        unsigned char ch[8];
        if (!read_exact(rw, ch, 8)) return false;
        const uint32_t length = le32(ch + 4);
        if (memcmp(ch, "data", 4) == 0) return !whole || int64_t{length} <= end - at - 8;
        at += 8;
        if (int64_t{length} > end - at) return false;
        at += length;
    }
}

// The chunks of a WAVE file from `at`. The readers take "LIST" and "fact" chunks, each
// read whole and not padded, before the format chunk, and nothing else; they read the
// format chunk's 16 bytes whatever its length says.
bool wave_ok(SDL_RWops* rw, int64_t at, int64_t end, const Output& out) {
    for (;;) {
        if (end - at < 8 || SDL_RWseek(rw, static_cast<int>(at), RW_SEEK_SET) < 0) return false;
        unsigned char ch[8];
        if (!read_exact(rw, ch, 8)) return false;
        const uint32_t length = le32(ch + 4);
        at += 8;
        if (memcmp(ch, "fmt ", 4) == 0) {
            unsigned char fmt[40];
            const int take = length >= 40 ? 40 : 16;
            if (length < 16 || !read_exact(rw, fmt, take)) return false;
            if (!format_ok(le16(fmt + 2), le32(fmt + 4), out)) return false;
            if (!coding_ok(fmt, take)) return false;
            if (int64_t{length} > end - at) return false;
            return data_follows(rw, at + length, end, out.whole);
        }
        if (memcmp(ch, "LIST", 4) != 0 && memcmp(ch, "fact", 4) != 0) return false;
        if (int64_t{length} > end - at) return false;
        at += length;
    }
}

// The sample rate the mixer's AIFF readers take from the 80-bit extended float: whole
// hertz for exponents up to 2^28, read from the top 31 bits of the mantissa, and 0 for
// anything else (negative, below 2, or too big), which its converter cannot take.
uint32_t aiff_rate(const unsigned char* p) {
    if ((p[0] & 0x80) || p[0] <= 0x3F || p[0] > 0x40 || p[1] > 0x1C) return 0;
    return (uint32_t{p[2]} << 23 | uint32_t{p[3]} << 15 | uint32_t{p[4]} << 7 | p[5] >> 1) >>
           (29 - p[1]);
}

// The chunks after "FORM", length, and "AIFF" or "8SVX". The mixer reads chunk after
// chunk until it has both of the two it needs, seeking to where each chunk says the next
// one starts: a header or a chunk past the end sends it round forever, so every chunk up
// to the last one needed must lie in the file.
// A sound is then read whole: the sound reader allocates the length that the format
// chunk's frame count gives (AIFF) or the body chunk's length (8SVX), and keeps that
// memory when the file holds less, so the whole length must be in the file.
bool form_ok(SDL_RWops* rw, int64_t at, int64_t end, bool aiff, const Output& out) {
    bool have_format = false, have_data = false;
    uint32_t claimed = 0;   // bytes of sound the reader will allocate and read
    int64_t data_at = 0;    // where it starts reading them
    while (!(have_format && have_data)) {
        if (end - at < 8 || SDL_RWseek(rw, static_cast<int>(at), RW_SEEK_SET) < 0) return false;
        unsigned char ch[8];
        if (!read_exact(rw, ch, 8)) return false;
        const uint32_t length = be32(ch + 4);
        at += 8;
        // An empty chunk ends the mixer's walk: the file is refused as incomplete.
        if (length == 0) return false;
        if (memcmp(ch, aiff ? "COMM" : "VHDR", 4) == 0) {
            unsigned char f[20];
            if (length < (aiff ? 18u : 14u) || !read_exact(rw, f, aiff ? 18 : 14)) return false;
            // AIFF: channels, frames, bits, rate; 8SVX: one channel, rate at offset 12.
            if (aiff ? !format_ok(be16(f), aiff_rate(f + 8), out) : !format_ok(1, be16(f + 12), out))
                return false;
            if (aiff) {
                const unsigned bits = be16(f + 6);
                if (bits != 8 && bits != 16) return false;  // the readers take no other size
                // Computed as the reader does, in 32 bits.
                claimed = be16(f) * be32(f + 2) * (bits / 8);
            }
            have_format = true;
        } else if (memcmp(ch, aiff ? "SSND" : "BODY", 4) == 0) {
            if (aiff) {
                // The sound starts after an offset and a block size, plus that offset.
                unsigned char ob[8];
                if (!read_exact(rw, ob, 8)) return false;
                data_at = at + 8 + int64_t{be32(ob)};
            } else {
                claimed = length;
                data_at = at;
            }
            have_data = true;
        }
        if (have_format && have_data) break;
        // The next chunk must start inside the file. Odd lengths are padded by one of the
        // mixer's readers and not by the other, so they are refused too.
        if ((length & 1) || int64_t{length} > end - at) return false;
        at += length;
    }
    return !out.whole || (claimed > 0 && data_at + int64_t{claimed} <= end);
}

// A FLAC file: "fLaC", then the stream information block, which must come first; its
// sample rate and channel count are what the decoder hands the converter, and a file
// without them (or with a rate of 0) would reach it with an impossible format.
bool flac_ok(SDL_RWops* rw, int start, const Output& out) {
    unsigned char b[4 + 34];
    if (SDL_RWseek(rw, start + 4, RW_SEEK_SET) < 0 || !read_exact(rw, b, sizeof b)) return false;
    const unsigned type = b[0] & 0x7f;
    const uint32_t length = uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    if (type != 0 || length != 34) return false;
    const unsigned char* info = b + 4;
    const unsigned rate = unsigned{info[10]} << 12 | unsigned{info[11]} << 4 | info[12] >> 4;
    const unsigned channels = ((info[12] >> 1) & 7) + 1;
    return format_ok(channels, rate, out);
}

bool check_from_here(SDL_RWops* rw, int start, const Output& out) {
    unsigned char head[12];
    // No sound file is this short; the mixer's readers, seeing only a magic such as
    // "FORM", would read on past the end forever.
    if (!read_exact(rw, head, 12)) return false;
    if (memcmp(head, "fLaC", 4) == 0) return flac_ok(rw, start, out);
    // The mixer's Creative Voice reader overruns its buffers on damaged files: such
    // sounds reach the mixer only as the WAVE files voc.h makes of them.
    if (memcmp(head, "Crea", 4) == 0) return false;
    // A WAVE file for the sound reader: "RIFF" or "WAVE", then either "WAVE" and the
    // chunks, or a length, "WAVE" and the chunks; for the music reader only the latter.
    const bool riff = memcmp(head, "RIFF", 4) == 0;
    const bool chunks_at_8 =
        (riff || memcmp(head, "WAVE", 4) == 0) && memcmp(head + 4, "WAVE", 4) == 0;
    const bool chunks_at_12 = riff && memcmp(head + 8, "WAVE", 4) == 0;
    if (chunks_at_8 || chunks_at_12) {
        int end = SDL_RWseek(rw, 0, RW_SEEK_END);
        if (end < 0) return false;
        return (!chunks_at_8 || wave_ok(rw, int64_t{start} + 8, end, out)) &&
               (!chunks_at_12 || wave_ok(rw, int64_t{start} + 12, end, out));
    }
    if (memcmp(head, "FORM", 4) == 0 &&
        (memcmp(head + 8, "AIFF", 4) == 0 || memcmp(head + 8, "8SVX", 4) == 0)) {
        int end = SDL_RWseek(rw, 0, RW_SEEK_END);
        if (end < 0) return false;
        return form_ok(rw, int64_t{start} + 12, end, head[8] == 'A', out);
    }
    return true;
}

}  // namespace

bool sound_format_ok(SDL_RWops* rw, int out_rate, int out_channels, bool whole) {
    if (!rw) return true;
    const Output out{static_cast<unsigned>(out_rate > 0 ? out_rate : 0),
                     static_cast<unsigned>(out_channels > 0 ? out_channels : 0), whole};
    int start = SDL_RWtell(rw);
    if (start < 0) return true;
    bool ok = check_from_here(rw, start, out);
    SDL_RWseek(rw, start, RW_SEEK_SET);
    return ok;
}

}  // namespace zor::media
