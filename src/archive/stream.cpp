// Streams: opening a name through the archives or the disk, and reading, seeking and
// measuring the content whether it is in memory or a region of a file.
#include "archive/stream.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"

namespace zor::archive {

namespace {

// Copies up to n bytes from the position without moving it; nothing from a position
// outside the content.
size_t peek(Stream& s, void* dst, size_t n) {
    if (s.position < 0 || s.position >= s.size) return 0;
    n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), s.size - s.position));
    if (n == 0) return 0;
    if (s.buffer) {
        memcpy(dst, s.buffer->data() + s.position, n);
        return n;
    }
    if (s.file) return s.file->read_at(s.offset + s.position, dst, n);
    return 0;
}

}  // namespace

StreamPtr stream_open_file(const std::string& path) {
    auto file = SharedFile::open(path);
    if (!file) return nullptr;
    auto s = std::make_unique<Stream>();
    s->name = path;
    s->size = file->length();
    s->file = std::move(file);
    return s;
}

StreamPtr stream_open(const std::string& name) {
    return stream_open(name, SIZE_MAX);
}

StreamPtr stream_open(const std::string& name, size_t keep) {
    if (!state().archives.empty()) {
        Found found = find_entry(lookup_name(name));
        if (found.entry) {
            auto s = std::make_unique<Stream>();
            s->name = name;
            s->file = found.archive->file;
            s->loader = found.archive->loader;
            s->size = found.entry->size;
            s->offset = found.entry->offset;
            if (!s->loader->open_entry(*found.archive, *found.entry, *s, keep)) return nullptr;
            return s;
        }
    }
    return stream_open_file(name);
}

size_t stream_read(void* dst, size_t size, size_t count, Stream* s) {
    if (!dst || !s || size == 0 || count == 0) return 0;
    size_t want = count > SIZE_MAX / size ? SIZE_MAX : size * count;
    size_t got = peek(*s, dst, want);
    s->position += static_cast<int64_t>(got);
    return got / size;
}

int stream_read_byte(Stream* s) {
    unsigned char b;
    if (!s || peek(*s, &b, 1) != 1) return -1;
    s->position += 1;
    return static_cast<signed char>(b);
}

char* stream_read_line(char* dst, int n, Stream* s) {
    if (!dst || !s || n <= 0) return nullptr;
    // One terminator's room is kept, so the text is always terminated.
    const size_t room = static_cast<size_t>(n) - 1;
    size_t got = peek(*s, dst, room);
    char* lf = static_cast<char*>(memchr(dst, '\n', got));
    if (!lf) {
        dst[got] = '\0';
        s->position += static_cast<int64_t>(got);
        return got == room ? dst : nullptr;  // short: the stream ended before a line feed
    }
    size_t used = static_cast<size_t>(lf - dst) + 1;
    s->position += static_cast<int64_t>(used);
    size_t stored = used;
    if (used >= 2 && dst[used - 2] == '\r') {  // CR LF becomes LF
        dst[used - 2] = '\n';
        stored = used - 1;
    }
    dst[stored] = '\0';
    return dst;
}

int stream_seek(Stream* s, int64_t offset, int whence) {
    if (!s) return -1;
    int64_t base;
    switch (whence) {
        case 0:
            base = 0;
            break;
        case 1:
            base = s->position;
            break;
        case 2:
            base = s->size;
            break;
        default:
            return -1;
    }
    if (__builtin_add_overflow(base, offset, &s->position)) {
        s->position = -1;  // far outside the content either way
        return -1;
    }
    return s->position >= 0 && s->position <= s->size ? 0 : -1;
}

int64_t stream_tell(const Stream* s) {
    return s ? s->position : -1;
}

int64_t stream_size(const Stream* s) {
    return s ? s->size : 0;
}

}  // namespace zor::archive
