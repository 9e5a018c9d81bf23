// Rendering benchmarks, each measured side by side in one run:
//   start to the first presented frame of a 640 x 480 window: a packed runzor script
//     against the minimal C program making the same SDL and GL calls;
//   frame pacing at 60 frames per second over 300 frames with a real window: the mean
//     period and the CPU share while pacing, against a C program that draws the same
//     empty frames and sleeps to each deadline (bench_pacing_ref);
//   one point query over 4,096 zones against the same query over 64 zones (both
//     through the zone index).
// Windows open on a private Xvfb that this program starts.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "render/pacing.h"
#include "render/zones.h"
#include "runtime/runtime.h"
#include "private_x.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs argv in dir and returns the seconds until the marker file appears (the frame
// was presented); the process is then left to end by itself. -1 on failure.
double time_to_marker(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& marker) {
    unlink(marker.c_str());
    Clock::time_point t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    double t = -1;
    struct stat st;
    while (seconds_since(t0) < 20) {
        if (stat(marker.c_str(), &st) == 0) {
            t = seconds_since(t0);
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (stat(marker.c_str(), &st) == 0) t = seconds_since(t0);
            pid = -1;
            break;
        }
        usleep(100);
    }
    if (pid > 0) waitpid(pid, nullptr, 0);
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void row(const char* workload, const std::string& ours, const std::string& ref, double ratio,
         const char* target) {
    printf("%-58s | %s | %s | %5.3f | %s\n", workload, ours.c_str(), ref.c_str(), ratio, target);
}

std::string fmt(const char* f, double v) {
    char b[64];
    snprintf(b, sizeof b, f, v);
    return b;
}

bool first_frame_row(const std::string& zorpack, const std::string& ref) {
    char tmpl[] = "/tmp/zorbench-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    std::string dir = tmpl;
    std::ofstream(dir + "/first.zor") << "<SET_DISPLAY 640, 480, \"WINDOW\"><CLEAR><RENDER>"
                                         "<INT done><SAVE_VAR done, \"frame.mark\"><EXIT>\n";
    std::string cmd = zorpack + " " + dir + "/first.zor -o " + dir + "/first >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        fprintf(stderr, "bench_render: %s failed\n", cmd.c_str());
        return false;
    }
    std::vector<double> ours, theirs;
    const int rounds = 15;
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(time_to_marker({dir + "/first"}, dir, dir + "/frame.mark"));
        theirs.push_back(time_to_marker({ref, dir + "/ref.mark"}, dir, dir + "/ref.mark"));
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    double o = median(ours), r = median(theirs);
    if (o < 0 || r < 0) {
        fprintf(stderr, "bench_render: first frame: ours %g s, reference %g s\n", o, r);
        return false;
    }
    row("start to first frame, 640x480 window (median of 15)", fmt("%7.1f ms", o * 1000),
        fmt("%7.1f ms", r * 1000), o / r, "<= 1.5 (goal 1.1)");
    return true;
}

// The pacing loop of a real window, run in-process: BENCH_MARK records the wall clock
// and the CPU time at its place in the script.
std::vector<std::pair<double, double>> g_marks;
Clock::time_point g_t0;

void cmd_bench_mark() { g_marks.push_back({seconds_since(g_t0), cpu_seconds()}); }

void run_in_process(const std::string& text) {
    zor::runtime::connect();
    zor::core::hooks().commands.emplace("BENCH_MARK", cmd_bench_mark);
    zor::core::reset();
    zor::core::state().run.quit_delay_ms = 0;
    zor::core::state().run.first_load = false;
    try {
        zor::core::state().rd.src = zor::core::transform_script(text, false);
        zor::core::prepare_run();
        zor::core::main_loop();
    } catch (const zor::core::Quit&) {
    }
}

// The C sleeping pacer (bench_pacing_ref) run as a child on the same X server: its
// wall and CPU seconds over 300 frames, or {-1, -1}.
std::pair<double, double> run_pacing_ref(const std::string& exe) {
    FILE* f = popen(("'" + exe + "'").c_str(), "r");
    if (!f) return {-1, -1};
    double wall = -1, cpu = -1;
    if (fscanf(f, "%lf %lf", &wall, &cpu) != 2) wall = cpu = -1;
    if (pclose(f) != 0) return {-1, -1};
    return {wall, cpu};
}

