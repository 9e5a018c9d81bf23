// The open archives: choosing a loader from the file name, opening and closing
// archives, finding entries by name and moving the current archive directory.
#include "archive/archive.h"
#include "core/errors.h"

namespace zor::archive {

namespace {

ArchiveState g_state;

// The directory part of an entry key: up to its last "/" (empty without one).
std::string directory_of(const std::string& key) {
    size_t cut = key.rfind('/');
    return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

// Scripts written for another system separate directories with "\": inside archives
// it counts as "/", in entry names and in looked-up names alike.
std::string slashes(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

}  // namespace

ArchiveState& state() {
    return g_state;
}

void reset() {
    g_state = ArchiveState{};
}

std::string entry_key(const std::string& name) {
    return lower(slashes(name));
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void Archive::build_index() {
    index.clear();
    directories.clear();
    index.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string key = entry_key(entries[i].name);
        directories.insert(directory_of(key));
        index.emplace(std::move(key), i);  // keeps the first entry of a repeated name
    }
}

const Entry* Archive::find(const std::string& lower_name) const {
    auto it = index.find(lower_name);
    return it == index.end() ? nullptr : &entries[it->second];
}

const Loader* detect_loader(const std::string& file_name) {
    std::string low = lower(file_name);
    if (kRpkLoader.detect(low)) return &kRpkLoader;  // RPK first: "x.rpk.zip" is RPK
    if (kZipLoader.detect(low)) return &kZipLoader;
    return nullptr;
}

std::unique_ptr<Archive> open_archive(const std::string& file_name) {
    const Loader* loader = detect_loader(file_name);
    if (!loader) return nullptr;
    auto archive = std::make_unique<Archive>();
    archive->path = file_name;
    archive->loader = loader;
    archive->file = SharedFile::open(file_name);
    if (!archive->file) return nullptr;
    if (!loader->read_directory(*archive)) return nullptr;
    archive->build_index();
    return archive;
}

void enable_archive(const std::string& file_name) {
    g_state.archives.clear();
    std::unique_ptr<Archive> archive = open_archive(file_name);
    if (!archive) {
        core::fatal("Error: Can't load %s archive file\nSuported formats are RPK and ZIP.",
                    file_name.c_str());
    }
    g_state.archives.push_back(std::move(archive));
    g_state.mode = 1;
}

void disable_archive() {
    g_state.archives.clear();
    g_state.mode = 0;
}

bool archive_mode() {
    return g_state.mode != 0;
}

std::string lookup_name(const std::string& script_name) {
    std::string name = slashes(script_name);
    if (name.compare(0, 2, "~/") == 0) return name.substr(2);
    if (!g_state.current_dir) return name;
    std::string out = *g_state.current_dir;
    if (out.empty() || out.back() != '/') out += '/';
    return out + name;
}

Found find_entry(const std::string& lookup) {
    std::string key = entry_key(lookup);
    for (const auto& archive : g_state.archives) {
        if (const Entry* e = archive->find(key)) return Found{archive.get(), e};
    }
    return Found{};
}

bool change_archive_dir(const std::string& path) {
    std::string p = slashes(path);
    if (p.compare(0, 2, "~/") == 0) {
        g_state.current_dir.reset();
        p = p.substr(2);
        if (p.empty()) return true;  // the root
    }

    std::string candidate;
    if (!g_state.current_dir) {
        candidate = p;
    } else {
        candidate = *g_state.current_dir;
        size_t start = 0;
        while (true) {
            size_t slash = p.find('/', start);
            std::string part = p.substr(start, slash == std::string::npos ? slash : slash - start);
            if (part == "..") {
                size_t cut = candidate.rfind('/');
                // ".." cannot lead back to the root from a first-level directory: "~/" does.
                if (cut == std::string::npos) return false;
                candidate.erase(cut);
            } else {
                candidate += '/';
                candidate += part;
            }
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }

    // The root has no name here: an empty directory would make every lookup "/name".
    if (candidate.empty()) {
        g_state.current_dir.reset();
        return true;
    }
    std::string key = entry_key(candidate);
    for (const auto& archive : g_state.archives) {
        if (archive->directories.count(key)) {
            g_state.current_dir = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace zor::archive
