// Interpreter benchmarks: scripts run in-process through the same steps as a run
// (loading transformations, label prescan, main loop), timed against the same work
// written in Lua 5.4 and run by lua5.4 in this process's run; the cost of reading a
// variable as the number of declared globals grows; the resident memory of a packed
// program that runs a tiny script without a window.
//
// Prints "workload | ours | reference | ratio | target" rows. Every run is checked
// (no error, the computed result right), so a broken interpreter cannot look fast.
//
// Usage: bench_interp --zorpack PATH --lua DIR [--quick]
//        bench_interp --script FILE   runs one script file in-process and prints its time
//                                     and end (for profiling one workload under callgrind)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/errors.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/vars.h"

extern char** environ;

namespace {

using namespace zor::core;

// Rounds of every timed comparison; the best of each side is kept. Several rounds
// matter on a shared machine, where one round may meet another process's burst.
constexpr int kRounds = 5;
using Clock = std::chrono::steady_clock;

// CPU seconds this thread has used: a script's time does not count the waits a shared
// machine imposes on it.
double thread_cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int g_status = 0;  // non-zero when any check failed

// The interpreter rows' target against Lua 5.4 in CPU time.
const char* const kSpeedTarget = "<= 5x in instructions (CPU time swings)";

// The absolute path of a program built next to this one.
std::string sibling(const char* name) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
    size_t slash = dir.rfind('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/" + name;
}

void fail(const std::string& what) {
    fprintf(stderr, "bench_interp: %s\n", what.c_str());
    g_status = 1;
}

void row(const std::string& workload, const std::string& ours, const std::string& reference,
         const std::string& ratio, const std::string& target) {
    printf("%-52s | %14s | %14s | %7s | %s\n", workload.c_str(), ours.c_str(),
           reference.c_str(), ratio.c_str(), target.c_str());
    fflush(stdout);
}

std::string fmt(const char* f, double v) {
    char b[64];
    snprintf(b, sizeof b, f, v);
    return b;
}

// ---- running scripts in-process ----

struct ScriptRun {
    double seconds = 0;
    std::string error;
};

// Runs a script text as a script file is run; the time (thread CPU) covers loading,
// prescan and the run to its EXIT.
ScriptRun run_script(const std::string& text) {
    ScriptRun out;
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    const double t0 = thread_cpu();
    try {
        std::string src = transform_script(text, false);
        expand_includes(src);
        state().rd.src = std::move(src);
        prepare_run();
        main_loop();
    } catch (const Quit&) {
    }
    out.seconds = thread_cpu() - t0;
    out.error = state().run.error;
    return out;
}

const Slot* global(int kind, const std::string& name) {
    for (int i = 0; i < var_count(kind); ++i)
        if (var(kind, i).name == name) return &var(kind, i);
    return nullptr;
}

// Best of n runs; check() looks at the state a run left and returns an empty string
// when the result is right, else what is wrong.
double best_script(const std::string& label, const std::string& text, int n,
                   const std::function<std::string()>& check) {
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        ScriptRun r = run_script(text);
        if (r.error != "NO ERROR\n") {
            fail(label + ": run ended with " + r.error);
            return NAN;
        }
        std::string wrong = check();
        if (!wrong.empty()) {
            fail(label + ": " + wrong);
            return NAN;
        }
        best = std::min(best, r.seconds);
    }
    return best;
}

std::string expect_int(const char* name, long long want) {
    const Slot* s = global(kInt, name);
    if (!s) return std::string("no INT ") + name;
    if (s->ival != want)
        return std::string(name) + " = " + std::to_string(s->ival) + ", want " +
               std::to_string(want);
    return "";
}

std::string expect_float(const char* name, double want) {
    const Slot* s = global(kFloat, name);
    if (!s) return std::string("no FLOAT ") + name;
    if (s->fval != want)
        return std::string(name) + " = " + fmt("%.1f", s->fval) + ", want " + fmt("%.1f", want);
    return "";
}

// ---- running other programs ----

struct ProcRun {
    double seconds = 0;      // wall clock
    double cpu_seconds = 0;  // user + system CPU time of the child
    int status = -1;
    std::string out;
    long maxrss_kib = 0;
};

