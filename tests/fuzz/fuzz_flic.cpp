// libFuzzer target: arbitrary bytes played as a flic from memory. The header is read,
// every frame of a play run is decoded and laid out as texels, then the run starts
// again at the first record, as a looping movie does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/flic_decoder.h"

using namespace zor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto s = std::make_unique<archive::Stream>();
    s->name = "fuzz.flc";
    s->size = static_cast<int64_t>(size);
    s->buffer = std::make_shared<const archive::Bytes>(data, data + size);

    media::FlicHeader header;
    std::string error;
    if (!media::flic_read_header(s.get(), s->name, header, error)) return 0;
    media::FlicDecoder d;
    // Frames up to a 1024 x 1024 texture: larger ones only cost time here.
    if (!media::flic_decoder_open(d, header.width, header.height, size_t{4} << 20)) return 0;
    media::FlicTextureLayout layout = media::flic_texture_layout(header.width, header.height);
    std::vector<unsigned char> texels(layout.bytes(), 0);
    for (int run = 0; run < 2; ++run) {
        for (int frame = 0; frame < header.frame_count; ++frame) {
            if (media::flic_decode_frame(d, s.get(), s->name, error) == media::FlicStep::kDecoded)
                media::flic_fill_texels(d, layout, texels.data());
        }
        media::flic_decoder_rewind(d);
    }
    return 0;
}
