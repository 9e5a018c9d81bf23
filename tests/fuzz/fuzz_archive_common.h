// Shared body of the archive fuzz targets: the input becomes an archive file, which is
// opened and whose every entry is opened (whole, and for its first bytes only) and read
// through a stream and an RWops.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/stream.h"
#include "core/errors.h"
#include "core/state.h"

namespace zor::archive::fuzz {

inline void run_archive(const uint8_t* data, size_t size, const char* extension) {
    // The readers take a file name; a file in memory (/dev/shm) keeps each run cheap.
    static const std::string path = [extension] {
        const char* tmp = getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return base + "/zor_fuzz_" + std::to_string(getpid()) + extension;
    }();
    core::state().run.quit_delay_ms = 0;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(data, 1, size, f);
    fclose(f);

    reset();
    try {
        enable_archive(path);
    } catch (const core::Quit&) {
        return;  // unreadable: the load message, nothing else
    }
    std::vector<char> buf(4096);
    for (const Entry& e : state().archives.at(0)->entries) {
        StreamPtr s = stream_open("~/" + e.name);
        // A reader that keeps only the first bytes opens the same entries, and holds
        // no more of them in memory.
        StreamPtr head = stream_open("~/" + e.name, 8);
        if (static_cast<bool>(head) != static_cast<bool>(s)) abort();
        if (head && head->buffer && head->buffer->size() > 8) abort();
        if (!s) continue;
        if (s->buffer && s->buffer->size() != static_cast<size_t>(s->size)) abort();
        while (stream_read(buf.data(), 1, buf.size(), s.get()) > 0) {
        }
        stream_seek(s.get(), 0, 0);
        while (stream_read_line(buf.data(), 64, s.get())) {
        }
        RWopsPtr rw = stream_rwops(s.get(), 1, s->size);
        if (rw) {
            while (SDL_RWread(rw.get(), buf.data(), 3, 700) > 0) {
            }
        }
    }
    change_archive_dir("a");
    change_archive_dir("..");
    reset();
}

}  // namespace zor::archive::fuzz
