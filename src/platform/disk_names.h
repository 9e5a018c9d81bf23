// How a file name written in a script becomes a name on this disk.
//
// ZOR scripts come from a system whose file names ignore case and whose directories
// are separated by "\": "Data\Ball.PNG" there is data/ball.png here. Every name a
// script hands to the disk goes through this one step (script files, INCLUDE,
// CHANGE_SOURCE, LOAD_VAR, SAVE_VAR, IF_FILE_EXISTS, CHDIR, MKDIR, DELETE_FILE,
// DELETE_DIR, ENABLE_RPK and every resource loader):
//
//   1. A name that exists exactly as written is used as written. open_resolved() tries
//      the name first and resolves only when that fails, so exact names cost nothing.
//   2. Otherwise "\" separates directories as "/" does, and each component that does
//      not exist with its exact spelling is matched against the entries of its
//      directory, ignoring the case of ASCII letters. One match is used; of several,
//      the first in byte order, so the choice is the same on every run. When a
//      component matches nothing the name is not found: the caller reports its own
//      message, with the name as the script wrote it.
//   3. A name to be created (a save to a new file, a new directory) resolves the
//      directories above it the same way. Its last component, when it exists in no
//      spelling, keeps the script's spelling; when it exists in another case, that
//      entry is reused, as it would be where names ignore case.
//
// A loader of any kind (images, fonts, sounds, meshes, movies, ...) opens its file
// with open_resolved(name, opener), where the opener takes the name to try and returns
// something that tests false on failure (a FILE*, a library's pointer, a bool). Names
// read through archive::stream_open() or archive::stream_open_file() are resolved
// already. Inside archives "\" counts as "/" and case is ignored anyway.
//
// Directory listings read for step 2 are kept for the run, keyed by absolute path and
// checked against the directory's modification time. Code that creates or removes
// names on the disk calls forget_listings() afterwards; the functions of files.h and
// run_command() of process.h do so themselves.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zor::platform {

// The on-disk name of an existing file or directory that a script wrote as name, when
// it differs from name. Nothing when name exists exactly as written, or when some
// component of it matches nothing.
std::optional<std::string> resolve_existing(const std::string& name);

// The name under which to create what a script wrote as name (rule 3 above). When a
// directory above it matches nothing, name with "\" read as "/", so that the creation
// fails as it would where the directory is missing.
std::string resolve_new(const std::string& name);

// Runs open(name); when that fails and name resolves to another existing name, runs
// open once more with that name. Returns the result of the last call.
template <class Open>
auto open_resolved(const std::string& name, Open&& open) -> decltype(open(name)) {
    auto result = open(name);
    if (result) return result;
    if (std::optional<std::string> found = resolve_existing(name)) return open(*found);
    return result;
}

// Drops the cached directory listings (after names were created or removed).
void forget_listings();

}  // namespace zor::platform
