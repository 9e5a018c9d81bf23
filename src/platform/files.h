// Files and directories for the system commands: directory creation, change and
// removal, file removal, the readability test and the safe replacement of a file.
// Except for file_readable(), each takes a name as a script wrote it and resolves it
// against the disk (disk_names.h); those that create or remove names forget the
// cached directory listings.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace zor::platform {

// Creates a directory. True when it was created or already exists as a directory.
bool make_dir(const std::string& path);

// Changes the process's working directory. True on success.
bool change_dir(const std::string& path);

// Removes a file. True when it was removed or did not exist.
bool delete_file(const std::string& path);

// Removes an empty directory. True when it was removed or did not exist.
bool delete_dir(const std::string& path);

// True when path names something other than a directory that can be opened for reading.
// The name is taken as it is; open_resolved(name, file_readable) resolves it.
bool file_readable(const std::string& path);

// Replaces the file at path with bytes: they are written to a temporary file beside it,
// synced and renamed over it, so the old content stays whole when anything fails. The
// temporary's name is fixed per target (".NAME.zorsave") and written under an exclusive
// lock: saves of one target from several processes take turns, and a save that was
// killed leaves one temporary that the next save of the target reuses. A symbolic link
// at path keeps pointing where it did and the file it names is replaced. Returns false,
// leaving no temporary file, when the file could not be written.
bool write_file_atomic(const std::string& path, const std::string& bytes);

// Writes one block of the new content; false when the write failed.
using BlockWriter = std::function<bool(const char* block, size_t size)>;

// The same replacement, with the content made block by block: produce is called once,
// with the writer of the temporary file, and hands it the content in order. It returns
// false (or throws std::bad_alloc) to give the save up; the target then stays as it was.
bool write_file_atomic(const std::string& path,
                       const std::function<bool(const BlockWriter&)>& produce);

}  // namespace zor::platform
