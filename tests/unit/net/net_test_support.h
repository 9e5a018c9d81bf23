// Support for the network tests: a runtime stepped from the test (scripts executed
// without the quit sequence, the network pumped between them), and scripted peers on
// plain sockets that check the wire byte for byte. Everything runs on 127.0.0.1 with
// bounded waits.
#pragma once

#include <SDL/SDL.h>
#include <SDL/SDL_net.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/vars.h"
#include "net/session.h"
#include "net/socket_kit.h"
#include "runtime/runtime.h"

namespace zor::net::testing {

using Clock = std::chrono::steady_clock;

inline std::string bytes(const char* s, size_t n) {
    return std::string(s, n);
}

// A port that was free a moment ago (the kernel's choice of an ephemeral port).
inline int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A scripted peer: one TCP connection on loopback.
class Peer {
   public:
    Peer() = default;
    explicit Peer(int fd) : fd_(fd) {}
    Peer(Peer&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Peer& operator=(Peer&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~Peer() { close(); }

    bool connect(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool send(const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Whatever arrives within ms (waits for the first byte, then takes what follows
    // closely). Empty when nothing came.
    std::string receive(int ms = 2000) {
        std::string out;
        char buf[65536];
        int wait = ms;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, wait) <= 0) break;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
            wait = 30;
        }
        return out;
    }
    // What has arrived by now, without waiting.
    std::string take() {
        std::string out;
        char buf[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // Exactly n bytes, or fewer if they did not come within ms.
    std::string receive_exactly(size_t n, int ms = 3000) {
        std::string out;
        char buf[65536];
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < n && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t k = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
            if (k <= 0) {
                closed_ = true;
                break;
            }
            out.append(buf, static_cast<size_t>(k));
        }
        return out;
    }
    // True when the other side closed within ms.
    bool sees_close(int ms = 2000) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        char buf[4096];
        while (!closed_ && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            if (::recv(fd_, buf, sizeof buf, 0) <= 0) closed_ = true;
        }
        return closed_;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

   private:
    int fd_ = -1;
    bool closed_ = false;
};

// A listening socket on loopback for a runtime that is the client.
class FakeServer {
   public:
    explicit FakeServer(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0;
    }
    ~FakeServer() { ::close(fd_); }
    bool ok() const { return ok_; }
    Peer accept(int ms = 2000) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return Peer();
        return Peer(::accept(fd_, nullptr, nullptr));
    }

   private:
    int fd_ = -1;
    bool ok_ = false;
};

// Keeps a test about a peer that never reads from hanging when a send blocks on it:
// after ms it starts reading the peer's socket, so the blocked side goes on and the
// test ends, failing on fired(). The bytes it read are dropped.
class Rescue {
   public:
    Rescue(int fd, int ms) : thread_([this, fd, ms] { run(fd, ms); }) {}
    ~Rescue() { finish(); }
    // Stops the rescue; the peer's socket is the test's alone again.
    void finish() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool fired() const { return fired_; }

   private:
    void run(int fd, int ms) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            if (wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return done_; }))
                return;
        }
        fired_ = true;
        char buf[65536];
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (done_) return;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;
        }
    }
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// A runtime driven from the test: SDL's event queue on the dummy video driver, the
// network started, scripts executed without the quit sequence, errors caught.
class Runtime {
   public:
    bool start() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        runtime::connect();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        net::start();
        if (!net().available) return false;
        core::reset();
        core::state().run.quit_delay_ms = 0;
        core::state().run.first_load = false;
        core::state().rd.src = "<EXIT>";  // the label prescan insists on one
        core::prepare_run();
        core::state().run.catching = true;
        return true;
    }
    void stop() {
        net::stop();
        SDL_Quit();
    }

    // Runs script text against the variables made so far. false when the run ended
    // (a fatal error, or a recoverable one while catching is off).
    bool exec(const std::string& text) {
        core::Reader& r = core::state().rd;
        // The text ends at an EXIT tag, as every script does; it is read, not run.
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
            // The quit sequence shut the network down; the next exec finds it up again.
            last_end = error();
            net::start();
            return false;
        }
        return true;
    }
    std::string last_end;
    // One pump; false when it ended the run.
    bool pump() {
        try {
            net::pump_network();
        } catch (const core::Quit&) {
            return false;
        }
        return true;
    }
    // Pumps until done() or ms have passed; the last answer of done().
    bool pump_until(const std::function<bool()>& done, int ms = 3000) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (!pump()) return done();
            if (done()) return true;
            SDL_Delay(2);
        }
        return done();
    }
    // Pumps for ms whatever happens.
    void pump_for(int ms) {
        pump_until([] { return false; }, ms);
    }
    const std::string& error() { return core::state().run.error; }
    void clear_error() { core::state().run.error = "NO ERROR\n"; }
    int int_of(const std::string& name) {
        core::Found f = core::numeric_find(name);
        return f.kind == core::kInt ? core::var(core::kInt, f.index).ival : -999999;
    }
    double float_of(const std::string& name) {
        core::Found f = core::numeric_find(name);
        return f.kind == core::kFloat ? core::var(core::kFloat, f.index).fval : -999999;
    }
    std::string string_of(const std::string& name) {
        core::Found f = core::numeric_find(name);
        return f.kind == core::kString ? core::var(core::kString, f.index).text : "<none>";
    }
    double elem_of(const std::string& name, size_t i) {
        core::Found f = core::numeric_find(name);
        return f.kind == core::kMatrix ? core::var(core::kMatrix, f.index).elems.at(i) : -999999;
    }
    void set_string(const std::string& name, const std::string& text) {
        core::Found f = core::numeric_find(name);
        ASSERT_EQ(f.kind, core::kString) << name;
        core::var(core::kString, f.index).text = text;
        core::var(core::kString, f.index).has_text = true;
    }
    std::string port_tag() { return "<SET_PORT " + std::to_string(port) + ">"; }

    int port = 0;
};

class NetTest : public ::testing::Test, public Runtime {
   protected:
    void SetUp() override {
        ASSERT_TRUE(start());
        port = free_port();
    }
    void TearDown() override { stop(); }
};

// Wire texts: fields joined by byte 30, a record ended by byte 31.
inline std::string record(const std::string& sender, const std::string& kind,
                          const std::string& name, const std::string& value) {
    return sender + '\x1e' + kind + '\x1e' + name + '\x1e' + value + '\x1f';
}
inline std::string unit(const std::string& text) {
    return text + std::string(1, '\0');
}
// A text of `size` bytes that tells which of a series it is: the number k in six
// digits, then a filler that changes with k.
inline std::string numbered(int k, size_t size) {
    char head[16];
    snprintf(head, sizeof head, "%06d", k);
    std::string text(head);
    text.resize(size, static_cast<char>('a' + k % 26));
    return text;
}

}  // namespace zor::net::testing