// Runs argv with the given extra environment and working directory, capturing its
// standard output; wall clock from spawn to exit.
ProcRun run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env_add,
                    const std::string& cwd = "") {
    ProcRun r;
    int pipefd[2];
    if (pipe(pipefd) != 0) return r;
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
    for (const std::string& a : env_add) env_store.push_back(a);
    std::vector<char*> envp, args;
    for (std::string& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_store = argv;
    for (std::string& a : argv_store) args.push_back(a.data());
    args.push_back(nullptr);

    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int wstatus = 0;
    struct rusage ru {};
    wait4(pid, &wstatus, 0, &ru);
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.maxrss_kib = ru.ru_maxrss;
    r.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    return r;
}

std::string g_lua = "/usr/bin/lua5.4";
std::string g_lua_dir;

// CPU seconds of lua5.4 starting and ending with no work: taken off each
// reference so that both sides measure the work alone.
double g_lua_startup = 0;

// CPU seconds one repetition of a Lua workload takes: the CPU time of the script running
// reps repetitions, less the start-up time, divided by reps. Its output is checked;
// NAN when it is wrong.
double lua_once(const std::string& file, long n, int reps, const std::string& want) {
    ProcRun r = run_process(
        {g_lua, g_lua_dir + "/" + file, std::to_string(n), std::to_string(reps)}, {});
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    if (r.status != 0 || r.out != want) {
        fail("lua " + file + ": status " + std::to_string(r.status) + ", printed '" + r.out +
             "', want '" + want + "'");
        return NAN;
    }
    return std::max(r.cpu_seconds - g_lua_startup, 1e-9) / reps;
}

void measure_lua_startup() {
    double best = 1e30;
    for (int i = 0; i < 5; ++i) best = std::min(best, run_process({g_lua, "-e", ""}, {}).cpu_seconds);
    g_lua_startup = best;
}

struct LuaWork {
    const char* file;
    long n;
    int reps;
    std::string want;  // what the Lua script prints
};

// A row of a script against the same work in Lua, both in ms: kRounds rounds, each running
// ours once and then Lua once, so that both see the same state of a shared machine;
// the best of each is kept.
void versus(const std::string& label, const std::string& script,
            const std::function<std::string()>& check, const LuaWork& lua) {
    double ours = 1e30, ref = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        double o = best_script(label, script, 1, check);
        double r = lua_once(lua.file, lua.n, lua.reps, lua.want);
        if (std::isnan(o) || std::isnan(r)) {
            ours = std::isnan(o) ? NAN : o;
            ref = std::isnan(r) ? NAN : r;
            break;
        }
        ours = std::min(ours, o);
        ref = std::min(ref, r);
    }
    if (std::isnan(ours) || std::isnan(ref)) {
        row(label, std::isnan(ours) ? "FAILED" : fmt("%.2f ms", ours * 1e3),
            std::isnan(ref) ? "FAILED" : fmt("%.3f ms", ref * 1e3), "-", kSpeedTarget);
        return;
    }
    row(label, fmt("%.2f ms", ours * 1e3), fmt("%.3f ms", ref * 1e3), fmt("%.1fx", ours / ref),
        kSpeedTarget);
}

// 1000000 -> "1,000,000"
std::string grouped(long v) {
    std::string d = std::to_string(v), out;
    for (size_t i = 0; i < d.size(); ++i) {
        if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
        out += d[i];
    }
    return out;
}

// ---- the workloads ----

