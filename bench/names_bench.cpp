// File names from scripts, each measured side by side with its reference in one run:
//   loading 1,000 files by their exact names through open_resolved  vs  plain fopen
//   loading 1,000 files named "Dir\FILE_0001.DAT" (on disk dir/file_0001.dat), with
//     the directory's listing kept                                   vs  their exact names
//   the same, the listing forgotten before every 50 files (read 20 times per 1,000)
// A load is open, read of the whole (small) file, close. Times are the thread's CPU
// time; the two sides load the same blocks of 50 files in alternation, and each
// block's best time over the rounds counts. Prints rows "workload | ours | reference |
// ratio | target".
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/disk_names.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kBlock = 50;  // files timed together
constexpr int kRounds = 15;

// The thread's CPU time in seconds: on a shared machine, time spent waiting for a core
// is not counted against either side.
double cpu_now() {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Reads a whole opened file and closes it; the bytes read.
size_t drain(FILE* f) {
    if (!f) return 0;
    char buf[256];
    size_t total = 0, n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) total += n;
    fclose(f);
    return total;
}

FILE* open_rb(const std::string& p) {
    return fopen(p.c_str(), "rb");
}

// Loads names[from, from + kBlock) with load; seconds, adding the bytes read to bytes.
template <class Load>
double load_block(const std::vector<std::string>& names, size_t from, Load& load, size_t& bytes) {
    double t = cpu_now();
    for (size_t i = from; i < from + kBlock; ++i) bytes += drain(load(names[i]));
    return cpu_now() - t;
}

struct Pair {
    double ours = 0, reference = 0;
    bool ok = true;
};

// Both sides load the same files block by block, alternating which goes first; each
// block's best time over the rounds is kept, and the blocks are added up.
template <class Ours, class Reference>
Pair side_by_side(const std::vector<std::string>& our_names, Ours ours,
                  const std::vector<std::string>& ref_names, Reference reference,
                  size_t expected_bytes) {
    const size_t blocks = our_names.size() / kBlock;
    std::vector<double> best_ours(blocks, 1e30), best_ref(blocks, 1e30);
    Pair p;
    for (int round = 0; round < kRounds; ++round) {
        size_t a = 0, b = 0;
        for (size_t k = 0; k < blocks; ++k) {
            size_t from = k * kBlock;
            if ((round + k) % 2 == 0) {
                best_ours[k] = std::min(best_ours[k], load_block(our_names, from, ours, a));
                best_ref[k] = std::min(best_ref[k], load_block(ref_names, from, reference, b));
            } else {
                best_ref[k] = std::min(best_ref[k], load_block(ref_names, from, reference, b));
                best_ours[k] = std::min(best_ours[k], load_block(our_names, from, ours, a));
            }
        }
        if (a != expected_bytes || b != expected_bytes) p.ok = false;
    }
    for (size_t k = 0; k < blocks; ++k) {
        p.ours += best_ours[k];
        p.reference += best_ref[k];
    }
    return p;
}

void row(const char* workload, const Pair& p, const char* target) {
    if (!p.ok) {
        printf("%-58s | %12s | %12s | %6s | %s\n", workload, "FAILED", "FAILED", "-", target);
        return;
    }
    printf("%-58s | %9.1f us | %9.1f us | %6.2f | %s\n", workload, p.ours * 1e6, p.reference * 1e6,
           p.ours / p.reference, target);
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/zor_names_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string root = tmpl;
    const std::string dir = root + "/dir";
    if (mkdir(dir.c_str(), 0777) != 0) return 1;

    std::vector<std::string> exact, windows;
    size_t expected = 0;
    for (int i = 0; i < kFiles; ++i) {
        char name[64];
        snprintf(name, sizeof name, "file_%04d.dat", i);
        exact.push_back(dir + "/" + name);
        snprintf(name, sizeof name, "Dir\\FILE_%04d.DAT", i);
        windows.push_back(root + "/" + name);
        std::string content = "saved value " + std::to_string(i) + "\n";
        FILE* f = fopen(exact.back().c_str(), "wb");
        if (!f) return 1;
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        expected += content.size();
    }

    auto resolved = [](const std::string& n) { return zor::platform::open_resolved(n, open_rb); };
    // The listing forgotten before every block: read once per 50 files.
    auto resolved_cold = [&](const std::string& n) {
        if ((&n - &windows.front()) % kBlock == 0) zor::platform::forget_listings();
        return zor::platform::open_resolved(n, open_rb);
    };

    printf("%-58s | %12s | %12s | %6s | %s\n", "workload", "ours", "reference", "ratio", "target");
    row("load 1,000 files by exact name (open_resolved vs fopen)",
        side_by_side(exact, resolved, exact, open_rb, expected), "1.00 (no extra cost)");
    row("load 1,000 files needing resolution, listing kept",
        side_by_side(windows, resolved, exact, open_rb, expected), "(cost shown)");
    row("load 1,000 files needing resolution, listing read per 50",
        side_by_side(windows, resolved_cold, exact, open_rb, expected), "(cost shown)");

    std::system(("rm -rf '" + root + "'").c_str());
    return 0;
}
