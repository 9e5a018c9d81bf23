// Helpers for the sound tests: WAV files made from a sine, the real mixer opened on
// SDL's disk driver (which writes the mixed output to a file), and measurements of
// that output.
#pragma once

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/harness.h"
#include "core/hooks.h"
#include "media/audio.h"

namespace zor::media::testing {

inline void put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A 16-bit PCM WAV file's bytes; data_size overrides the data chunk's length field.
inline std::string wav_bytes(const std::vector<int16_t>& frames, int channels, int rate,
                             int64_t data_size = -1) {
    std::string data;
    for (int16_t v : frames) put16(data, static_cast<uint16_t>(v));
    std::string s = "RIFF";
    put32(s, static_cast<uint32_t>(36 + data.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, static_cast<unsigned>(channels));
    put32(s, static_cast<uint32_t>(rate));
    put32(s, static_cast<uint32_t>(rate * channels * 2));
    put16(s, static_cast<unsigned>(channels * 2));
    put16(s, 16);
    s += "data";
    put32(s, static_cast<uint32_t>(data_size >= 0 ? data_size : static_cast<int64_t>(data.size())));
    return s + data;
}

// A stereo sine of the given frequency and peak, at 44100 Hz, as interleaved samples.
inline std::vector<int16_t> sine(double hz, int peak, double seconds, int rate = 44100) {
    std::vector<int16_t> out;
    int n = static_cast<int>(seconds * rate);
    for (int i = 0; i < n; ++i) {
        auto v = static_cast<int16_t>(std::lround(peak * std::sin(2 * M_PI * hz * i / rate)));
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One RPK entry as a writer produces it.
inline std::string rpk_entry(const std::string& name, const std::string& content) {
    return "[[NEW_ENTRY:" + name + ":" + std::to_string(content.size()) + "]\n" + content + "\n";
}

// What came out of the mixer: interleaved stereo 16-bit samples.
struct Output {
    std::vector<int16_t> s;
    size_t frames() const { return s.size() / 2; }
    int16_t left(size_t f) const { return s[2 * f]; }
    int16_t right(size_t f) const { return s[2 * f + 1]; }
    bool silent(size_t f) const { return s[2 * f] == 0 && s[2 * f + 1] == 0; }
    // First and one past the last frame that is not silent (0, 0 when all is silence).
    size_t first_sound() const {
        for (size_t f = 0; f < frames(); ++f)
            if (!silent(f)) return f;
        return 0;
    }
    size_t end_sound() const {
        for (size_t f = frames(); f > 0; --f)
            if (!silent(f - 1)) return f;
        return 0;
    }
    size_t sound_span() const { return end_sound() - first_sound(); }
    // The longest run of silent frames inside the sounding span.
    size_t longest_gap() const {
        size_t best = 0, run = 0;
        for (size_t f = first_sound(); f < end_sound(); ++f) {
            run = silent(f) ? run + 1 : 0;
            if (run > best) best = run;
        }
        return best;
    }
    int peak() const {
        int p = 0;
        for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
        return p;
    }
    // Frequency of the left channel over the sounding span, from its rising zero
    // crossings.
    double frequency(int rate = 44100) const {
        size_t a = first_sound(), b = end_sound();
        int rises = 0;
        size_t first = 0, last = 0;
        for (size_t f = a + 1; f < b; ++f)
            if (left(f - 1) < 0 && left(f) >= 0) {
                if (rises == 0) first = f;
                last = f;
                ++rises;
            }
        if (rises < 2) return 0;
        return (rises - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
    }
    // The samples from the first sounding frame on.
    std::vector<int16_t> from_first_sound() const {
        return std::vector<int16_t>(s.begin() + static_cast<long>(2 * first_sound()), s.end());
    }
};

// The real mixer on the disk driver, opened through this subsystem as start-up opens it.
// The quit sequence's shut-down is held back so that a run's sounds play on after the
// script ends, until the test has heard them.
class DiskAudioTest : public ::testing::Test {
   protected:
    void SetUp() override {
        out_path_ = dir_.file("mixed.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out_path_.c_str(), 1);
        // A shorter wait per buffer than the driver's default: faster than real time.
        setenv("SDL_DISKAUDIODELAY", "15", 1);
        saved_shutdown_ = core::hooks().shutdown;
        core::hooks().shutdown = nullptr;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_TRUE(open_device());
        ASSERT_TRUE(device().on);
    }
    void TearDown() override {
        close_device();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        core::hooks().shutdown = saved_shutdown_;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Waits until no sound and no music plays (at most limit_ms).
    static bool wait_quiet(int limit_ms = 20000) {
        for (int t = 0; t < limit_ms; t += 5) {
            if (Mix_Playing(-1) == 0 && Mix_PlayingMusic() == 0) return true;
            SDL_Delay(5);
        }
        return false;
    }

    // Lets the mixer write another ms milliseconds of output.
    static void let_play(int ms) { SDL_Delay(static_cast<Uint32>(ms)); }

    // Closes the device and reads everything the mixer wrote.
    Output finish() {
        close_device();
        Output o;
        std::string bytes = read_file(out_path_);
        o.s.resize(bytes.size() / 2);
        for (size_t i = 0; i < o.s.size(); ++i)
            o.s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        return o;
    }

    // Closes the device and opens it again, writing to a new file.
    void restart(const std::string& name) {
        close_device();
        out_path_ = dir_.file(name);
        setenv("SDL_DISKAUDIOFILE", out_path_.c_str(), 1);
        ASSERT_TRUE(open_device());
    }

    // Bytes written so far.
    size_t written() const { return read_file(out_path_).size(); }

    test::TempDir dir_{true};
    std::string out_path_;
    void (*saved_shutdown_)() = nullptr;
};

}  // namespace zor::media::testing
