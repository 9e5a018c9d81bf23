// The flic decoder: header, frame records and the chunk decoders (palettes, BLACK,
// BYTE_RUN, FLI_COPY, DELTA_FLI, DELTA_FLC). Every decoder checks its reads against
// the chunk's data and cuts its writes at the frame image's edges.
#include "media/flic_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace zor::media {

namespace {

unsigned read16(const unsigned char* p) {
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}
uint32_t read32(const unsigned char* p) {
    return static_cast<uint32_t>(read16(p)) | (static_cast<uint32_t>(read16(p + 2)) << 16);
}

std::string format(const char* pattern, const std::string& name) {
    char text[1024];
    snprintf(text, sizeof text, pattern, name.c_str());
    return text;
}
std::string format(const char* pattern, int value, const std::string& name) {
    char text[1024];
    snprintf(text, sizeof text, pattern, value, name.c_str());
    return text;
}

// A cursor over a chunk's data: every read first asks whether the bytes are there.
struct Bytes {
    const unsigned char* p;
    const unsigned char* end;

    bool has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
    bool empty() const { return p >= end; }
    unsigned byte() { return *p++; }
    int signed_byte() { return static_cast<signed char>(*p++); }
    unsigned word() {
        unsigned w = read16(p);
        p += 2;
        return w;
    }
};

// Writes the colours of the given indices at pixel x of row, cut at the right edge.
// Returns the number of pixels written.
int put_literal(const FlicDecoder& d, unsigned char* row, int x, const unsigned char* idx,
                int n) {
    int room = d.width - x;
    if (room <= 0) return 0;
    if (n > room) n = room;
    unsigned char* out = row + static_cast<size_t>(x) * 3;
    const unsigned char* pal = d.palette.data();
    for (int i = 0; i < n; ++i, out += 3) {
        const unsigned char* c = pal + idx[i] * 3;
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    }
    return n;
}

// Writes one index n times from pixel x of row, cut at the right edge.
int put_run(const FlicDecoder& d, unsigned char* row, int x, unsigned index, int n) {
    int room = d.width - x;
    if (room <= 0) return 0;
    if (n > room) n = room;
    const unsigned char* c = d.palette.data() + index * 3;
    unsigned char* out = row + static_cast<size_t>(x) * 3;
    for (int i = 0; i < n; ++i, out += 3) {
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    }
    return n;
}

unsigned char* row_at(FlicDecoder& d, int64_t y) {
    return d.image.data() + static_cast<size_t>(y) * d.width * 3;
}

// COLOR_256 and COLOR_64: packets of (skip, count, count colours). Entries past 255
// are not written; the rest of that packet's colours are skipped in the data.
FlicChunkResult decode_palette(FlicDecoder& d, Bytes in, int shift) {
    if (!in.has(2)) return FlicChunkResult::kShort;
    unsigned packets = in.word();
    unsigned index = 0;
    for (unsigned k = 0; k < packets; ++k) {
        if (!in.has(2)) return FlicChunkResult::kShort;
        index += in.byte();
        unsigned count = in.byte();
        if (count == 0) count = 256;
        if (!in.has(static_cast<size_t>(count) * 3)) return FlicChunkResult::kShort;
        for (unsigned i = 0; i < count; ++i, ++index) {
            if (index > 255) continue;
            for (int c = 0; c < 3; ++c)
                d.palette[index * 3 + c] = static_cast<unsigned char>(in.p[i * 3 + c] << shift);
        }
        in.p += static_cast<size_t>(count) * 3;
    }
    return FlicChunkResult::kOk;
}

// One BYTE_RUN packet at x of row: a run (t > 0) or -t literal indices (t <= 0). The
// bytes of a literal cut at the right edge are passed over. Returns the new x, or -1
// when the data ends inside the packet.
int byte_run_packet(FlicDecoder& d, Bytes& in, unsigned char* row, int x) {
    int t = in.signed_byte();
    if (t > 0) {
        if (!in.has(1)) return -1;
        return x + put_run(d, row, x, in.byte(), t);
    }
    size_t n = static_cast<size_t>(-t);
    if (!in.has(n)) return -1;
    x += put_literal(d, row, x, in.p, static_cast<int>(n));
    in.p += n;
    return x;
}

FlicChunkResult decode_byte_run(FlicDecoder& d, Bytes in) {
    if (in.empty() || d.width == 0 || d.height == 0) return FlicChunkResult::kOk;
    if (*in.p != 0) {
        // Each row: a packet count, then that many packets.
        for (int y = 0; y < d.height; ++y) {
            if (!in.has(1)) return FlicChunkResult::kShort;
            unsigned packets = in.byte();
            unsigned char* row = row_at(d, y);
            int x = 0;
            for (unsigned k = 0; k < packets; ++k) {
                if (!in.has(1)) return FlicChunkResult::kShort;
                x = byte_run_packet(d, in, row, x);
                if (x < 0) return FlicChunkResult::kShort;
            }
        }
        return FlicChunkResult::kOk;
    }
    // Packets one after another until the data is used up, a full row moving on to the
    // next; the rows' count bytes read as empty literals.
    int y = 0, x = 0;
    while (!in.empty() && y < d.height) {
        x = byte_run_packet(d, in, row_at(d, y), x);
        if (x < 0) return FlicChunkResult::kShort;
        if (x >= d.width) {
            x = 0;
            ++y;
        }
    }
    return FlicChunkResult::kOk;
}

FlicChunkResult decode_delta_fli(FlicDecoder& d, Bytes in) {
    if (!in.has(4)) return FlicChunkResult::kShort;
    int64_t y = in.word();
    unsigned rows = in.word();
    for (unsigned r = 0; r < rows; ++r, ++y) {
        if (y >= d.height) break;  // nothing below the image is written
        if (!in.has(1)) return FlicChunkResult::kShort;
        unsigned packets = in.byte();
        unsigned char* row = row_at(d, y);
        int x = 0;
        for (unsigned k = 0; k < packets; ++k) {
            if (!in.has(2)) return FlicChunkResult::kShort;
            x += static_cast<int>(in.byte());
            int t = in.signed_byte();
            if (t > 0) {
                if (!in.has(static_cast<size_t>(t))) return FlicChunkResult::kShort;
                x += put_literal(d, row, x, in.p, t);
                in.p += t;
            } else if (t < 0) {
                if (!in.has(1)) return FlicChunkResult::kShort;
                x += put_run(d, row, x, in.byte(), -t);
            }
        }
    }
    return FlicChunkResult::kOk;
}

// Writes the pair (a, b) n times from x of row, cut at the right edge (an odd width
// keeps the pair's first index at the last pixel).
int put_pairs(const FlicDecoder& d, unsigned char* row, int x, unsigned a, unsigned b, int n) {
    int room = d.width - x;
    if (room <= 0) return 0;
    int pixels = std::min(2 * n, room);
    const unsigned char* ca = d.palette.data() + a * 3;
    const unsigned char* cb = d.palette.data() + b * 3;
    unsigned char* out = row + static_cast<size_t>(x) * 3;
    for (int i = 0; i < pixels; ++i, out += 3) {
        const unsigned char* c = (i & 1) ? cb : ca;
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    }
    return pixels;
}

FlicChunkResult decode_delta_flc(FlicDecoder& d, Bytes in) {
    if (!in.has(2)) return FlicChunkResult::kShort;
    unsigned rows = in.word();
    int64_t y = 0;
    for (unsigned decoded = 0; decoded < rows;) {
        if (y >= d.height) break;  // rows below the image are not decoded
        if (!in.has(2)) return FlicChunkResult::kShort;
        unsigned word = in.word();
        if (word & 0x8000) {
            y -= static_cast<int16_t>(word);  // a row skip: the word is minus the rows
            continue;
        }
        unsigned char* row = row_at(d, y);
        int x = 0;
        for (unsigned k = 0; k < word; ++k) {
            if (!in.has(2)) return FlicChunkResult::kShort;
            x += static_cast<int>(in.byte());
            int t = in.signed_byte();
            if (t > 0) {
                size_t n = static_cast<size_t>(t) * 2;
                if (!in.has(n)) return FlicChunkResult::kShort;
                x += put_literal(d, row, x, in.p, static_cast<int>(n));
                in.p += n;  // the indices past the right edge too
            } else if (t < 0) {
                if (!in.has(2)) return FlicChunkResult::kShort;
                unsigned a = in.byte();
                unsigned b = in.byte();
                x += put_pairs(d, row, x, a, b, -t);
            }
        }
        ++decoded;
        ++y;
    }
    return FlicChunkResult::kOk;
}

FlicChunkResult decode_copy(FlicDecoder& d, Bytes in) {
    size_t n = static_cast<size_t>(d.width) * d.height;
    if (!in.has(n)) return FlicChunkResult::kShort;
    for (int y = 0; y < d.height; ++y)
        put_literal(d, row_at(d, y), 0, in.p + static_cast<size_t>(y) * d.width, d.width);
    return FlicChunkResult::kOk;
}

}  // namespace

