// The archive RWops: an SDL_RWops over a byte range of a stream's content, tagged
// 0xDEADBEEF, that the media libraries read (SDL_mixer from its own thread). It shares
// the stream's buffer or file, so it outlives the stream and even a closed archive.
#include <SDL/SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "archive/stream.h"

namespace zor::archive {

namespace {

constexpr Uint32 kRWopsTag = 0xDEADBEEF;

struct RWopsRecord {
    std::shared_ptr<SharedFile> file;     // a file region, or
    std::shared_ptr<const Bytes> buffer;  // memory
    int64_t start = 0;                    // the region within the file or buffer
    int64_t length = 0;
    int64_t position = 0;  // absolute, starting at start
};

RWopsRecord* record_of(SDL_RWops* rw) {
    return static_cast<RWopsRecord*>(rw->hidden.unknown.data1);
}

int SDLCALL rw_seek(SDL_RWops* rw, int offset, int whence) {
    RWopsRecord* r = record_of(rw);
    switch (whence) {
        case RW_SEEK_SET:
            r->position = r->start + offset;
            break;
        case RW_SEEK_CUR:
            r->position += offset;
            break;
        case RW_SEEK_END:
            r->position = r->start + r->length + offset;
            break;
        default:
            return -1;
    }
    if (r->position < r->start || r->position > r->start + r->length) return -1;
    return static_cast<int>(r->position - r->start);
}

int SDLCALL rw_read(SDL_RWops* rw, void* dst, int size, int count) {
    RWopsRecord* r = record_of(rw);
    const int64_t end = r->start + r->length;
    // Nothing is read from a position that a seek left outside the region.
    if (!dst || size <= 0 || count <= 0 || r->position < r->start || r->position >= end) return 0;
    const int64_t remaining = end - r->position;
    if (int64_t{size} * count > remaining) count = static_cast<int>(remaining / size);
    if (count == 0) return 0;
    const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(count);
    size_t got;
    if (r->buffer) {
        memcpy(dst, r->buffer->data() + r->position, bytes);
        got = bytes;
    } else {
        got = r->file->read_at(r->position, dst, bytes);
    }
    const int elements = static_cast<int>(got / static_cast<size_t>(size));
    r->position += int64_t{elements} * size;
    return elements;
}

int SDLCALL rw_write(SDL_RWops*, const void*, int, int count) {
    return count;
}

int SDLCALL rw_close(SDL_RWops* rw) {
    if (!rw || rw->type != kRWopsTag) return -1;
    delete record_of(rw);
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

RWopsPtr stream_rwops(const Stream* s, int64_t start, int64_t length) {
    if (!s || (!s->buffer && !s->file)) return nullptr;
    // The region is clipped to the content and to what an RWops can address.
    start = std::clamp<int64_t>(start, 0, s->size);
    length = std::clamp<int64_t>(length, 0, s->size - start);
    if (length > INT_MAX) return nullptr;  // SDL 1.2 seeks return an int

    auto record = std::make_unique<RWopsRecord>();
    record->file = s->buffer ? nullptr : s->file;
    record->buffer = s->buffer;
    record->start = (s->buffer ? 0 : s->offset) + start;
    record->length = length;
    record->position = record->start;

    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->seek = rw_seek;
    rw->read = rw_read;
    rw->write = rw_write;
    rw->close = rw_close;
    rw->type = kRWopsTag;
    rw->hidden.unknown.data1 = record.release();
    return RWopsPtr(rw);
}

RWopsPtr stream_rwops(const Stream* s) {
    return s ? stream_rwops(s, 0, s->size) : nullptr;
}

}  // namespace zor::archive