// Memory: a packed program running a tiny script without a window. A child forked from
// this process would count this process's pages in its peak until it execs, so the
// program is started by the small launcher bench_maxrss, built next to this benchmark,
// which reports the peak and the exit status.
void bench_memory(const std::string& zorpack, const std::string& launcher) {
    const std::string label = "max RSS, packed program, tiny script, no window";
    char tmpl[] = "/tmp/zor_bench_mem_XXXXXX";
    if (!mkdtemp(tmpl)) return fail("mkdtemp");
    const std::string dir = tmpl;
    // The folder it makes shows that the script ran to its end.
    std::ofstream(dir + "/tiny.zor") << "<INT i>\n<LD i, 42>\n<MKDIR \"ran\">\n<EXIT>\n";
    ProcRun pack = run_process({zorpack, dir + "/tiny.zor", "-o", dir + "/tiny"}, {}, dir);
    if (pack.status != 0) {
        fail("zorpack failed with status " + std::to_string(pack.status));
        row(label, "FAILED", "16.0 MiB", "-", "< 1.0");
        return;
    }
    long best = 0;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        ProcRun r = run_process({launcher, dir + "/tiny"},
                                {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TEMP=" + dir},
                                dir);
        long kib = 0;
        int status = -1;
        if (r.status != 0 || sscanf(r.out.c_str(), "%ld %d", &kib, &status) != 2) {
            fail("bench_maxrss failed with status " + std::to_string(r.status));
            ok = false;
            break;
        }
        struct stat st {};
        if (status != 0 || stat((dir + "/ran").c_str(), &st) != 0) {
            fail("tiny program: status " + std::to_string(status) + ", no folder made");
            ok = false;
            break;
        }
        rmdir((dir + "/ran").c_str());
        best = best == 0 ? kib : std::min(best, kib);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    if (!ok) {
        row(label, "FAILED", "16.0 MiB", "-", "< 1.0");
        return;
    }
    double mib = best / 1024.0;
    row(label, fmt("%.1f MiB", mib), "16.0 MiB", fmt("%.2f", mib / 16.0), "< 1.0 (budget)");
}

// Variables: the cost of one LD tag reading a global, with 10, 1,000 and 16,000
// globals declared. Per-tag cost is the difference between a run with the LD tags and
// the same script without them, over their number.
void bench_variables(int tags) {
    auto script = [&](int globals, int lds) {
        std::string s = "<INT x>\n";
        s.reserve(static_cast<size_t>(globals) * 12 + static_cast<size_t>(lds) * 20);
        for (int i = 0; i < globals; ++i) s += "<INT v" + std::to_string(i) + ">\n";
        const std::string read = "v" + std::to_string(globals / 2);
        s += "<LD " + read + ", 12345>\n";
        const std::string tag = "<LD x, " + read + ">\n";
        for (int i = 0; i < lds; ++i) s += tag;
        s += "<EXIT>\n";
        return s;
    };
    // Rounds over the three sizes, so that all see the same state of a shared machine.
    const int sizes[3] = {10, 1000, 16000};
    std::string with[3], without[3];
    for (int k = 0; k < 3; ++k) {
        with[k] = script(sizes[k], tags);
        without[k] = script(sizes[k], 0);
    }
    double best_with[3] = {1e30, 1e30, 1e30}, best_without[3] = {1e30, 1e30, 1e30};
    auto check = [] { return expect_int("x", 12345); };
    auto check0 = [] { return expect_int("x", 0); };
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        for (int k = 0; k < 3 && ok; ++k) {
            const std::string label = "LD with " + std::to_string(sizes[k]) + " globals";
            double a = best_script(label, with[k], 1, check);
            double b = best_script(label, without[k], 1, check0);
            if (std::isnan(a) || std::isnan(b)) ok = false;
            best_with[k] = std::min(best_with[k], a);
            best_without[k] = std::min(best_without[k], b);
        }
    }
    if (getenv("ZOR_BENCH_VERBOSE"))
        for (int k = 0; k < 3; ++k)
            fprintf(stderr, "LD %d globals: %.1f ms with the tags, %.1f ms without\n", sizes[k],
                    best_with[k] * 1e3, best_without[k] * 1e3);
    auto per_tag = [&](int k) { return ok ? (best_with[k] - best_without[k]) / tags : NAN; };
    double t10 = per_tag(0), t1000 = per_tag(1), t16000 = per_tag(2);
    const std::string n = grouped(tags);
    auto ns = [](double t) { return std::isnan(t) ? std::string("FAILED") : fmt("%.0f ns", t * 1e9); };
    row("LD per tag, 1,000 globals vs 10 (" + n + " tags)", ns(t1000), ns(t10),
        fmt("%.2f", t1000 / t10), "");
    row("LD per tag, 16,000 globals vs 10 (" + n + " tags)", ns(t16000), ns(t10),
        fmt("%.2f", t16000 / t10), "<= 1.5");
}

// The loops of control flow. n is the amount of work our interpreter is given; Lua is
// given the same n and repeats it reps times to measure well.
void bench_for_sum(long n, int reps) {
    const double want = static_cast<double>(n) * (n - 1) / 2;
    versus("FOR loop summing " + grouped(n) + " integers",
           "<INT i>\n<FLOAT s>\n<FOR i, 0, i+1><IFS i, " + std::to_string(n) +
               ">{ <ADD s, i> }\n<EXIT>\n",
           [&] {
               std::string w = expect_float("s", want);
               return w.empty() ? expect_int("i", n) : w;
           },
           {"for_sum.lua", n, reps, fmt("%.0f", want)});
}

void bench_while_sum(long n, int reps) {
    const double want = static_cast<double>(n) * (n - 1) / 2;
    versus("WHILE loop summing " + grouped(n) + " integers",
           "<INT i>\n<FLOAT s>\n<WHILE><IFS i, " + std::to_string(n) +
               ">{ <ADD s, i><INC i> }\n<EXIT>\n",
           [&] {
               std::string w = expect_float("s", want);
               return w.empty() ? expect_int("i", n) : w;
           },
           {"while_sum.lua", n, reps, fmt("%.0f", want)});
}

