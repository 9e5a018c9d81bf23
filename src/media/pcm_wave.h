// The 44-byte header of a plain PCM RIFF WAVE file, which the decoders of our own
// (Creative Voice, Ogg Vorbis, FLAC) put before their samples for the mixer to load.
#pragma once

#include <cstdint>
#include <cstring>

namespace zor::media {

constexpr size_t kWaveHeaderSize = 44;

inline void put_wave_header(unsigned char* out, uint32_t rate, unsigned channels, unsigned bits,
                            uint32_t data_bytes) {
    auto put = [&out](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) *out++ = static_cast<unsigned char>(v >> (8 * i));
    };
    auto tag = [&out](const char* t) {
        memcpy(out, t, 4);
        out += 4;
    };
    const unsigned frame = channels * bits / 8;
    tag("RIFF");
    put(36 + data_bytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(channels, 2);
    put(rate, 4);
    put(rate * frame, 4);
    put(frame, 2);
    put(bits, 2);
    tag("data");
    put(data_bytes, 4);
}

}  // namespace zor::media
