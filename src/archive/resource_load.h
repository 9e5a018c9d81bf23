// Archive resource loading: the one entry point through which the LOAD_ commands read
// their files while archive mode is on (the open archive first, then the disk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/stream.h"

namespace zor::archive {

enum class ResourceKind {
    Image = 1,     // LOAD_IMG
    Sound = 2,     // LOAD_SOUND
    Music = 3,     // LOAD_MUSIC
    Font = 4,      // LOAD_FONT
    Mesh = 5,      // LOAD_MESH
    Movie = 6,     // LOAD_MOVIE, LOAD_MOVIE_IN_MEMORY
    Variable = 7,  // LOAD_VAR
};

struct Resource {
    // Kinds 1 to 4: an RWops over the whole content, for IMG_Load_RW, Mix_LoadWAV_RW,
    // Mix_LoadMUS_RW or TTF_OpenFontRW. It owns the content (memory or file handle) and
    // releases it when closed; release() it to the library that closes it.
    RWopsPtr rwops;
    // Kinds 5 and 6: the opened stream, for the mesh and movie readers.
    StreamPtr stream;
};

// Opens name for a resource of the given kind (1 to 6). Does nothing unless archive
// mode is on. When kinds 1 to 4 find nothing, the recoverable error is raised:
// "\nError: Can't find %s file\n" for images, "\nError: Can't find %s file in
// archive\n" for the others; if error catching lets the command go on, the result is
// empty and the loader carries on with no RWops. Kinds 5 and 6 raise nothing: the mesh
// and movie readers report a missing file in their own words.
Resource load_resource(const std::string& name, ResourceKind kind);

// LOAD_VAR in archive mode: the whole content of name (archive first, then disk) in
// out. A missing file raises the recoverable "\nError: Can't find %s file in archive\n"
// and returns false with out empty (the variable must stay unchanged). Returns false
// without a message when archive mode is off.
//
// The caller applies the saved variable layout, trusting the destination variable:
// INT takes the first 4 bytes (little-endian int32), FLOAT the first 8 (little-endian
// double), a MATRIX one 8-byte double per element in index order; a shorter content
// leaves the rest of the value as it was and extra bytes are ignored. A STRING takes
// the whole content as its text (byte 255 does not end it here).
//
// Only the first limit bytes are read (the value's size for the numeric kinds), and
// only those are kept in memory while the entry is opened. When too_long is given, a
// content longer than limit is not read at all: out stays empty and *too_long is set,
// so a text that could not be kept costs nothing; an archive entry whose stated size
// passes the limit is refused so before it is opened (even one whose data is damaged).
bool load_entry_bytes(const std::string& name, std::vector<unsigned char>& out,
                      size_t limit = SIZE_MAX, bool* too_long = nullptr);

// Copies bytes[from, from + size) into dst, as far as bytes reaches; returns the count
// copied (0 past the end). The helper for the INT, FLOAT and MATRIX layouts above: a
// MATRIX element i is copy_saved_value(bytes, 8 * i, &element, 8).
size_t copy_saved_value(const std::vector<unsigned char>& bytes, size_t from, void* dst,
                        size_t size);

}  // namespace zor::archive