bool flic_read_header(archive::Stream* s, const std::string& name, FlicHeader& header,
                      std::string& error) {
    unsigned char h[kFlicHeaderSize];
    if (archive::stream_read(h, 1, sizeof h, s) != sizeof h) {
        error = format("Read error from file %s", name);
        return false;
    }
    header.type = static_cast<int>(read16(h + 4));
    if (header.type != kFlicTypeFli && header.type != kFlicTypeFlc) {
        error = format("Not an FLI/FLC file %s", name);
        return false;
    }
    header.depth = static_cast<int>(read16(h + 12));
    if (header.depth == 0) header.depth = 8;
    if (header.depth != 8) {
        error = format("Unsupported bit depth %d in file %s", header.depth, name);
        return false;
    }
    header.frame_count = static_cast<int>(read16(h + 6));
    header.width = static_cast<int>(read16(h + 8));
    header.height = static_cast<int>(read16(h + 10));
    uint32_t speed = read32(h + 16);
    int64_t delay;
    if (header.type == kFlicTypeFli)
        delay = 14 * static_cast<int64_t>(speed == 0 ? 5 : speed);
    else
        delay = speed == 0 ? 70 : speed;
    header.delay_ms = static_cast<int>(std::min<int64_t>(delay, INT32_MAX));
    // A delay above a second still plays: at least one frame a second, so the period
    // (1000 / rate) is never a division by zero.
    header.rate = std::max(1, static_cast<int>(1000 / delay));
    return true;
}

