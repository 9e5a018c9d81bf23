// An open file that several readers share: an archive's file, read by its streams and
// by RWops that a media library may use from its own thread. Every positioned read is
// one seek and one read under the file's lock, so readers never see each other's seeks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace zor::archive {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

class SharedFile {
   public:
    // Opens path with mode "rb", resolved as a script's file name is (platform/
    // disk_names.h); nullptr when it cannot be opened or measured.
    static std::shared_ptr<SharedFile> open(const std::string& path);

    int64_t length() const { return length_; }

    // Reads up to n bytes at the absolute offset pos; returns the bytes read.
    size_t read_at(int64_t pos, void* dst, size_t n);

    // Sequential access for the directory readers, which run before the file is shared.
    // The caller moves the file position, so the remembered one is dropped.
    FILE* raw() {
        cursor_ = -1;
        return file_.get();
    }

   private:
    FilePtr file_;
    int64_t length_ = 0;
    std::mutex mutex_;
    int64_t cursor_ = -1;  // where the next fread would start, -1 when unknown
};

}  // namespace zor::archive
