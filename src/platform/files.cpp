// File-system services over POSIX calls. Saved files are replaced through a temporary
// file and rename(), so an interrupted or failed save never leaves a truncated file.
#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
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
    if (mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && is_directory(path);
}

bool change_dir(const std::string& path) {
    return chdir(path.c_str()) == 0;
}

bool delete_file(const std::string& path) {
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool delete_dir(const std::string& path) {
    return rmdir(path.c_str()) == 0 || errno == ENOENT;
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
    if (path.empty() || path.back() == '/') return false;
    std::string dest = save_destination(path);
    // A file that could not be opened for writing is not replaced either.
    if (access(dest.c_str(), F_OK) == 0 && access(dest.c_str(), W_OK) != 0) return false;

    // A new file of our own in the destination's directory (rename() needs the same file
    // system); O_EXCL never reuses someone else's. A short name, so that a destination
    // with a name near the length limit can still be saved. Created with 0666 so the
    // umask gives it the usual permissions; a replaced file passes its own on.
    std::string dir = directory_of(dest);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "/.zorsave-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = true;
    struct stat old;
    if (stat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ok = fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && write_all(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), dest.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here does not undo the save.
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return true;
}

}  // namespace zor::platform
