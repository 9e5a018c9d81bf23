// Fuzzes the resolution of file names written in scripts: the input is a name, looked
// up (never created) against a small tree of mixed-case names. A resolved name must
// exist and hold no "\"; a name to create must not hold a "\" unless it exists as
// written; opening through open_resolved must agree with the resolution.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/disk_names.h"

namespace {

void make_file(const std::string& path) {
    if (FILE* f = fopen(path.c_str(), "wb")) fclose(f);
}

std::string g_tree_root;  // removed at a normal exit; a crash leaves its artifact there

void remove_tree() {
    if (!g_tree_root.empty() && std::system(("rm -rf '" + g_tree_root + "'").c_str()) != 0) {
    }
}

// The tree, made once in a folder of its own, which becomes the working directory.
struct Tree {
    Tree() {
        char tmpl[] = "/tmp/zor_fuzz_names_XXXXXX";
        if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
        g_tree_root = tmpl;
        std::atexit(remove_tree);
        for (const char* d : {"Tree", "Tree/data", "Tree/data/Sub", "Tree/Gfx", "Tree/dup"})
            mkdir(d, 0777);
        for (const char* f :
             {"Tree/data/ball.png", "Tree/data/Sub/Deep.TXT", "Tree/a.png", "Tree/A.png",
              "Tree/dup/x.txt", "Tree/dup/X.TXT", "Tree/Gfx/Hero.PNG"})
            make_file(f);
        if (chdir("Tree") != 0) abort();
    }
};

bool exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Tree tree;
    if (size > 512) return 0;
    std::string name(reinterpret_cast<const char*>(data), size);
    if (name.find('\0') != std::string::npos) return 0;  // C names end there anyway

    std::optional<std::string> found = zor::platform::resolve_existing(name);
    if (found) {
        if (!exists(*found) || found->find('\\') != std::string::npos || *found == name) abort();
    }
    std::string created = zor::platform::resolve_new(name);
    if (!exists(name) && created.find('\\') != std::string::npos) abort();

    std::string opened;
    bool ok = zor::platform::open_resolved(name, [&](const std::string& p) {
        opened = p;
        return exists(p);
    });
    if (ok != (exists(name) || found.has_value())) abort();
    if (found && opened != *found) abort();
    return 0;
}
