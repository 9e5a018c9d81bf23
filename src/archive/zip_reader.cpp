// ZIP archives: the central directory found through the end record in the last 22
// bytes, and deflated entries inflated into memory when they are opened (as far as the
// reader will use them: the rest is inflated only to be checked).
// Every size and offset read from the file is checked against the file before use.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/archive.h"

namespace zor::archive {

namespace {

constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kNameMax = 1024;  // names of this length or more are refused
constexpr size_t kChunk = 16384;   // inflate input and output steps
// Deflate cannot expand data more than about 1032 times; a declared size beyond that
// for the bytes left in the file is a lie, and is refused before allocating it.
constexpr int64_t kMaxRatio = 1040;

uint32_t u16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
uint32_t u32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool read_exact(FILE* f, void* dst, size_t n) {
    return fread(dst, 1, n, f) == n;
}

bool detect(const std::string& lower_name) {
    for (const char* ext : {".zip", ".pk3", ".pk4"}) {
        if (lower_name.find(ext) != std::string::npos) return true;
    }
    return false;
}

bool read_directory(Archive& archive) {
    FILE* f = archive.file->raw();
    const int64_t length = archive.file->length();
    if (length < static_cast<int64_t>(kEndRecordSize)) return false;
    unsigned char end[kEndRecordSize];
    if (fseeko(f, length - kEndRecordSize, SEEK_SET) != 0 || !read_exact(f, end, sizeof end))
        return false;
    if (u32(end) != kEndSignature) return false;
    const uint32_t count = u16(end + 8);
    int64_t at = u32(end + 16);
    if (at > length || fseeko(f, at, SEEK_SET) != 0) return false;

    archive.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<unsigned char> header(kCentralHeaderSize);
        if (!read_exact(f, header.data(), header.size())) return false;
        if (u32(header.data()) != kCentralSignature) return false;
        const size_t name_length = u16(&header[28]);
        const int64_t skip = int64_t{u16(&header[30])} + u16(&header[32]);
        if (name_length >= kNameMax) return false;
        char name[kNameMax] = {};
        if (!read_exact(f, name, name_length)) return false;
        at += kCentralHeaderSize + name_length + skip;
        if (at > length || fseeko(f, at, SEEK_SET) != 0) return false;

        Entry entry;
        entry.name = name;  // up to the first zero byte, as a C string
        entry.size = u32(&header[24]);
        entry.offset = u32(&header[42]);
        // A local header that does not fit in the file can never be opened.
        if (entry.offset > length - static_cast<int64_t>(kLocalHeaderSize)) return false;
        entry.extra = std::move(header);
        archive.entries.push_back(std::move(entry));
    }
    return true;
}

// Inflates raw deflate data read from file at `at`, whose inflated size is declared to
// be `declared`, keeping the first out.size() bytes in out and passing the rest through
// a scratch block. Fails on damaged data, on data that ends early, and on data that
// would grow past the declared size.
bool inflate_into(SharedFile& file, int64_t at, uint64_t declared, Bytes& out) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end_guard{&z};

    unsigned char input[kChunk];
    unsigned char scratch[kChunk];
    uint64_t produced = 0;
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        size_t got = file.read_at(at, input, sizeof input);
        if (got == 0) return false;  // the data stops before the end of the stream
        at += got;
        z.next_in = input;
        z.avail_in = static_cast<uInt>(got);
        do {
            const uint64_t room = declared - produced;
            // With the declared size reached, a one-byte probe tells whether more would
            // come; bytes past what out keeps land in the scratch block.
            if (produced < out.size()) {
                z.next_out = out.data() + produced;
                z.avail_out = static_cast<uInt>(std::min<uint64_t>(out.size() - produced, kChunk));
            } else {
                z.next_out = scratch;
                z.avail_out = static_cast<uInt>(room ? std::min<uint64_t>(room, kChunk) : 1);
            }
            const uInt offered = z.avail_out;
            ret = inflate(&z, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR ||
                ret == Z_STREAM_ERROR)
                return false;
            const size_t made = offered - z.avail_out;
            if (!room && made) return false;  // inflates past its declared size
            produced += made;
        } while (z.avail_out == 0 && ret != Z_STREAM_END);
    }
    return produced == declared;
}

bool open_entry(const Archive& archive, const Entry& entry, Stream& s, size_t keep) {
    if (entry.extra.size() != kCentralHeaderSize) return false;
    const unsigned method = u16(&entry.extra[10]);
    unsigned char local[kLocalHeaderSize];
    SharedFile& file = *archive.file;
    if (file.read_at(entry.offset, local, sizeof local) != sizeof local) return false;
    if (u32(local) != kLocalSignature) return false;
    const int64_t data = entry.offset + kLocalHeaderSize + u16(local + 26) + u16(local + 28);

    std::shared_ptr<Bytes> buffer;
    if (method == 0 && entry.size == 0) {
        buffer = std::make_shared<Bytes>();  // an empty file: nothing to inflate
    } else {
        // Only deflated entries can be read: stored data is not inflated by chance.
        if (method != 8) return false;
        const int64_t left = file.length() - data;
        if (left <= 0 || entry.size > left * kMaxRatio) return false;
        const uint64_t declared = static_cast<uint64_t>(entry.size);
        try {
            buffer =
                std::make_shared<Bytes>(static_cast<size_t>(std::min<uint64_t>(declared, keep)));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!inflate_into(file, data, declared, *buffer)) return false;
    }
    s.buffer = std::move(buffer);
    s.file.reset();
    s.offset = 0;
    s.size = static_cast<int64_t>(s.buffer->size());
    return true;
}

}  // namespace

const Loader kZipLoader = {"ZIP loader, v0.2", detect, read_directory, open_entry};

}  // namespace zor::archive
