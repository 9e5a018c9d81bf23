// Wii remote benchmarks against a simulated remote, each beside a reference measured in
// the same run:
//   the reader thread's CPU with one remote sending 100 reports a second, and with one
//   quiet remote      vs  a minimal C reader thread (poll with a 10 ms wait, then recv)
//                         on a second simulated remote in the same state
//   the time from a report leaving the simulator to the script seeing its button (the
//   script answers with an LED report; the time is until the simulator has that
//   answer)               vs  the same round trip with a C thread that answers at once
//   the reader thread's CPU once a silent remote has been closed
//                         vs  the second before, while it was still open
// Prints rows "workload | ours | reference | ratio | target".
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "input/remotes.h"
#include "remote_sim.h"
#include "runtime/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;
using zor::sim::Bytes;
using zor::sim::SimulatedRemote;

double cpu_of(clockid_t id) {
    timespec t;
    clock_gettime(id, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Runs a script in-process, as the program runs it after start-up.
void run_script(const std::string& text) {
    using namespace zor::core;
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    try {
        std::string src = transform_script(text, false);
        state().rd.src = src;
        prepare_run();
        main_loop();
    } catch (const Quit&) {
    }
    if (state().run.error != "NO ERROR\n")
        fprintf(stderr, "bench_remote: the script ended with %s", state().run.error.c_str());
}

// A minimal reader: one thread polling a connected socket with a 10 ms wait and reading
// what comes, as a C program reading one remote would.
struct CReader {
    int fd = -1;
    std::atomic<bool> stop{false};
    std::atomic<long> reports{0};
    std::thread thread;
    explicit CReader(const std::string& path) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) perror("connect");
        // Ask for the camera's reporting mode, as the runtime does.
        uint8_t mode[22] = {0x12, 0x00, 0x33};
        send(fd, mode, sizeof mode, MSG_NOSIGNAL);
        thread = std::thread([this] {
            uint8_t buf[64];
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 10) == 1 && recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) ++reports;
            }
        });
    }
    ~CReader() {
        stop = true;
        thread.join();
        close(fd);
    }
};

// CPU share of a thread over `seconds`, in percent of one core.
double share(pthread_t thread, double seconds) {
    clockid_t id;
    pthread_getcpuclockid(thread, &id);
    double c0 = cpu_of(id);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return 100.0 * (cpu_of(id) - c0) / seconds_since(t0);
}

void row(const char* what, double ours, double ref, const char* unit, const char* target) {
    printf("%s | %.3f %s | %.3f %s | %.2f | %s\n", what, ours, unit, ref, unit,
           ref > 0 ? ours / ref : 0.0, target);
}

std::string temp_root() {
    char tmpl[] = "/tmp/zorbench-remote-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        exit(1);
    }
    return tmpl;
}

// Reader CPU with one remote reporting every `every_ms` (0: quiet), ours and the C
// reader's, measured over the same seconds.
bool reader_rows(const std::string& root, int every_ms, const char* what, const char* target,
                 double limit) {
    zor::sim::RemoteOptions o;
    o.report_every_ms = every_ms;
    SimulatedRemote ours(root, "hidraw0", o);
    std::thread script([] { run_script("<ENABLE_REMOTES><DELAY 6><EXIT>"); });
    for (int k = 0; k < 500 && !zor::input::reader_thread_alive(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool ok = zor::input::reader_thread_alive();
    // Hidden from discovery (it ran already): the reference remote.
    SimulatedRemote ref_remote(root, "hidraw1", o);
    CReader ref(root + "/dev/hidraw1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double best_ours = 1e9, best_ref = 1e9;
    // Alternating halves of the window, the lowest of each side kept.
    for (int round = 0; round < 2 && ok; ++round) {
        best_ours = std::min(best_ours, share(zor::input::remotes().reader.native_handle(), 0.75));
        best_ref = std::min(best_ref, share(ref.thread.native_handle(), 0.75));
    }
    int sent = ours.reports_sent();
    script.join();
    if (!ok) {
        printf("%s | FAILED | | | %s\n", what, target);
        return false;
    }
    row(what, best_ours, best_ref, "% core", target);
    if (every_ms > 0 && sent < 300) {
        fprintf(stderr, "bench_remote: only %d reports were sent\n", sent);
        return false;
    }
    return best_ours <= limit;
}

// One round of the report-to-script latency: the script waits for A in a tight loop and
// answers with an LED report; the simulator notes when that answer arrives. Then the
// reference round trip. The times sorted, in milliseconds.
bool latency_round(const std::string& root, const std::string& entry, std::vector<double>& ours,
                   std::vector<double>& ref) {
    SimulatedRemote remote(root, entry);
    std::mutex m;
    std::condition_variable cv;
    ours.clear();
    ref.clear();
    Clock::time_point sent_at;
    int answers = 0;
    remote.on_output([&](SimulatedRemote&, const Bytes& b) {
        // Only the script's LED reports count (LED 4 stays lit while it runs); discovery
        // and the shut-down send LEDs off.
        if (b[0] != 0x11 || !(b[1] & 0x80)) return;
        std::lock_guard<std::mutex> g(m);
        // LED 1 on is the script's answer.
        if (b[1] & 0x10) ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent_at).count());
        ++answers;
        cv.notify_all();
    });
    const int samples = 200;
    std::thread script([] {
        run_script(
            "<INT k><ENABLE_REMOTES><ENABLE_REMOTE_LED 3, 0><LABEL top>"
            "<WHILE><IF_IS_NOT_PRESSED_REMOTE REMOTE_A, 0><AND><IF_IS_REMOTE_CONNECTED 0>{ }"
            "<ENABLE_REMOTE_LED 0, 0>"
            "<WHILE><IF_IS_PRESSED_REMOTE REMOTE_A, 0>{ }"
            "<DISABLE_REMOTE_LED 0, 0><INC k><IFS k, 200>{ <JP top> }<EXIT>");
    });
    auto wait_answers = [&](int n) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(10), [&] { return answers >= n; });
    };
    bool ok = wait_answers(1);  // LED 4 on: the script is in its loop
    for (int i = 0; i < samples && ok; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + (i * 997) % 5000));
        remote.set_buttons(0x0008);
        {
            std::lock_guard<std::mutex> g(m);
            sent_at = Clock::now();
        }
        remote.report();
        ok = wait_answers(2 + 2 * i);
        remote.set_buttons(0);
        remote.report();
        ok = ok && wait_answers(3 + 2 * i);
    }
    script.join();
    // The reference: the same round trip to a C thread that answers each report at once.
    {
        int sv[2];
        socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv);
        std::thread echo([&] {
            uint8_t buf[64];
            for (int i = 0; i < samples; ++i) {
                pollfd p{sv[1], POLLIN, 0};
                poll(&p, 1, 10000);
                ssize_t n = recv(sv[1], buf, sizeof buf, 0);
                if (n > 0) send(sv[1], buf, 2, 0);
            }
        });
        for (int i = 0; i < samples; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + (i * 997) % 5000));
            uint8_t r[6] = {0x31, 0, 8, 130, 130, 130}, a[64];
            auto t0 = Clock::now();
            send(sv[0], r, sizeof r, 0);
            recv(sv[0], a, sizeof a, 0);
            ref.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        echo.join();
        close(sv[0]);
        close(sv[1]);
    }
    if (!ok || ours.size() < static_cast<size_t>(samples)) {
        fprintf(stderr, "bench_remote: %zu answers timed, %d LED reports\n", ours.size(), answers);
        return false;
    }
    std::sort(ours.begin(), ours.end());
    std::sort(ref.begin(), ref.end());
    return true;
}

