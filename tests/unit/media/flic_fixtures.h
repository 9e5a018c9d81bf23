// Small FLI and FLC files made in the tests: a header, frame records and chunks, with
// sizes and counts that can be set to disagree with the data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/stream.h"

namespace zor::media::testing {

using Data = std::vector<unsigned char>;

inline void put16(Data& d, unsigned v) {
    d.push_back(static_cast<unsigned char>(v));
    d.push_back(static_cast<unsigned char>(v >> 8));
}
inline void put32(Data& d, uint32_t v) {
    put16(d, v & 0xFFFF);
    put16(d, v >> 16);
}

// A chunk: 6-byte header and data; size -1 is the true size.
inline Data chunk(int type, const Data& data, int64_t size = -1) {
    Data c;
    put32(c, static_cast<uint32_t>(size < 0 ? data.size() + 6 : size));
    put16(c, static_cast<unsigned>(type));
    c.insert(c.end(), data.begin(), data.end());
    return c;
}

// A palette chunk (type 4 or 11) of one packet setting entries first ... first + n - 1.
inline Data palette_chunk(int type, int first, const std::vector<int>& rgb) {
    Data d;
    put16(d, 1);
    d.push_back(static_cast<unsigned char>(first));
    d.push_back(static_cast<unsigned char>(rgb.size() / 3));
    for (int c : rgb) d.push_back(static_cast<unsigned char>(c));
    return chunk(type, d);
}

struct FlicFile {
    Data bytes;

    FlicFile(int type, int frames, int width, int height, uint32_t speed, int depth = 8) {
        bytes.assign(128, 0);
        Data h;
        put32(h, 0);
        put16(h, static_cast<unsigned>(type));
        put16(h, static_cast<unsigned>(frames));
        put16(h, static_cast<unsigned>(width));
        put16(h, static_cast<unsigned>(height));
        put16(h, static_cast<unsigned>(depth));
        put16(h, 0);
        put32(h, speed);
        std::copy(h.begin(), h.end(), bytes.begin());
    }

    // A frame record of these chunks; size and count -1 are the true ones.
    FlicFile& frame(const std::vector<Data>& chunks, int type = 0xF1FA, int64_t size = -1,
                    int count = -1) {
        Data body;
        for (const Data& c : chunks) body.insert(body.end(), c.begin(), c.end());
        put32(bytes, static_cast<uint32_t>(size < 0 ? body.size() + 16 : size));
        put16(bytes, static_cast<unsigned>(type));
        put16(bytes, static_cast<unsigned>(count < 0 ? chunks.size() : count));
        bytes.insert(bytes.end(), 8, 0);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }

    std::string str() const { return std::string(bytes.begin(), bytes.end()); }
};

// A stream over bytes held in memory, as an archive entry is read.
inline archive::StreamPtr memory_stream(const Data& bytes, const std::string& name = "m.flc") {
    auto s = std::make_unique<archive::Stream>();
    s->name = name;
    s->size = static_cast<int64_t>(bytes.size());
    s->buffer = std::make_shared<const archive::Bytes>(bytes);
    return s;
}

}  // namespace zor::media::testing