bool flic_decoder_open(FlicDecoder& d, int width, int height, size_t texture_byte_limit) {
    FlicTextureLayout layout = flic_texture_layout(width, height);
    if (static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height) * 4 >
        texture_byte_limit)
        return false;
    size_t pixels = static_cast<size_t>(width) * height;
    try {
        d.chunk.assign(pixels, 0);
        d.image.assign(pixels * 3, 0);
    } catch (const std::bad_alloc&) {
        d.chunk = {};
        d.image = {};
        return false;
    }
    d.width = width;
    d.height = height;
    for (int i = 0; i < 256; ++i)
        d.palette[i * 3] = d.palette[i * 3 + 1] = d.palette[i * 3 + 2] =
            static_cast<unsigned char>(i);
    d.chunk_size = 0;
    d.next_frame = kFlicHeaderSize;
    return true;
}

void flic_decoder_rewind(FlicDecoder& d) {
    d.next_frame = kFlicHeaderSize;
}

FlicChunkResult flic_decode_chunk(FlicDecoder& d, int type, const unsigned char* data,
                                  size_t size) {
    Bytes in{data, data + size};
    switch (type) {
        case kChunkCelData:
        case kChunkPostageStamp:
            return FlicChunkResult::kOk;
        case kChunkColor256:
            return decode_palette(d, in, 0);
        case kChunkColor64:
            return decode_palette(d, in, 2);
        case kChunkDeltaFlc:
            return decode_delta_flc(d, in);
        case kChunkDeltaFli:
            return decode_delta_fli(d, in);
        case kChunkBlack:
            std::fill(d.image.begin(), d.image.end(), 0);
            return FlicChunkResult::kOk;
        case kChunkByteRun:
            return decode_byte_run(d, in);
        case kChunkCopy:
            return decode_copy(d, in);
        default:
            return FlicChunkResult::kUnsupported;
    }
}

