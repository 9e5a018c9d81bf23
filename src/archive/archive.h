// Archive mode, the list of open archives and their entries, the two archive loaders
// (RPK and ZIP), the current archive directory and the ENABLE_RPK / DISABLE_RPK work.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/shared_file.h"
#include "archive/stream.h"

namespace zor::archive {

struct Archive;

struct Entry {
    std::string name;                  // as stored; matched ignoring case
    int64_t size = 0;                  // bytes of the uncompressed content
    int64_t offset = 0;                // RPK: start of the data; ZIP: the local header
    std::vector<unsigned char> extra;  // ZIP: the 46-byte central directory header
};

// An archive format: reads an archive's directory and opens its entries.
struct Loader {
    const char* name;
    // detect() is given the lower-cased archive file name.
    bool (*detect)(const std::string& lower_name);
    // Fills archive.entries from archive.file; false when the archive is unreadable.
    bool (*read_directory)(Archive& archive);
    // Makes s (already pointing at the entry's region of the archive file) readable.
    // The reader uses no more than the first keep bytes of the content: an entry
    // loaded into memory need hold only those.
    bool (*open_entry)(const Archive& archive, const Entry& entry, Stream& s, size_t keep);
};

extern const Loader kRpkLoader;  // "Tarsel RPK loader, v0.1"
extern const Loader kZipLoader;  // "ZIP loader, v0.2"

struct Archive {
    std::string path;
    std::shared_ptr<SharedFile> file;  // held open while the archive is open
    std::vector<Entry> entries;        // in file order
    const Loader* loader = nullptr;

    // Lookup tables built once the directory is read: entry key (entry_key) -> first
    // entry of that key, and the keys of the directory parts of all entry names.
    std::unordered_map<std::string, size_t> index;
    std::unordered_set<std::string> directories;

    void build_index();
    const Entry* find(const std::string& lower_name) const;
};

// The subsystem's run-time state; member initializers are the start-up values.
struct ArchiveState {
    int mode = 0;                                    // archive mode: 1 while ENABLE_RPK is in force
    std::vector<std::unique_ptr<Archive>> archives;  // searched in order
    std::optional<std::string> current_dir;          // the current archive directory
};

ArchiveState& state();

// Start-up: no archives, archive mode 0, no current archive directory.
void reset();

// ASCII lower-casing, as names are compared.
std::string lower(std::string text);

// The key under which an entry name is found: lower-cased, with "\" as "/".
std::string entry_key(const std::string& name);

// The loader that the archive file name selects, or null for an unsupported name.
const Loader* detect_loader(const std::string& file_name);

// Reads an archive (type from the name); null when unsupported or unreadable.
std::unique_ptr<Archive> open_archive(const std::string& file_name);

// ENABLE_RPK: closes every archive, opens file_name and sets archive mode. An
// unsupported or unreadable archive is the fatal "Can't load ... archive file" error.
void enable_archive(const std::string& file_name);

// DISABLE_RPK: closes every archive and clears archive mode; the current archive
// directory is kept for a later enable_archive.
void disable_archive();

bool archive_mode();

// The lookup name of name, with "\" read as "/": "~/x" is x from the root; other names
// are relative to the current archive directory.
std::string lookup_name(const std::string& name);

// The first entry of the open archives named lookup (ignoring case, "\" as "/"), with
// its archive.
struct Found {
    const Archive* archive = nullptr;
    const Entry* entry = nullptr;
};
Found find_entry(const std::string& lookup);

// CHDIR in archive mode. Returns false (directory unchanged) when the directory does
// not exist in any open archive or ".." would climb above a first-level directory; the
// caller reports "Error: Can't find path in archive %s\n".
bool change_archive_dir(const std::string& path);

}  // namespace zor::archive
