// Archive benchmarks, each measured side by side with its reference in one run:
//   inflating a 10 MB deflated ZIP entry   vs  `unzip -p` of the same entry
//   finding a name among 10,000 entries    vs  finding one among 100
// Prints rows "workload | ours | reference | ratio".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/stream.h"

namespace {

using Clock = std::chrono::steady_clock;
using zor::archive::StreamPtr;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The best of n runs of f, in seconds: the least disturbed by the rest of the machine.
template <class F>
double best_of(int n, F f) {
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        Clock::time_point t = Clock::now();
        f();
        best = std::min(best, seconds_since(t));
    }
    return best;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

// Text-like content that deflates about as well as game data does.
std::string words(size_t n) {
    static const char* const kWords[] = {"texture ", "sound ",  "level ",  "sprite ", "mesh ",
                                         "camera ",  "player ", "score\n", "light ",  "zone\n"};
    std::string out;
    out.reserve(n + 16);
    uint32_t x = 12345;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        out += kWords[(x >> 16) % 10];
        if ((x >> 8) % 7 == 0) out += std::to_string(x % 100000);
    }
    out.resize(n);
    return out;
}

void row(const char* workload, double ours, double reference, const char* unit, double scale) {
    printf("%-44s | %10.3f %s | %10.3f %s | %5.2f\n", workload, ours * scale, unit,
           reference * scale, unit, ours / reference);
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/zor_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    int status = 0;

    // Inflate: a 10 MB entry written by Info-ZIP's zip.
    write_file(dir + "/big.txt", words(10 * 1000 * 1000));
    const std::string zip = dir + "/big.zip";
    if (std::system(("cd '" + dir + "' && zip -q -9 big.zip big.txt").c_str()) != 0) {
        fprintf(stderr, "zip failed\n");
        return 1;
    }
    zor::archive::reset();
    zor::archive::enable_archive(zip);
    size_t size = 0;
    const std::string unzip = "unzip -p '" + zip + "' big.txt > /dev/null";
    double ours = 1e30, reference = 1e30;
    for (int round = 0; round < 5; ++round) {  // alternate, so both see the same machine
        ours = std::min(ours, best_of(1, [&] {
                            StreamPtr s = zor::archive::stream_open("big.txt");
                            size = s ? static_cast<size_t>(s->size) : 0;
                        }));
        reference = std::min(reference, best_of(1, [&] {
                                 if (std::system(unzip.c_str()) != 0) status = 1;
                             }));
    }
    if (size != 10 * 1000 * 1000) status = 1;
    printf("%-44s | %13s | %13s | %s\n", "workload", "ours", "reference", "ratio");
    row("inflate 10 MB entry (vs unzip -p)", ours, reference, "ms", 1e3);

    // Lookup: the same number of finds in archives of 10,000 and of 100 entries.
    auto lookup_time = [&](int entries) {
        std::string rpk;
        std::vector<std::string> names;
        for (int i = 0; i < entries; ++i) {
            char name[64];
            snprintf(name, sizeof name, "Gfx/Level%03d/Sprite_%05d.PNG", i % 50, i);
            names.push_back(zor::archive::lower(name));
            rpk += std::string("[[NEW_ENTRY:") + name + ":1]\nx\n";
        }
        const std::string path = dir + "/n" + std::to_string(entries) + ".rpk";
        write_file(path, rpk);
        zor::archive::enable_archive(path);
        // 100 names spread over the archive, each looked up many times.
        std::vector<std::string> asked;
        for (int i = 0; i < 100; ++i) asked.push_back(names[(i * 7919) % entries]);
        constexpr int kRounds = 5000;
        size_t found = 0;
        double t = best_of(5, [&] {
            for (int r = 0; r < kRounds; ++r) {
                for (const std::string& n : asked) {
                    found +=
                        zor::archive::find_entry(zor::archive::lookup_name(n)).entry != nullptr;
                }
            }
        });
        if (found != 5u * kRounds * asked.size()) status = 1;
        return t / (kRounds * asked.size());
    };
    double small = lookup_time(100);
    double large = lookup_time(10000);
    double small_again = lookup_time(100);  // bracket the large run against drift
    row("find a name among 10,000 entries (vs 100)", large, std::min(small, small_again), "ns",
        1e9);

    zor::archive::reset();
    std::system(("rm -rf '" + dir + "'").c_str());
    return status;
}
