// Sound benchmarks, each measured side by side with the same mixer calls made in C:
//   LOAD_SOUND of a 30-second Ogg Vorbis file     vs  Mix_LoadWAV of it
//   8 endless sounds and music, 10 s of output     vs  the same Mix_ calls
// The 30 s Ogg is made here from a generated WAV with oggenc (vorbis-tools). The first
// row is the decoding thread's CPU time. For the second the mixer writes to SDL's disk
// driver without its pause between buffers, so it is the process's CPU time of mixing
// 10 s of audio as fast as the machine can; both sides must write the same samples.
// Prints rows "workload | ours | reference | ratio | target".
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "media/audio.h"
#include "runtime/runtime.h"

namespace {

// CPU seconds of the whole process (the mixer's thread included) or of this thread.
double cpu_seconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A stereo 44100 Hz WAV: a chord with a slow wobble, so the encoder has work to do.
std::string wav(double seconds, double base) {
    const int rate = 44100;
    int n = static_cast<int>(seconds * rate);
    std::string data;
    data.reserve(static_cast<size_t>(n) * 4);
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double v = 0.3 * std::sin(2 * M_PI * base * t) + 0.2 * std::sin(2 * M_PI * base * 1.5 * t) +
                   0.1 * std::sin(2 * M_PI * base * 2.01 * t) * std::sin(2 * M_PI * 0.5 * t);
        auto s = static_cast<int16_t>(std::lround(v * 20000));
        put16(data, static_cast<uint16_t>(s));
        put16(data, static_cast<uint16_t>(s));
    }
    std::string h = "RIFF";
    put32(h, static_cast<uint32_t>(36 + data.size()));
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);
    put16(h, 2);
    put32(h, rate);
    put32(h, rate * 4);
    put16(h, 4);
    put16(h, 16);
    h += "data";
    put32(h, static_cast<uint32_t>(data.size()));
    return h + data;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Runs a script text in this process, as the runtime runs the main loop.
void run_script(const std::string& text) {
    zor::core::state().rd.src = text;
    zor::core::state().rd.pos = 0;
    try {
        zor::core::prepare_run();
        zor::core::main_loop();
    } catch (const zor::core::Quit&) {
    }
    if (zor::core::state().run.error != "NO ERROR\n") {
        fprintf(stderr, "script failed: %s", zor::core::state().run.error.c_str());
        exit(1);
    }
}