// Three rounds of 200; each side's round with the lowest median is kept (the machine's
// other load moves single rounds by milliseconds).
bool latency_rows(const std::string& root) {
    std::vector<double> best_ours, best_ref, ours, ref;
    for (int round = 0; round < 3; ++round) {
        if (!latency_round(root, "hidraw" + std::to_string(4 + round), ours, ref)) {
            printf("report to script, median of 200 | FAILED | | | <= 2 ms\n");
            return false;
        }
        if (best_ours.empty() || ours[ours.size() / 2] < best_ours[best_ours.size() / 2]) best_ours = ours;
        if (best_ref.empty() || ref[ref.size() / 2] < best_ref[best_ref.size() / 2]) best_ref = ref;
    }
    double med = best_ours[best_ours.size() / 2], rmed = best_ref[best_ref.size() / 2];
    row("report to script, median of 200 (best of 3)", med, rmed, "ms", "<= 2 ms");
    row("report to script, 90th percentile (that round)", best_ours[best_ours.size() * 9 / 10],
        best_ref[best_ref.size() * 9 / 10], "ms", "");
    return med <= 2.0;
}

// The reader thread's CPU while a silent remote is still open (the second before it is
// closed), and after it has been closed: a reader that went on polling no open record
// would take a whole core; this one ends.
bool silent_rows(const std::string& root) {
    SimulatedRemote remote(root, "hidraw3");
    remote.on_output([](SimulatedRemote& s, const Bytes& b) {
        if (b[0] == 0x12 && b[2] == 0x33) s.go_silent();
    });
    std::thread script([] { run_script("<ENABLE_REMOTES><DELAY 8><EXIT>"); });
    for (int k = 0; k < 500 && !zor::input::reader_thread_alive(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pthread_t reader = zor::input::remotes().reader.native_handle();
    double before = share(reader, 1.0);
    auto closed_by = Clock::now() + std::chrono::seconds(7);
    while (zor::input::reader_thread_alive() && Clock::now() < closed_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool ended = !zor::input::reader_thread_alive();
    // Once ended, the thread takes nothing; if it still ran, measure what it takes.
    double after = ended ? 0.0 : share(reader, 1.0);
    script.join();
    printf("reader thread CPU once a silent remote is closed | %.3f %% core%s | %.3f %% core (before) | "
           "%.2f | <= 1 %% core\n",
           after, ended ? " (ended)" : " (STILL RUNNING)", before, before > 0 ? after / before : 0.0);
    return ended && after <= 1.0;
}

}  // namespace

int main() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    zor::runtime::connect();
    std::string root = temp_root();
    setenv("ZOR_HID_ROOT", root.c_str(), 1);
    bool ok = true;
    ok &= reader_rows(root, 10, "reader thread CPU, 100 reports/s", "<= 2 % core", 2.0);
    std::system(("rm -rf '" + root + "'/sys '" + root + "'/dev").c_str());
    ok &= reader_rows(root, 0, "reader thread CPU, quiet remote", "<= 1 % core", 1.0);
    std::system(("rm -rf '" + root + "'/sys '" + root + "'/dev").c_str());
    ok &= latency_rows(root);
    std::system(("rm -rf '" + root + "'/sys '" + root + "'/dev").c_str());
    ok &= silent_rows(root);
    std::system(("rm -rf '" + root + "'").c_str());
    return ok ? 0 : 1;
}
