// Network load on loopback: one server runtime (this process) and 50 client runtimes
// (child processes), each client sending an INT and a STRING every frame for 2,000
// frames. Prints the server's CPU time per frame, whether every client ended holding
// the others' last values, and the CPU the socket kit's thread uses with 50 open
// connections and no traffic.
#include <SDL/SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/reader.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/vars.h"
#include "net/session.h"
#include "runtime/runtime.h"

using namespace zor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kClients = 50;
constexpr int kFrames = 2000;
constexpr int kSettleFrames = 40;  // the final values again, then pumping only
constexpr int kFrameMs = 5;

bool start_runtime() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    runtime::connect();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    net::start();
    if (!net::net().available) return false;
    core::reset();
    core::state().run.quit_delay_ms = 0;
    core::state().run.first_load = false;
    core::state().rd.src = "<EXIT>";
    core::prepare_run();
    core::state().run.catching = true;
    return true;
}

// Runs script text against the variables made so far (up to its closing EXIT).
bool exec(const std::string& text) {
    core::Reader& r = core::state().rd;
    r.src = core::transform_script(text + "<EXIT>", false);
    r.caches = core::Caches{};
    r.pos = 0;
    try {
        for (;;) {
            core::statement_advance();
            if (r.cmd == "EXIT") break;
            core::execute();
        }
    } catch (const core::Quit&) {
        return false;
    }
    return true;
}

bool pump() {
    try {
        net::pump_network();
    } catch (const core::Quit&) {
        return false;
    }
    return true;
}

int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

std::string declarations() {
    std::string d = "<INT n>";
    for (int k = 1; k <= kClients; ++k)
        d += "<INT c" + std::to_string(k) + "><STRING t" + std::to_string(k) + ">";
    return d;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A client. It writes one byte to `done` when its frames are over and keeps pumping
// until `hold` closes; then it writes the number of the others' last values it lacks
// (at most 250) to `done` and waits for `release` to close. Its exit status is 0, or
// above 250 when it could not take part.
int client(int port, int done, int hold, int release) {
    if (!start_runtime() || !exec(declarations())) return 251;
    auto end = Clock::now() + std::chrono::seconds(20);
    while (!net::net().link_active && Clock::now() < end) {
        exec("<SET_PORT " + std::to_string(port) + "><CONNECT_TO \"127.0.0.1\">");
        if (!net::net().link_active) SDL_Delay(20);
    }
    if (!exec("<GET_CLIENT_NUMBER n>")) return 252;
    int me = net::net().own_number;
    if (me < 1 || me > kClients) return 253;
    std::string c = "c" + std::to_string(me), t = "t" + std::to_string(me);
    std::string send = "<SEND " + c + "><SEND " + t + ">";
    for (int frame = 0; frame < kFrames + kSettleFrames; ++frame) {
        int value = frame < kFrames ? frame : kFrames - 1;
        if (frame < kFrames + kSettleFrames / 2 &&
            !exec("<LD " + c + ", " + std::to_string(value) + "><LD " + t + ", \"" +
                  std::to_string(me) + ":" + std::to_string(value) + "\">" + send))
            return 254;
        if (!pump()) return 255;
        SDL_Delay(kFrameMs);
    }
    // Frames over: keep taking in what the others still send until the server says every
    // client is done (it closes `hold` after pumping a while longer itself).
    char b = 1;
    if (write(done, &b, 1) != 1) return 250;
    for (;;) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(hold, &r);
        timeval tv{0, 0};
        if (select(hold + 1, &r, nullptr, nullptr, &tv) > 0) break;  // closed: end of file
        if (!pump()) return 255;
        SDL_Delay(kFrameMs);
    }
    int missing = 0;
    for (int k = 1; k <= kClients; ++k) {
        if (k == me) continue;
        core::Found fc = core::numeric_find("c" + std::to_string(k));
        core::Found ft = core::numeric_find("t" + std::to_string(k));
        if (core::var(core::kInt, fc.index).ival != kFrames - 1) ++missing;
        if (core::var(core::kString, ft.index).text !=
            std::to_string(k) + ":" + std::to_string(kFrames - 1))
            ++missing;
    }
    // The count goes back through `done`; the connection stays open (for the idle
    // measurement) until the server closes `release`.
    b = static_cast<char>(missing > 250 ? 250 : missing);
    if (write(done, &b, 1) != 1) return 250;
    read(release, &b, 1);  // returns when the server closes the pipe
    return 0;
}

}  // namespace

