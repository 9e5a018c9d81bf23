// Archive resource loading for the LOAD_ commands: a stream opened through the
// archives, handed on as an RWops, a stream or the bytes of a saved variable.
#include "archive/resource_load.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"

namespace zor::archive {

Resource load_resource(const std::string& name, ResourceKind kind) {
    if (core::state().rd.probing_files) throw core::FileProbe{name};
    Resource out;
    if (!archive_mode()) return out;
    StreamPtr s = stream_open(name);
    switch (kind) {
        case ResourceKind::Image:
        case ResourceKind::Sound:
        case ResourceKind::Music:
        case ResourceKind::Font:
            if (!s) {
                if (kind == ResourceKind::Image)
                    core::recoverable("\nError: Can't find %s file\n", name.c_str());
                else
                    core::recoverable("\nError: Can't find %s file in archive\n", name.c_str());
                return out;
            }
            // The RWops shares the content; the stream record itself goes now.
            out.rwops = stream_rwops(s.get());
            return out;
        case ResourceKind::Mesh:
        case ResourceKind::Movie:
            out.stream = std::move(s);
            return out;
        case ResourceKind::Variable:
            break;
    }
    return out;
}

bool load_entry_bytes(const std::string& name, std::vector<unsigned char>& out, size_t limit,
                      bool* too_long) {
    if (core::state().rd.probing_files) throw core::FileProbe{name};
    out.clear();
    if (too_long) *too_long = false;
    if (!archive_mode()) return false;
    if (too_long && !state().archives.empty()) {
        // An entry that states a size beyond the limit is refused before it is opened:
        // a ZIP entry would otherwise be inflated only to be thrown away.
        Found found = find_entry(lookup_name(name));
        if (found.entry && static_cast<uint64_t>(found.entry->size) > limit) {
            *too_long = true;
            return true;
        }
    }
    StreamPtr s = stream_open(name, limit);
    if (!s) {
        core::recoverable("\nError: Can't find %s file in archive\n", name.c_str());
        return false;
    }
    uint64_t size = static_cast<uint64_t>(stream_size(s.get()));
    if (size > limit) {
        if (too_long) {
            *too_long = true;
            return true;
        }
        size = limit;
    }
    out.resize(static_cast<size_t>(size));
    out.resize(stream_read(out.data(), 1, out.size(), s.get()));
    return true;
}

size_t copy_saved_value(const std::vector<unsigned char>& bytes, size_t from, void* dst,
                        size_t size) {
    if (from >= bytes.size()) return 0;
    size_t n = std::min(size, bytes.size() - from);
    memcpy(dst, bytes.data() + from, n);
    return n;
}

}  // namespace zor::archive