// Opens the device through the runtime, its output going to the file out. delay_ms is
// the disk driver's pause after each buffer (0: as fast as it can mix).
void open_disk(const std::string& out, int delay_ms) {
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", std::to_string(delay_ms).c_str(), 1);
    if (!zor::media::open_device()) exit(1);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of the mixer's output from its first sample that is not silence.
std::string from_first_sound(const std::string& out) {
    std::string s = read_file(out);
    size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return s.substr(i & ~size_t{3});  // whole stereo 16-bit frames
}

void row(const char* workload, double ours, double reference, const char* unit, double scale) {
    printf("%-48s | %10.3f %s | %10.3f %s | %5.2f | <= 1.10\n", workload, ours * scale, unit,
           reference * scale, unit, ours / reference);
}

void failed_row(const char* workload, const char* why) {
    fprintf(stderr, "bench_audio: %s: %s\n", workload, why);
    printf("%-48s | FAILED | FAILED | - | <= 1.10\n", workload);
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/zor_audio_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    if (chdir(dir.c_str()) != 0) return 1;

    write_file("long.wav", wav(30, 220));
    if (std::system("oggenc -Q -q 4 long.wav -o long.ogg") != 0) {
        fprintf(stderr, "oggenc failed (apt-get install vorbis-tools)\n");
        return 1;
    }
    for (int i = 0; i < 8; ++i)
        write_file("s" + std::to_string(i) + ".wav", wav(1.0 + 0.1 * i, 300 + 40 * i));

    setenv("SDL_AUDIODRIVER", "disk", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
    zor::runtime::connect();
    zor::core::reset();
    // A script's end neither waits nor closes the device here: the bench does both.
    zor::core::state().run.quit_delay_ms = 0;
    zor::core::hooks().shutdown = nullptr;
    int status = 0;

    // Row 1: decoding the whole Ogg into memory, in this thread's CPU time; the mixer
    // writes at its real-time pace meanwhile. Best of several, alternating.
    const char* load_row = "LOAD_SOUND 30 s Ogg: CPU (vs Mix_LoadWAV)";
    open_disk(dir + "/load.raw", 100);
    double ours = 1e30, reference = 1e30;
    size_t our_bytes = 0, ref_bytes = 0;
    for (int k = 0; k < 9; ++k) {
        double t = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        run_script("<SOUND s><LOAD_SOUND s, \"long.ogg\"><EXIT>");
        ours = std::min(ours, cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - t);
        const zor::media::SoundSlot& slot = zor::media::audio().sounds.at(0);
        our_bytes = slot.chunk ? slot.chunk->alen : 0;
        zor::media::reset();
        t = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        Mix_Chunk* c = Mix_LoadWAV("long.ogg");
        reference = std::min(reference, cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - t);
        ref_bytes = c ? c->alen : 0;
        Mix_FreeChunk(c);
    }
    zor::media::close_device();
    printf("%-48s | %13s | %13s | %s\n", "workload", "ours", "reference", "ratio");
    if (our_bytes != ref_bytes || our_bytes < 30u * 44100 * 4) {
        failed_row(load_row, "the two sides decoded different lengths");
        status = 1;
    } else {
        row(load_row, ours, reference, "ms", 1e3);
    }

    // Row 2: CPU time of the whole process while the mixer writes at least 10 s of
    // audio, scaled to exactly 10 s by the bytes written. Everything is started while the
    // audio is locked, so both sides mix the same samples from their first sound on.
    const char* mix_row = "8 sounds + music, 10 s of audio: CPU (vs C)";
    const size_t ten_seconds = 10u * 44100 * 4;
    // Waits until 10 s of output follow the `before` bytes written when the audio was
    // locked; returns the CPU time since t0 scaled to exactly 10 s of output.
    auto ten_seconds_from = [&](const std::string& out, double t0, size_t before) {
        for (;;) {
            double cpu = cpu_seconds() - t0;
            size_t bytes = static_cast<size_t>(file_size(out));
            if (bytes >= before + ten_seconds)
                return cpu * ten_seconds / static_cast<double>(bytes - before);
            SDL_Delay(1);
        }
    };
    std::string script = "<SOUND s0, s1, s2, s3, s4, s5, s6, s7><MUSIC m>";
    for (int i = 0; i < 8; ++i)
        script += "<LOAD_SOUND s" + std::to_string(i) + ", \"s" + std::to_string(i) + ".wav\">";
    script += "<LOAD_MUSIC m, \"long.ogg\"><PLAY_MUSIC m, 0>";
    for (int i = 0; i < 8; ++i) script += "<PLAY_SOUND s" + std::to_string(i) + ", 0>";
    script += "<EXIT>";
    ours = reference = 1e30;
    bool same = true;
    for (int k = 0; k < 11; ++k) {
        const std::string our_out = dir + "/ours" + std::to_string(k) + ".raw";
        open_disk(our_out, 0);
        double t = cpu_seconds();
        SDL_LockAudio();
        size_t before = static_cast<size_t>(file_size(our_out));
        run_script(script);
        SDL_UnlockAudio();
        ours = std::min(ours, ten_seconds_from(our_out, t, before));
        zor::media::close_device();

        const std::string ref_out = dir + "/ref" + std::to_string(k) + ".raw";
        open_disk(ref_out, 0);
        t = cpu_seconds();
        SDL_LockAudio();
        before = static_cast<size_t>(file_size(ref_out));
        std::vector<Mix_Chunk*> chunks;
        for (int i = 0; i < 8; ++i)
            chunks.push_back(Mix_LoadWAV(("s" + std::to_string(i) + ".wav").c_str()));
        Mix_Music* m = Mix_LoadMUS("long.ogg");
        Mix_PlayMusic(m, -1);
        for (int i = 0; i < 8; ++i)
            Mix_PlayChannelTimed(-1, chunks[static_cast<size_t>(i)], -1, -1);
        SDL_UnlockAudio();
        reference = std::min(reference, ten_seconds_from(ref_out, t, before));
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
        Mix_FreeMusic(m);
        zor::media::close_device();

        std::string a = from_first_sound(our_out), b = from_first_sound(ref_out);
        if (a.size() < ten_seconds - ten_seconds / 20 ||
            b.size() < ten_seconds - ten_seconds / 20 ||
            a.compare(0, ten_seconds - ten_seconds / 20, b, 0, ten_seconds - ten_seconds / 20) != 0)
            same = false;
        remove(our_out.c_str());
        remove(ref_out.c_str());
    }
    if (!same) {
        failed_row(mix_row, "the two sides wrote different samples");
        status = 1;
    } else {
        row(mix_row, ours, reference, "ms", 1e3);
    }

    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::system(("rm -rf '" + dir + "'").c_str());
    return status;
}
