// The flic decoder: the FLI and FLC file header, the frame records and their chunks,
// decoded one record at a time into an RGB frame image through the current palette,
// and the frame image laid out as texels for the frame texture. The flic player drives
// it one step at a time; it knows nothing of movie slots or GL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/stream.h"

namespace zor::media {

constexpr int kFlicHeaderSize = 128;
constexpr int kFlicFrameHeaderSize = 16;
constexpr int kFlicChunkHeaderSize = 6;

constexpr int kFlicTypeFli = 0xAF11;
constexpr int kFlicTypeFlc = 0xAF12;

// Frame record types: a frame, and the two records that a step passes over.
constexpr int kFlicFrame = 0xF1FA;
constexpr int kFlicPrefix = 0xF100;
constexpr int kFlicOldPrefix = 0x00A1;

// Chunk types.
enum FlicChunk {
    kChunkCelData = 3,
    kChunkColor256 = 4,
    kChunkDeltaFlc = 7,
    kChunkColor64 = 11,
    kChunkDeltaFli = 12,
    kChunkBlack = 13,
    kChunkByteRun = 15,
    kChunkCopy = 16,
    kChunkPostageStamp = 18,
};

// What the player takes from the 128-byte file header.
struct FlicHeader {
    int type = 0;
    int frame_count = 0;
    int width = 0;
    int height = 0;
    int depth = 0;     // 0 is read as 8
    int delay_ms = 0;  // FLI: 14 x speed (speed 0 as 5); FLC: the speed (0 as 70)
    int rate = 0;      // frames per second, never below 1 (a delay above 1000 ms gives 1)
};

// Reads and checks the header at the stream's position. On failure error holds the
// message with name: "Read error from file %s", "Not an FLI/FLC file %s" or
// "Unsupported bit depth %d in file %s".
bool flic_read_header(archive::Stream* s, const std::string& name, FlicHeader& header,
                      std::string& error);

// The decoder's state: the palette, the chunk buffer, the frame image and where the
// next frame record starts.
struct FlicDecoder {
    int width = 0;
    int height = 0;
    std::array<unsigned char, 768> palette{};  // red, green, blue per entry
    std::vector<unsigned char> chunk;          // the chunk buffer; its size is the capacity
    size_t chunk_size = 0;                     // bytes of data of the chunk being decoded
    int64_t next_frame = kFlicHeaderSize;      // file offset of the next frame record
    std::vector<unsigned char> image;          // width x height x 3, top row first
};

// Sets the decoder up for a frame of width x height: grey-ramp palette, black frame
// image, chunk buffer of width x height bytes, next frame at offset 128. False when the
// frame's texture (flic_texture_layout, at 4 bytes a texel) would take more than
// texture_byte_limit bytes, or an allocation fails.
bool flic_decoder_open(FlicDecoder& d, int width, int height, size_t texture_byte_limit);

// Back to the first frame record (offset 128). The palette and frame image are kept.
void flic_decoder_rewind(FlicDecoder& d);

enum class FlicStep {
    kFailed,   // error holds the reason
    kDecoded,  // a frame record was decoded into the frame image
    kSkipped,  // a prefix record: nothing decoded, the step still counts as a frame
};

// Reads the frame record at the next frame position and decodes its chunks into the
// frame image. The next frame position moves past the record even when it fails. Every
// read stays inside the record and the file: a chunk or chunk data that lies past
// either, or packets that need more bytes than their chunk holds, is a read error.
FlicStep flic_decode_frame(FlicDecoder& d, archive::Stream* s, const std::string& name,
                           std::string& error);

enum class FlicChunkResult { kOk, kShort, kUnsupported };

// Decodes one chunk's data (size bytes) into the frame image or the palette. kShort
// when its packets need more bytes than size; kUnsupported for a type not in the list.
FlicChunkResult flic_decode_chunk(FlicDecoder& d, int type, const unsigned char* data,
                                  size_t size);

// The texture a frame of width x height goes into: the smallest powers of two not
// below its sides, RGB (3 bytes a texel) when the frame fills it exactly, else RGBA.
struct FlicTextureLayout {
    int width = 1;
    int height = 1;
    bool rgba = true;
    size_t bytes() const { return static_cast<size_t>(width) * height * (rgba ? 4 : 3); }
};
FlicTextureLayout flic_texture_layout(int width, int height);

// Writes the frame image into texels of that layout (bottom row first): RGB rows as
// they are, or RGBA with alpha 255; texels outside the frame are left as they are
// (zero from the first fill).
void flic_fill_texels(const FlicDecoder& d, const FlicTextureLayout& layout,
                      unsigned char* texels);

}  // namespace zor::media