bool pacing_row(const std::string& ref_exe) {
    // The reference runs before and after ours; its two runs are averaged.
    std::pair<double, double> ref1{-1, -1}, ref2{-1, -1};
    if (!ref_exe.empty()) ref1 = run_pacing_ref(ref_exe);
    g_t0 = Clock::now();
    g_marks.clear();
    run_in_process(
        "<INT i><SET_DISPLAY 320, 240, \"WINDOW\"><SET_FPS 60>"
        "<FOR i, 0, i+1><IFS i, 10>{ <CLEAR><RENDER> }"
        "<BENCH_MARK><FOR i, 0, i+1><IFS i, 300>{ <CLEAR><RENDER> }<BENCH_MARK><EXIT>");
    if (g_marks.size() != 2) return false;
    if (!ref_exe.empty()) ref2 = run_pacing_ref(ref_exe);
    double wall = g_marks[1].first - g_marks[0].first;
    double cpu = g_marks[1].second - g_marks[0].second;
    double period = wall / 300 * 1000;
    row("SET_FPS 60, 300 frames: mean period", fmt("%8.3f ms", period),
        fmt("%8.3f ms", 1000.0 / 60), period / (1000.0 / 60), "within 0.2% of 1");
    if (ref1.first <= 0 || ref2.first <= 0) {
        fprintf(stderr, "bench_render: the C sleeping pacer did not run\n");
        return false;
    }
    double ref_share = (ref1.second / ref1.first + ref2.second / ref2.first) / 2 * 100;
    double ref_period = (ref1.first + ref2.first) / 2 / 300 * 1000;
    double share = cpu / wall * 100;
    row("SET_FPS 60, 300 frames: CPU share, ours vs C sleeping pacer", fmt("%6.1f %%", share),
        fmt("%6.1f %%", ref_share), share / ref_share,
        (std::string("ours <= ref + 2 points: ") + (share <= ref_share + 2 ? "yes" : "NO")).c_str());
    row("C sleeping pacer: mean period", fmt("%8.3f ms", ref_period), fmt("%8.3f ms", 1000.0 / 60),
        ref_period / (1000.0 / 60), "(reference)");
    return period > 0;
}

double zone_query_ns(int count) {
    zor::render::Zones zs;
    // Boxes spread over a plane; the queried points fall in none, so a scan of the table
    // would go through every zone (its worst case); the index looks at a cell or two.
    for (int i = 0; i < count; ++i) {
        bool rotated = i % 4 == 0;
        zor::render::add_zone(zs, zor::render::make_zone({double(i % 64) * 3, 0, double(i / 64) * 3},
                                                  {1, 1, 1}, {0, rotated ? 30.0 : 0.0, 0},
                                                  rotated, 0));
    }
    long found = 0;
    int n = 0;
    Clock::time_point t0 = Clock::now();
    while (seconds_since(t0) < 0.5) {
        for (int k = 0; k < 100; ++k, ++n)
            found += zor::render::find_zone_box(zs, {1.5 + (n % 7), 0, 1.5}, {0, 0, 0});
    }
    double ns = seconds_since(t0) / n * 1e9;
    if (found == 42) printf("#\n");  // keeps the work
    return ns;
}

void zones_row() {
    double big = zone_query_ns(4096), small = zone_query_ns(64);
    row("zone point query (GET_CONDITION_ID), 4096 vs 64 zones", fmt("%9.1f ns", big),
        fmt("%9.1f ns", small), big / small, "<= 4");
}

}  // namespace

int main(int argc, char** argv) {
    std::string zorpack, ref, pacing_ref;
    for (int i = 1; i + 1 < argc; ++i) {
        char path[4096];
        if (!strcmp(argv[i], "--zorpack") && realpath(argv[i + 1], path)) zorpack = path;
        if (!strcmp(argv[i], "--ref") && realpath(argv[i + 1], path)) ref = path;
        if (!strcmp(argv[i], "--pacing-ref") && realpath(argv[i + 1], path)) pacing_ref = path;
    }
    bool ok = true;
    zones_row();
    bench::PrivateX x;
    if (!x.start()) {
        fprintf(stderr, "bench_render: Xvfb could not be started\n");
        return 1;
    }
    if (!zorpack.empty() && !ref.empty()) {
        if (!first_frame_row(zorpack, ref)) {
            fprintf(stderr, "bench_render: the first-frame row failed\n");
            ok = false;
        }
    }
    if (!pacing_row(pacing_ref)) {
        fprintf(stderr, "bench_render: the pacing row failed\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
