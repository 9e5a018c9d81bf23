// File-system services over POSIX calls, for names as scripts write them (resolved
// through disk_names.h). Saved files are replaced through a temporary file and
// rename(), so an interrupted or failed save never leaves a truncated file, and the
// temporary is fixed per target, so interrupted saves never pile up.
#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/disk_names.h"

namespace zor::platform {

namespace {

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where a save to path really goes: the file a symbolic link names, else path.
std::string save_destination(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    return path;  // a dangling link: replaced by the new file
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary a save of the file named base goes through: one fixed name per target,
// beside it (rename() needs the same file system). Every save of that target writes the
// same temporary under an exclusive lock, so a save that was killed leaves at most one
// file behind, and the next save of the target takes it over. A name too long to extend
// is replaced by its hash.
std::string temporary_name(const std::string& base) {
    std::string name = "." + base + ".zorsave";
    if (name.size() <= NAME_MAX) return name;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : base) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(".zorsave-") + hex;
}

bool lock_exclusive(int fd) {
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool write_all(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool make_dir(const std::string& path) {
    std::string target = resolve_new(path);
    if (mkdir(target.c_str(), 0777) == 0) {
        forget_listings();
        return true;
    }
    return errno == EEXIST && is_directory(target);
}

bool change_dir(const std::string& path) {
    return open_resolved(path, [](const std::string& p) { return chdir(p.c_str()) == 0; });
}

bool delete_file(const std::string& path) {
    std::string target = resolve_existing(path).value_or(path);
    if (unlink(target.c_str()) == 0) {
        forget_listings();
        return true;
    }
    return errno == ENOENT;
}

bool delete_dir(const std::string& path) {
    std::string target = resolve_existing(path).value_or(path);
    if (rmdir(target.c_str()) == 0) {
        forget_listings();
        return true;
    }
    return errno == ENOENT;
}

bool file_readable(const std::string& path) {
    // O_NONBLOCK: a FIFO without a writer is answered at once instead of waited for.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return ok;
}

bool write_file_atomic(const std::string& path, const std::string& bytes) {
    return write_file_atomic(
        path, [&](const BlockWriter& write) { return write(bytes.data(), bytes.size()); });
}

bool write_file_atomic(const std::string& script_path,
                       const std::function<bool(const BlockWriter&)>& produce) {
    std::string path = resolve_new(script_path);
    if (path.empty() || path.back() == '/') return false;
    std::string dest = save_destination(path);
    // A file that could not be opened for writing is not replaced either.
    if (access(dest.c_str(), F_OK) == 0 && access(dest.c_str(), W_OK) != 0) return false;

    std::string dir = directory_of(dest);
    std::string temp = dir + "/" + temporary_name(base_name(dest));
    int fd = -1;
    struct stat mine;
    // Open and lock the target's temporary. The one who held the lock before us may have
    // renamed that file over the target or removed it; then the file we hold is no longer
    // the temporary, and we start again with the one the name now gives.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // O_NOFOLLOW and O_NONBLOCK: a link planted under the temporary's name is not
        // followed, and a FIFO there is refused instead of waited on. Created with 0666 so
        // the umask gives it the usual permissions; a replaced file passes its own on.
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        if (!lock_exclusive(fd) || fstat(fd, &mine) != 0) {
            close(fd);
            return false;
        }
        struct stat named;
        if (lstat(temp.c_str(), &named) != 0 || named.st_dev != mine.st_dev ||
            named.st_ino != mine.st_ino) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return false;
    // Only a plain file of our own, known by this one name, is written over: never a
    // file someone else put there or linked to.
    if (!S_ISREG(mine.st_mode) || mine.st_nlink != 1 || mine.st_uid != geteuid()) {
        close(fd);
        return false;
    }

    bool ok = ftruncate(fd, 0) == 0;
    struct stat old;
    if (ok && stat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ok = fchmod(fd, old.st_mode & 07777) == 0;
    if (ok) {
        BlockWriter write = [fd](const char* block, size_t size) {
            return write_all(fd, block, size);
        };
        try {
            ok = produce(write);
        } catch (const std::bad_alloc&) {
            // The producer had no memory for its next block: nothing replaces the
            // target, and the temporary goes below, with the lock still held.
            ok = false;
        }
    }
    ok = ok && fsync(fd) == 0;
    // Renamed or removed while the lock is still held, so that a save waiting for it
    // never writes into a file that has already become the target.
    if (ok && rename(temp.c_str(), dest.c_str()) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    if (close(fd) != 0) ok = false;
    if (!ok) return false;
    forget_listings();
    // Make the rename itself durable; a failure here does not undo the save.
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return true;
}

}  // namespace zor::platform