int main() {
    int port = free_port();
    int done_pipe[2], hold_pipe[2], release_pipe[2];
    if (pipe(done_pipe) != 0 || pipe(hold_pipe) != 0 || pipe(release_pipe) != 0) return 1;
    std::vector<pid_t> children;
    for (int k = 0; k < kClients; ++k) {
        pid_t pid = fork();
        if (pid == 0) {
            close(done_pipe[0]);
            close(hold_pipe[1]);
            close(release_pipe[1]);
            alarm(300);
            _exit(client(port, done_pipe[1], hold_pipe[0], release_pipe[0]));
        }
        children.push_back(pid);
    }
    close(done_pipe[1]);
    close(hold_pipe[0]);
    close(release_pipe[0]);
    if (!start_runtime() ||
        !exec(declarations() + "<SET_PORT " + std::to_string(port) + "><ENABLE_SERVER>")) {
        fprintf(stderr, "bench_net: the server did not start\n");
        return 1;
    }
    // The server pumps at its own frame rate until every client's frames are over.
    int finished = 0, server_frames = 0;
    double cpu0 = cpu_seconds();
    auto t0 = Clock::now();
    auto deadline = t0 + std::chrono::seconds(240);
    int gone = 0;  // clients that ended without finishing (they failed)
    std::vector<int> statuses;
    while (finished + gone < kClients && Clock::now() < deadline) {
        int status = 0;
        pid_t ended = waitpid(-1, &status, WNOHANG);
        if (ended > 0) {
            ++gone;
            statuses.push_back(status);
            children.erase(std::find(children.begin(), children.end(), ended));
        }
        if (!pump()) fprintf(stderr, "bench_net: server pump ended the run\n");
        ++server_frames;
        SDL_Delay(kFrameMs);
        char b;
        while (true) {
            fd_set r;
            FD_ZERO(&r);
            FD_SET(done_pipe[0], &r);
            timeval tv{0, 0};
            if (select(done_pipe[0] + 1, &r, nullptr, nullptr, &tv) <= 0) break;
            if (read(done_pipe[0], &b, 1) != 1) break;
            ++finished;
        }
    }
    double soak_cpu = cpu_seconds() - cpu0;
    double soak_wall = std::chrono::duration<double>(Clock::now() - t0).count();
    int connected = net::net().clients - 1;
    // Every client is done sending: the server passes on what is still arriving.
    for (int frame = 0; frame < kSettleFrames * 5; ++frame) {
        if (!pump()) fprintf(stderr, "bench_net: server pump ended the run\n");
        SDL_Delay(kFrameMs);
    }
    close(hold_pipe[1]);
    // Each client's count of lacking values (a client that failed sends none).
    int converged = 0, lacking = 0, reported = 0;
    auto counts_deadline = Clock::now() + std::chrono::seconds(60);
    while (reported < finished && Clock::now() < counts_deadline) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(done_pipe[0], &r);
        timeval tv{1, 0};
        char b;
        if (select(done_pipe[0] + 1, &r, nullptr, nullptr, &tv) <= 0) continue;
        if (read(done_pipe[0], &b, 1) != 1) break;
        ++reported;
        if (b == 0)
            ++converged;
        else
            lacking += static_cast<unsigned char>(b);
    }

    // Idle: every connection open and no traffic; the server does not pump, so only the
    // kit's thread can run in this process.
    SDL_Delay(500);
    double idle0 = cpu_seconds();
    auto i0 = Clock::now();
    SDL_Delay(10000);
    double idle_cpu = cpu_seconds() - idle0;
    double idle_wall = std::chrono::duration<double>(Clock::now() - i0).count();

    close(release_pipe[1]);
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        statuses.push_back(status);
    }
    for (int status : statuses) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
            fprintf(stderr, "bench_net: a client ended with status %d\n",
                    WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    }
    net::stop();
    SDL_Quit();

    double per_frame_us = server_frames ? soak_cpu / server_frames * 1e6 : 0;
    double idle_pct = idle_wall > 0 ? idle_cpu / idle_wall * 100.0 : 0;
    printf("workload | ours | reference | ratio | target\n");
    printf(
        "net: server CPU per frame, %d clients x INT+STRING x %d frames (%d server frames, "
        "%.1f s) | %.0f us | - | - | report\n",
        kClients, kFrames, server_frames, soak_wall, per_frame_us);
    printf(
        "net: clients holding every other client's last values | %d/%d | %d/%d | %.2f | all "
        "(%d values lacking, %d clients failed)\n",
        converged, kClients, kClients, kClients, static_cast<double>(converged) / kClients, lacking,
        failed);
    printf(
        "net: kit thread idle CPU, %d open connections, %.0f s | %.3f%% of a core | 1%% | "
        "%.3f | < 1%%\n",
        connected, idle_wall, idle_pct, idle_pct / 1.0);
    return failed == 0 && idle_pct < 1.0 ? 0 : 1;
}
