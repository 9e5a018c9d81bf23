// The RIFF WAVE format check: walks the chunks up to the format chunk, as the mixer's
// WAVE reader does, and tests its channel count and sample rate.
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

bool read_exact(SDL_RWops* rw, void* dst, int n) {
    return SDL_RWread(rw, dst, n, 1) == 1;
}

bool check_from_here(SDL_RWops* rw) {
    unsigned char head[12];
    if (!read_exact(rw, head, 12)) return true;  // too short to be a WAVE file
    if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) return true;
    // Chunks before the format chunk are skipped; a file has few of them.
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char ch[8];
        if (!read_exact(rw, ch, 8)) return false;
        uint32_t length = le32(ch + 4);
        if (memcmp(ch, "fmt ", 4) == 0) {
            unsigned char fmt[8];
            if (length < 8 || !read_exact(rw, fmt, 8)) return false;
            unsigned channels = le16(fmt + 2);
            uint32_t rate = le32(fmt + 4);
            return channels > 0 && rate >= kMinWaveRate && rate <= kMaxWaveRate;
        }
        // Past this chunk (RIFF chunks are padded to an even length).
        int64_t skip = int64_t{length} + (length & 1);
        if (skip > INT32_MAX || SDL_RWseek(rw, static_cast<int>(skip), RW_SEEK_CUR) < 0)
            return false;
    }
    return false;
}

}  // namespace

bool wave_format_ok(SDL_RWops* rw) {
    if (!rw) return true;
    int start = SDL_RWtell(rw);
    if (start < 0) return true;
    bool ok = check_from_here(rw);
    SDL_RWseek(rw, start, RW_SEEK_SET);
    return ok;
}

}  // namespace zor::media
