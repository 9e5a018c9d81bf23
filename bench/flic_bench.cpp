// Flic decoding: every frame of the largest corpus file decoded and laid out as texture
// texels, against ffmpeg decoding the same file to raw RGB frames in a loop (its
// start-up taken out by timing two loop counts). Prints "workload | ours | reference |
// ratio" with milliseconds per frame. The GL upload is not included.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/flic_decoder.h"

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
    int frames = 0;
    auto t0 = Clock::now();
    for (int l = 0; l < loops; ++l) {
        media::flic_decoder_rewind(d);
        for (int f = 0; f < h.frame_count; ++f) {
            if (media::flic_decode_frame(d, s.get(), file, error) == media::FlicStep::kDecoded)
                media::flic_fill_texels(d, layout, texels.data());
            ++frames;
        }
    }
    double ours = std::chrono::duration<double>(Clock::now() - t0).count() * 1000 / frames;

    auto ff = [&](int n) {
        return seconds_of("ffmpeg -v error -nostdin -stream_loop " + std::to_string(n - 1) +
                          " -i '" + file + "' -f rawvideo -pix_fmt rgb24 -y /dev/null");
    };
    double a = ff(2), b = ff(2 + loops);
    double ref = (b - a) * 1000 / (loops * h.frame_count);
    printf("flic decode + texels, %dx%d, ms/frame | %.3f | %.3f | %.2f\n", h.width, h.height,
           ours, ref, ours / ref);
    return 0;
}