FlicStep flic_decode_frame(FlicDecoder& d, archive::Stream* s, const std::string& name,
                           std::string& error) {
    auto read_error = [&] {
        error = format("Read error from file %s", name);
        return FlicStep::kFailed;
    };
    int64_t start = d.next_frame;
    unsigned char h[kFlicFrameHeaderSize];
    if (archive::stream_seek(s, start, 0) != 0 ||
        archive::stream_read(h, 1, sizeof h, s) != sizeof h)
        return read_error();
    int64_t record_size = read32(h);
    d.next_frame = start + record_size;
    int type = static_cast<int>(read16(h + 4));
    if (type == kFlicPrefix || type == kFlicOldPrefix) return FlicStep::kSkipped;
    if (type != kFlicFrame) {
        error = format("Unsuported frame (magic=%#x) in file %s", type, name);
        return FlicStep::kFailed;
    }
    // Chunks are read only inside the record (which may end past the file: the reads
    // themselves stop there).
    int64_t end = start + record_size;
    int64_t at = start + kFlicFrameHeaderSize;
    unsigned chunks = read16(h + 6);
    for (unsigned k = 0; k < chunks; ++k) {
        unsigned char ch[kFlicChunkHeaderSize];
        if (end - at < kFlicChunkHeaderSize ||
            archive::stream_read(ch, 1, sizeof ch, s) != sizeof ch)
            return read_error();
        at += kFlicChunkHeaderSize;
        int64_t chunk_size = read32(ch);
        int chunk_type = static_cast<int>(read16(ch + 4));
        int64_t data_size;
        if (chunk_type == kChunkBlack)
            data_size = 0;
        else if (chunk_type == kChunkCopy)
            data_size = static_cast<int64_t>(d.width) * d.height;
        else if (chunk_size < kFlicChunkHeaderSize)
            return read_error();
        else
            data_size = chunk_size - kFlicChunkHeaderSize;
        if (data_size > end - at || data_size > archive::stream_size(s) - at)
            return read_error();
        if (static_cast<size_t>(data_size) > d.chunk.size()) {
            try {
                d.chunk.assign(static_cast<size_t>(data_size), 0);
            } catch (const std::bad_alloc&) {
                error.clear();
                return FlicStep::kFailed;
            }
        }
        d.chunk_size = static_cast<size_t>(data_size);
        if (archive::stream_read(d.chunk.data(), 1, d.chunk_size, s) != d.chunk_size)
            return read_error();
        at += data_size;
        switch (flic_decode_chunk(d, chunk_type, d.chunk.data(), d.chunk_size)) {
            case FlicChunkResult::kOk:
                break;
            case FlicChunkResult::kShort:
                return read_error();
            case FlicChunkResult::kUnsupported:
                error = format("Unsuported chunk (magic=%d) in file %s", chunk_type, name);
                return FlicStep::kFailed;
        }
    }
    return FlicStep::kDecoded;
}

FlicTextureLayout flic_texture_layout(int width, int height) {
    FlicTextureLayout t;
    while (t.width < width) t.width *= 2;
    while (t.height < height) t.height *= 2;
    t.rgba = !(t.width == width && t.height == height);
    return t;
}

void flic_fill_texels(const FlicDecoder& d, const FlicTextureLayout& layout,
                      unsigned char* texels) {
    size_t row_bytes = static_cast<size_t>(d.width) * 3;
    for (int r = 0; r < d.height; ++r) {
        const unsigned char* in = d.image.data() + r * row_bytes;
        if (!layout.rgba) {
            memcpy(texels + static_cast<size_t>(layout.height - 1 - r) * row_bytes, in,
                   row_bytes);
            continue;
        }
        unsigned char* out =
            texels + static_cast<size_t>(layout.height - 1 - r) * layout.width * 4;
        for (int x = 0; x < d.width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
}

}  // namespace zor::media
