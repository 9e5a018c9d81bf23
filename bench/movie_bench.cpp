// Movies: the movie step of CLEAR playing a 640 x 480 packed film of PNG frames at 30 a
// second (each step decodes one frame and uploads it into the frame texture), against
// movie_ref.c decoding the same frames with libpng and uploading them with the same GL
// calls. Runs on a private X server with a real GL context; every timed step ends with
// glFinish so the upload is counted. Also prints the worst single step.
#include <GL/gl.h>
#include <SDL/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "media/film_fixtures.h"
#include "media/movie_slots.h"
#include "private_x.h"

extern "C" int movie_ref_frame(const unsigned char* data, size_t size, unsigned texture,
                               unsigned char* pixels, int tw, int th);

using namespace zor;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 640, kH = 480, kFrames = 30, kRounds = 4;

// A frame with gradients and a moving square: compresses as a real picture would.
fixtures::Bytes frame_png(int i) {
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            bool square = x / 40 == i % 16 && y / 40 == (i / 2) % 12;
            p[0] = static_cast<uint8_t>(x * 255 / kW);
            p[1] = static_cast<uint8_t>(y * 255 / kH);
            p[2] = square ? 255 : static_cast<uint8_t>((x ^ y) & 0x3F);
            p[3] = 255;
        }
    fixtures::PngSpec s;
    s.width = kW;
    s.height = kH;
    s.colour_type = PNG_COLOR_TYPE_RGB;
    for (size_t k = 0; k < px.size(); k += 4) s.rows.insert(s.rows.end(), &px[k], &px[k] + 3);
    return fixtures::encode_png(s);
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main() {
    bench::PrivateX x;
    if (!x.start() || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0 ||
        !SDL_SetVideoMode(kW, kH, 0, SDL_OPENGL)) {
        printf("%-52s | FAILED | | |\n", "movie step, 640x480 PNG film");
        return 1;
    }
    fixtures::PackedFilm film;
    film.width = kW;
    film.height = kH;
    film.rate = 30;
    for (int i = 0; i < kFrames; ++i) film.frames.push_back({1, frame_png(i)});
    const fixtures::Bytes bytes = fixtures::packed_film(film);
    char dir[] = "/tmp/bench-movie-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string path = std::string(dir) + "/bench.film";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);

    // Ours: the film in slot 0, played for ever, each step made due as a CLEAR would find
    // it after a period.
    if (!media::load_movie(0, path, false)) return 1;
    media::PlayerState& s = *media::movies().slots[0].state;
    media::movies().slots[0].ops->play(s, 0);
    glFinish();
    std::vector<double> ours;
    for (int i = 0; i < kFrames * kRounds; ++i) {
        s.last_step_time = 0;
        auto t0 = Clock::now();
        media::advance_movies();
        glFinish();
        ours.push_back(ms(Clock::now() - t0));
    }

    // Reference: the same frames, read from the same file bytes, into a texture of its own.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const int tw = 1024, th = 512;
    std::vector<unsigned char> pixels(static_cast<size_t>(tw) * th * 4, 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<double> ref;
    for (int i = 0; i < kFrames * kRounds; ++i) {
        size_t at = fixtures::record_offset(bytes, static_cast<size_t>(i % kFrames));
        uint32_t n = 0;
        for (int k = 3; k >= 0; --k) n = (n << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(k)]);
        auto t0 = Clock::now();
        movie_ref_frame(reinterpret_cast<const unsigned char*>(bytes.data()) + at + 16, n, texture,
                        pixels.data(), tw, th);
        glFinish();
        ref.push_back(ms(Clock::now() - t0));
    }
    media::release_movie(0);
    remove(path.c_str());
    rmdir(dir);

    auto mean = [](const std::vector<double>& v) {
        double t = 0;
        for (double d : v) t += d;
        return t / static_cast<double>(v.size());
    };
    double o = mean(ours), r = mean(ref);
    printf("%-52s | %9.2f ms | %9.2f ms | %5.2f | <= 1.1x\n", "movie step, 640x480 PNG frame (mean)", o, r,
           o / r);
    printf("%-52s | %9.2f ms | %9.2f ms | %5.2f | worst frame\n", "movie step, 640x480 PNG frame (worst)",
           *std::max_element(ours.begin(), ours.end()), *std::max_element(ref.begin(), ref.end()),
           *std::max_element(ours.begin(), ours.end()) / *std::max_element(ref.begin(), ref.end()));
    return 0;
}
