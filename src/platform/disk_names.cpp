// Resolving script file names against the disk: exact names first, then "\" as a
// separator and case-insensitive matching component by component, with the directory
// listings that matching needs kept for the run.
#include "platform/disk_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace zor::platform {

namespace {

// One directory's entries, folded: lower-cased name -> the first entry of that folded
// name in byte order. The identity and time stamp tell whether it is still current.
struct Listing {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {};
    std::unordered_map<std::string, std::string> folded;
};

// The resolver's run-time state: listings by absolute directory path.
struct DiskNames {
    std::unordered_map<std::string, Listing> listings;
};

DiskNames g_names;

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::string fold(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool read_listing(const std::string& path, Listing& out) {
    DIR* d = opendir(path.c_str());
    if (!d) return false;
    out.folded.clear();
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        auto [it, added] = out.folded.emplace(fold(name), name);
        if (!added && name.compare(it->second) < 0) it->second = name;  // byte order
    }
    closedir(d);
    return true;
}

// Matches names of a directory's entries against folded names; reads each directory
// once per run unless it changed. A resolver walks one name with one of these.
class Matcher {
   public:
    // The entry of dir (relative to the working directory unless absolute; "" is the
    // working directory) whose name equals component ignoring case, or null.
    const std::string* match(const std::string& dir, const std::string& component) {
        std::string key;
        if (!dir.empty() && dir[0] == '/') {
            key = dir;
        } else {
            if (!cwd_known_) {
                char buf[4096];
                cwd_known_ = true;
                if (getcwd(buf, sizeof buf)) cwd_ = buf;
            }
            if (cwd_.empty()) return nullptr;
            key = dir.empty() ? cwd_ : join(cwd_, dir);
        }
        struct stat st;
        if (stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
        Listing& listing = g_names.listings[key];
        if (listing.dev != st.st_dev || listing.ino != st.st_ino ||
            !same_time(listing.mtime, st.st_mtim) || listing.folded.empty()) {
            if (!read_listing(key, listing)) {
                g_names.listings.erase(key);
                return nullptr;
            }
            listing.dev = st.st_dev;
            listing.ino = st.st_ino;
            listing.mtime = st.st_mtim;
        }
        auto it = listing.folded.find(fold(component));
        return it == listing.folded.end() ? nullptr : &it->second;
    }

   private:
    bool cwd_known_ = false;
    std::string cwd_;
};

// Walks name component by component; with creating set, a last component that
// matches nothing is kept as written. Nothing when a component matches nothing.
std::optional<std::string> walk(const std::string& name, bool creating) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (is_separator(c)) {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    if (parts.empty()) return std::nullopt;

    Matcher matcher;
    std::string out = is_separator(name[0]) ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string exact = join(out, parts[i]);
        if (exists(exact)) {
            out = std::move(exact);
        } else if (const std::string* found = matcher.match(out, parts[i])) {
            out = join(out, *found);
        } else if (creating && i + 1 == parts.size()) {
            out = std::move(exact);
        } else {
            return std::nullopt;
        }
    }
    if (is_separator(name.back())) {
        out += '/';
        // A trailing separator names a folder: a file of that name is not it.
        if (!creating && !exists(out)) return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::string> resolve_existing(const std::string& name) {
    if (name.empty() || exists(name)) return std::nullopt;
    std::optional<std::string> found = walk(name, false);
    if (found && *found == name) return std::nullopt;
    return found;
}

std::string resolve_new(const std::string& name) {
    if (name.empty() || exists(name)) return name;
    if (std::optional<std::string> found = walk(name, true)) return *found;
    std::string plain = name;
    for (char& c : plain) {
        if (c == '\\') c = '/';
    }
    return plain;
}

void forget_listings() {
    g_names.listings.clear();
}

}  // namespace zor::platform
