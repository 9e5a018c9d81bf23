// Positioned reads on a file shared between streams, RWops and threads.
#include "archive/shared_file.h"

#include <sys/stat.h>

#include "platform/disk_names.h"

namespace zor::archive {

std::shared_ptr<SharedFile> SharedFile::open(const std::string& path) {
    // The name as a script wrote it, resolved against the disk when it is not found.
    FilePtr f(platform::open_resolved(
        path, [](const std::string& p) { return FilePtr(fopen(p.c_str(), "rb")); }));
    if (!f) return nullptr;
    // Only regular files: a directory opens on this system but has no content to read.
    struct stat st;
    if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (fseeko(f.get(), 0, SEEK_END) != 0) return nullptr;
    off_t len = ftello(f.get());
    if (len < 0 || fseeko(f.get(), 0, SEEK_SET) != 0) return nullptr;
    auto shared = std::make_shared<SharedFile>();
    shared->file_ = std::move(f);
    shared->length_ = len;
    shared->cursor_ = 0;
    return shared;
}

size_t SharedFile::read_at(int64_t pos, void* dst, size_t n) {
    if (n == 0 || pos < 0) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    FILE* f = file_.get();
    // Skipping the seek when the file is already there keeps stdio's buffer for
    // readers that go through a file byte by byte.
    if (cursor_ != pos) {
        if (fseeko(f, pos, SEEK_SET) != 0) {
            cursor_ = -1;
            return 0;
        }
    }
    size_t got = fread(dst, 1, n, f);
    if (ferror(f)) {
        clearerr(f);
        cursor_ = -1;
    } else {
        cursor_ = pos + static_cast<int64_t>(got);
    }
    return got;
}

}  // namespace zor::archive
