// The stream: the read-only file that every resource loader reads through, whether
// its bytes are an archive entry held in memory, a region of an archive file, or a
// plain file on disk. Also makes SDL_RWops over a stream for the media libraries.
#pragma once

#include <SDL/SDL_rwops.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/shared_file.h"

namespace zor::archive {

struct Loader;

using Bytes = std::vector<unsigned char>;

struct Stream {
    std::string name;                     // the name the stream was opened with
    std::shared_ptr<SharedFile> file;     // the file read from, or null for memory
    int64_t size = 0;                     // content size in bytes
    int64_t position = 0;                 // 0 ... size, relative to the content's start
    int64_t offset = 0;                   // where the content starts in the file
    std::shared_ptr<const Bytes> buffer;  // the content in memory, or null
    const Loader* loader = nullptr;       // the archive loader of an entry, null for a plain file
};

// Releasing a stream releases its buffer and, once no RWops shares it, its file.
using StreamPtr = std::unique_ptr<Stream>;

struct RWopsCloser {
    void operator()(SDL_RWops* rw) const {
        if (rw) SDL_RWclose(rw);
    }
};
// An RWops owned by the caller; release() it when a library takes it over.
using RWopsPtr = std::unique_ptr<SDL_RWops, RWopsCloser>;

// Opens name: in archive mode the matching entry of the open archive first (relative to
// the current archive directory, or from the root when the name begins with "~/"; "\"
// counts as "/"), then the file on disk relative to the working directory, resolved as
// a script's file name is (platform/disk_names.h). Null when neither is found or the
// matching entry cannot be opened (a damaged or stored ZIP entry).
StreamPtr stream_open(const std::string& name);

// As stream_open, for a reader that uses no more than the first keep bytes of the
// content: an archive entry is then loaded into memory only as far as those bytes (a
// ZIP entry is still inflated to its end, so that damage is found, but the rest is
// dropped as it comes), and the stream may end after keep bytes.
StreamPtr stream_open(const std::string& name, size_t keep);

// Opens a file on disk as a stream of its own (no archive lookup), the name resolved as
// a script's file name is.
StreamPtr stream_open_file(const std::string& path);

// Copies up to size*count bytes from the position, never past the end, and advances
// the position by the bytes copied. Returns the whole elements copied.
size_t stream_read(void* dst, size_t size, size_t count, Stream* s);

// The next byte as a signed char (bytes 128..255 come back negative), or -1 at the end.
int stream_read_byte(Stream* s);

// Reads up to a line feed (stored, CR LF becoming LF) or until n-1 bytes are stored,
// and terminates the text. Returns dst, or null when the stream ended before a line
// feed (the bytes read stay in dst, terminated), when n <= 0 or an argument is missing.
char* stream_read_line(char* dst, int n, Stream* s);

// whence 0: offset, 1: position + offset, 2: size + offset. Returns 0 when the new
// position lies in 0 ... size, else -1; the position changes all the same, and reads
// from a position outside the content copy nothing.
int stream_seek(Stream* s, int64_t offset, int whence);
int64_t stream_tell(const Stream* s);  // -1 for no stream
int64_t stream_size(const Stream* s);  // 0 for no stream

// An RWops over the whole content, or over [start, start + length) of it (clipped to
// the content). It shares the stream's buffer or file, so it stays valid after the
// stream is released and until it is closed. Null for no stream.
RWopsPtr stream_rwops(const Stream* s);
RWopsPtr stream_rwops(const Stream* s, int64_t start, int64_t length);

}  // namespace zor::archive
