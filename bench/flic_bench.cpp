// Flic decoding: every frame of the largest corpus file decoded, laid out as texture
// texels and uploaded into its frame texture (glTexSubImage2D, finished before the clock
// stops) in a window on a private X server, as the movie step does; against ffmpeg
// decoding the same file to raw RGB frames in a loop (its start-up taken out by timing
// two loop counts). Prints "workload | ours | reference | ratio" with milliseconds per
// frame, and a second row without the upload.
#include <GL/gl.h>
#include <SDL/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/flic_decoder.h"
#include "private_x.h"

using namespace zor;
using Clock = std::chrono::steady_clock;

static double seconds_of(const std::string& cmd) {
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

int main(int argc, char** argv) {
    std::string file = argc > 1 ? argv[1]
                                : std::string(ZOR_SOURCE_DIR) +
                                      "/../shared/corpus/flic/ffmpeg-samples/jj00c2.fli";
    const int loops = 40;
    auto s = archive::stream_open_file(file);
    if (!s) return fprintf(stderr, "cannot open %s\n", file.c_str()), 1;
    media::FlicHeader h;
    std::string error;
    if (!media::flic_read_header(s.get(), file, h, error)) return 1;
    media::FlicDecoder d;
    if (!media::flic_decoder_open(d, h.width, h.height, size_t{256} << 20)) return 1;
    media::FlicTextureLayout layout = media::flic_texture_layout(h.width, h.height);
    std::vector<unsigned char> texels(layout.bytes(), 0);

    bench::PrivateX x;
    if (!x.start() || SDL_Init(SDL_INIT_VIDEO) != 0 || !SDL_SetVideoMode(320, 240, 0, SDL_OPENGL))
        return fprintf(stderr, "bench_flic: no window: %s\n", SDL_GetError()), 1;
    const GLenum format = layout.rgba ? GL_RGBA : GL_RGB;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, layout.rgba ? 4 : 3, layout.width, layout.height, 0, format,
                 GL_UNSIGNED_BYTE, texels.data());

    // Milliseconds per frame of `loops` plays, each frame uploaded or not.
    auto play = [&](bool upload) {
        int frames = 0;
        glFinish();
        auto t0 = Clock::now();
        for (int l = 0; l < loops; ++l) {
            media::flic_decoder_rewind(d);
            for (int f = 0; f < h.frame_count; ++f) {
                if (media::flic_decode_frame(d, s.get(), file, error) == media::FlicStep::kDecoded) {
                    media::flic_fill_texels(d, layout, texels.data());
                    if (upload) {
                        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, layout.width, layout.height,
                                        format, GL_UNSIGNED_BYTE, texels.data());
                        glFinish();
                    }
                }
                ++frames;
            }
        }
        return std::chrono::duration<double>(Clock::now() - t0).count() * 1000 / frames;
    };
    const double decode_only = play(false);
    const double ours = play(true);
    glDeleteTextures(1, &texture);
    SDL_Quit();

    auto ff = [&](int n) {
        return seconds_of("ffmpeg -v error -nostdin -stream_loop " + std::to_string(n - 1) +
                          " -i '" + file + "' -f rawvideo -pix_fmt rgb24 -y /dev/null");
    };
    double a = ff(2), b = ff(2 + loops);
    double ref = (b - a) * 1000 / (loops * h.frame_count);
    char what[96];
    snprintf(what, sizeof what, "flic frame %dx%d, decode + upload", h.width, h.height);
    printf("%-52s | %9.3f ms | %9.3f ms | %5.2f | <= 1.5x\n", what, ours, ref, ours / ref);
    snprintf(what, sizeof what, "flic frame %dx%d, decode only", h.width, h.height);
    printf("%-52s | %9.3f ms | %9.3f ms | %5.2f |\n", what, decode_only, ref, decode_only / ref);
    return 0;
}