void bench_calls(long n, int reps) {
    versus(grouped(n) + " procedure calls, two INT parameters",
           "<INT i, r, c>\n"
           "<PROC ADD2, INT a, INT b>\n<LD r, a+b>\n<INC c>\n<END_PROC>\n"
           "<FOR i, 0, i+1><IFS i, " +
               std::to_string(n) + ">{ <ADD2 i, 1> }\n<EXIT>\n",
           [&] {
               std::string w = expect_int("c", n);
               return w.empty() ? expect_int("r", n) : w;
           },
           {"calls.lua", n, reps, std::to_string(n) + " " + std::to_string(n)});
}

void bench_bubble(int n, int reps) {
    const std::string ns = std::to_string(n), n1 = std::to_string(n - 1);
    versus("bubble sort of a " + ns + "-element MATRIX (descending)",
           "<INT i, j, t, last>\n<MATRIX m[" + ns + "]>\n"
           "<FOR i, 0, i+1><IFS i, " + ns + ">{ <LD m[i], " + ns + "-i> }\n"
           "<FOR i, 0, i+1><IFS i, " + n1 + ">{\n"
           "  <LD last, " + n1 + "-i>\n"
           "  <FOR j, 0, j+1><IFS j, last>{\n"
           "    <IFB m[j], m[j+1]>{ <LD t, m[j]><LD m[j], m[j+1]><LD m[j+1], t> }\n"
           "  }\n"
           "}\n<EXIT>\n",
           [&]() -> std::string {
               const Slot* m = global(kMatrix, "m");
               if (!m) return "no MATRIX m";
               for (int i = 0; i < n; ++i)
                   if (static_cast<int>(m->elems.size()) <= i ||
                       m->elems[static_cast<size_t>(i)] != i + 1)
                       return "m[" + std::to_string(i) + "] is not " + std::to_string(i + 1);
               return "";
           },
           {"bubble.lua", n, reps, ns});
}

void bench_text(int n, int reps) {
    const std::string label = "build a " + grouped(n) + "-character text (STRCAT)";
    // Detected at run time, so that this row waits for the text commands.
    if (!find_command("STRCAT")) {
        row(label, "n/a (text commands not built)", "-", "-", kSpeedTarget);
        return;
    }
    versus(label,
           "<INT i>\n<STRING t>\n<FOR i, 0, i+1><IFS i, " + std::to_string(n) +
               ">{ <STRCAT t, \"x\"> }\n<EXIT>\n",
           [&]() -> std::string {
               const Slot* t = global(kString, "t");
               if (!t) return "no STRING t";
               if (t->text != std::string(static_cast<size_t>(n), 'x'))
                   return "t has " + std::to_string(t->text.size()) + " characters";
               return "";
           },
           {"text_build.lua", n, reps, std::to_string(n)});
}

}  // namespace

int main(int argc, char** argv) {
    std::string zorpack;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--zorpack" && i + 1 < argc) zorpack = argv[++i];
        else if (a == "--lua" && i + 1 < argc) g_lua_dir = argv[++i];
        else if (a == "--quick") quick = true;
        else if (a == "--script" && i + 1 < argc) {
            std::ifstream in(argv[++i], std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ScriptRun r = run_script(text);
            printf("%.3f ms, %s", r.seconds * 1e3, r.error.c_str());
            return r.error == "NO ERROR\n" ? 0 : 1;
        }
        else {
            fprintf(stderr, "usage: bench_interp --zorpack PATH --lua DIR [--quick]\n");
            return 2;
        }
    }
    if (zorpack.empty() || g_lua_dir.empty()) {
        fprintf(stderr, "usage: bench_interp --zorpack PATH --lua DIR [--quick]\n");
        return 2;
    }
    // zorpack runs in a temporary folder.
    if (char* abs = realpath(zorpack.c_str(), nullptr)) {
        zorpack = abs;
        free(abs);
    }
    // The interpreter must not wait on a display or a sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    row("workload", "ours", "reference", "ratio", "target");
    bench_memory(zorpack, sibling("bench_maxrss"));
    measure_lua_startup();
    const int q = quick ? 10 : 1;  // --quick divides the work, for trying the harness
    bench_variables(200000);  // not divided: fewer tags drown in the noise
    bench_for_sum(1000000 / q, 10);
    bench_while_sum(1000000 / q, 10);
    bench_calls(100000 / q, 20);
    bench_bubble(200, 50);
    bench_text(10000, 50);
    return g_status;
}
