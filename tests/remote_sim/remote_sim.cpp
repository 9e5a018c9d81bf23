// The simulated Wii remote: one thread that accepts the program's connection, records and
// answers its output reports and sends input reports.
#include "remote_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace zor::sim {

namespace {

// Plays the device end of a socket that stands where a hidraw node would be, so that a test can
// drive a program as if a remote were attached. The constructor writes the device entry, binds and
// listens, then starts the thread that runs serve, which polls, accepts and passes each datagram
// to handle. Test threads and that thread share their state under mutex_. The methods that lock it
// call state_report and send_locked, which take no lock themselves. changed_ wakes the waiting
// methods when an output is recorded or the program closes its end.
void make_dirs(const std::string& path) {
    // Starting at 1 skips the empty prefix before a leading slash: "/a/b" makes "/a", then "/a/b"
    // when i reaches the size. The results of mkdir are ignored because folders that already exist
    // are normal here.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

using Clock = std::chrono::steady_clock;

}  // namespace

void write_hid_entry(const std::string& root, const std::string& entry, uint16_t vendor,
                     uint16_t product, const std::string& name) {
    std::string dir = root + "/sys/class/hidraw/" + entry + "/device";
    make_dirs(dir);
    // Nothing is put in dev here, but the constructor binds its socket in this folder and bind
    // does not create folders.
    make_dirs(root + "/dev");
    FILE* f = fopen((dir + "/uevent").c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + dir + "/uevent");
    // The ids are padded to eight hex digits, so vendor 0x057E and product 0x0306 give
    // 0005:0000057E:00000306.
    fprintf(f, "DRIVER=hid-generic\nHID_ID=0005:%08X:%08X\nHID_NAME=%s\nHID_PHYS=00:00:00:00:00:00\n",
            vendor, product, name.c_str());
    fclose(f);
}

SimulatedRemote::SimulatedRemote(const std::string& root, const std::string& entry,
                                 RemoteOptions options)
    : socket_path_(root + "/dev/" + entry), options_(options) {
    // Size 15 marks a dot as hidden. The zeroes from the member's own initializer would show four
    // dots at (0, 0).
    for (auto& d : dots_) d = {0, 0, 15};
    write_hid_entry(root, entry, options.vendor, options.product,
                    options.product == 0x0330 ? "Nintendo RVL-CNT-01-TR" : "Nintendo RVL-CNT-01");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, because the copy below also takes its terminating
    // zero.
    if (socket_path_.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
    memcpy(addr.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
    // A socket file left by an earlier run would make bind fail.
    unlink(socket_path_.c_str());
    // Sequenced packets keep message boundaries, so one send is one report and one receive gets
    // one report.
    listen_fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 4) != 0)
        throw std::runtime_error("cannot listen on " + socket_path_);
    // The thread starts last, since serve reads listen_fd_ and options_ from its first turn.
    thread_ = std::thread([this] { serve(); });
}

SimulatedRemote::~SimulatedRemote() {
    // serve sees the flag on its next turn. The join comes before taking mutex_, which serve needs
    // to finish its turn, and before closing the descriptors it polls.
    stop_ = true;
    thread_.join();
    std::lock_guard<std::mutex> g(mutex_);
    if (conn_fd_ >= 0) close(conn_fd_);
    // After vanish this is -1, so a socket that another remote has since bound at the same path is
    // not removed.
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(socket_path_.c_str());
    }
}

void SimulatedRemote::set_buttons(uint16_t buttons) {
    std::lock_guard<std::mutex> g(mutex_);
    buttons_ = buttons;
}

void SimulatedRemote::set_acceleration(uint8_t x, uint8_t y, uint8_t z) {
    std::lock_guard<std::mutex> g(mutex_);
    accel_ = {x, y, z};
}

void SimulatedRemote::set_dot(int i, int x, int y, int size) {
    std::lock_guard<std::mutex> g(mutex_);
    // at() throws for an index above 3, and for a negative one too, which the cast turns into a
    // huge value.
    dots_.at(static_cast<size_t>(i)) = {x, y, size};
}

void SimulatedRemote::hide_dot(int i) { set_dot(i, 0, 0, 15); }

void SimulatedRemote::set_report_every(int ms) {
    std::lock_guard<std::mutex> g(mutex_);
    options_.report_every_ms = ms;
}

// Takes no lock because report and handle call it while holding mutex_. Mode 0x30 gives 3 bytes,
// 0x31 gives 6 and 0x33 gives 18; another id gives the 3-byte form under that id.
Bytes SimulatedRemote::state_report(uint8_t id) const {
    Bytes r = {id, static_cast<uint8_t>(buttons_ >> 8), static_cast<uint8_t>(buttons_)};
    if (id == 0x31 || id == 0x33) r.insert(r.end(), accel_.begin(), accel_.end());
    if (id == 0x33) {
        for (const auto& d : dots_) {
            if (d[2] == 15) {
                r.insert(r.end(), {0xFF, 0xFF, 0xFF});
                continue;
            }
            // X is sent mirrored. Dot (100, 700) of size 2 has raw_x 923 (0x39B) and y 0x2BC, so
            // its bytes are 9B, BC and B2: the last packs y's top bits, x's top bits and the size.
            int raw_x = (1023 - d[0]) & 0x3FF;
            int y = d[1] & 0x3FF;
            r.push_back(static_cast<uint8_t>(raw_x & 0xFF));
            r.push_back(static_cast<uint8_t>(y & 0xFF));
            r.push_back(static_cast<uint8_t>(((raw_x >> 8) << 4) | ((y >> 8) << 6) | (d[2] & 0x0F)));
        }
    }
    return r;
}

bool SimulatedRemote::send_locked(const Bytes& bytes) {
    if (conn_fd_ < 0) return false;
    // Without MSG_NOSIGNAL, sending to a program that has closed its end would kill the test
    // process with SIGPIPE.
    ssize_t n = send(conn_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(bytes.size())) ++reports_sent_;
    return n == static_cast<ssize_t>(bytes.size());
}

bool SimulatedRemote::report() {
    std::lock_guard<std::mutex> g(mutex_);
    return send_locked(state_report(mode_));
}

bool SimulatedRemote::send_raw(const Bytes& bytes) {
    std::lock_guard<std::mutex> g(mutex_);
    return send_locked(bytes);
}

void SimulatedRemote::vanish() {
    std::lock_guard<std::mutex> g(mutex_);
    if (conn_fd_ >= 0) close(conn_fd_);
    // With both descriptors at -1, serve polls neither on its next turn and the destructor does
    // not close them again.
    conn_fd_ = -1;
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(socket_path_.c_str());
    }
    listen_fd_ = -1;
}

void SimulatedRemote::go_silent() {
    std::lock_guard<std::mutex> g(mutex_);
    // Outputs are still recorded and requests counted, and report and send_raw still send when a
    // test calls them.
    silent_ = true;
}

std::vector<Bytes> SimulatedRemote::outputs() const {
    std::lock_guard<std::mutex> g(mutex_);
    return outputs_;
}

int SimulatedRemote::requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
}

int SimulatedRemote::reports_sent() const {
    std::lock_guard<std::mutex> g(mutex_);
    return reports_sent_;
}

bool SimulatedRemote::connected() const {
    std::lock_guard<std::mutex> g(mutex_);
    return conn_fd_ >= 0;
}

bool SimulatedRemote::wait_for(const std::function<bool(const std::vector<Bytes>&)>& pred,
                               int timeout_ms) const {
    std::unique_lock<std::mutex> g(mutex_);
    // pred runs with mutex_ held, so it must not call methods of this object that lock it, such as
    // outputs.
    return changed_.wait_for(g, std::chrono::milliseconds(timeout_ms),
                             [&] { return pred(outputs_); });
}

std::vector<Bytes> SimulatedRemote::outputs_after(size_t n, int timeout_ms) const {
    std::unique_lock<std::mutex> g(mutex_);
    // The result of the wait is dropped: after a timeout the caller gets fewer than n outputs and
    // has to check the size.
    changed_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return outputs_.size() >= n; });
    return outputs_;
}

bool SimulatedRemote::wait_disconnected(int timeout_ms) const {
    std::unique_lock<std::mutex> g(mutex_);
    // Also true at once if no program has connected yet.
    return changed_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return conn_fd_ < 0; });
}

void SimulatedRemote::on_output(std::function<void(SimulatedRemote&, const Bytes&)> hook) {
    std::lock_guard<std::mutex> g(mutex_);
    hook_ = std::move(hook);
}

// One datagram from the program: a report request (HID transport) or an output report.
void SimulatedRemote::handle(const Bytes& d) {
    // The hook is copied under the lock and called after its release, because it may call
    // set_buttons, report and others that lock mutex_.
    std::function<void(SimulatedRemote&, const Bytes&)> hook;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // A single byte asks for one report. It is neither recorded nor passed to the hook, and it
        // leaves mode_ alone; an id other than 0x31 or 0x33 is answered as 0x30.
        if (d.size() == 1) {
            ++requests_;
            if (!silent_) send_locked(state_report(d[0] == 0x33 || d[0] == 0x31 ? d[0] : 0x30));
            return;
        }
        outputs_.push_back(d);
        // Waiters cannot go on until the lock is released, so any answer below has been attempted
        // before they see this output.
        changed_.notify_all();
        hook = hook_;
        if (!silent_ && !d.empty()) {
            if (d[0] == 0x12 && d.size() >= 3) {
                // Another mode leaves mode_ as it was, and the report that follows still uses the
                // old one.
                if (d[2] == 0x30 || d[2] == 0x31 || d[2] == 0x33) mode_ = d[2];
                if (options_.report_on_mode) send_locked(state_report(mode_));
            } else if (d[0] == 0x17 && d.size() >= 7 && options_.answer_calibration) {
                // The address is big-endian: 17 00 00 00 16 00 07 reads from 0x16. The last two
                // bytes are not looked at, so the reply has the same length whatever they ask for.
                uint32_t address = (uint32_t(d[1]) << 24) | (uint32_t(d[2]) << 16) |
                                   (uint32_t(d[3]) << 8) | d[4];
                if (address == 0x16) {
                    // The low half of the fourth byte carries the error code: 0 gives 0x60 and 7
                    // gives 0x67. The calibration bytes follow in both cases.
                    Bytes reply = {0x21, static_cast<uint8_t>(buttons_ >> 8),
                                   static_cast<uint8_t>(buttons_),
                                   static_cast<uint8_t>((6 << 4) | (options_.calibration_error & 0x0F)),
                                   0x00, 0x16};
                    // zero_g fills bytes 0 to 2 and one_g bytes 4 to 6; the rest stay zero, for a
                    // reply of 22 bytes.
                    Bytes mem(16, 0);
                    for (size_t i = 0; i < 3; ++i) {
                        mem[i] = options_.zero_g[i];
                        mem[4 + i] = options_.one_g[i];
                    }
                    reply.insert(reply.end(), mem.begin(), mem.end());
                    send_locked(reply);
                }
            }
        }
    }
    if (hook) hook(*this, d);
}

void SimulatedRemote::serve() {
    auto next_report = Clock::now();
    while (!stop_) {
        pollfd p[2];
        int n = 0;
        int listen_fd, conn_fd, every;
        {
            // Working on copies lets poll wait without the lock, so test threads are not held up
            // meanwhile.
            std::lock_guard<std::mutex> g(mutex_);
            listen_fd = listen_fd_;
            conn_fd = conn_fd_;
            every = silent_ ? 0 : options_.report_every_ms;
        }
        if (listen_fd >= 0) p[n++] = {listen_fd, POLLIN, 0};
        if (conn_fd >= 0) p[n++] = {conn_fd, POLLIN, 0};
        // This 5 ms cap bounds how long a stop, a new interval or a vanished socket goes
        // unnoticed.
        int wait = 5;
        if (every > 0 && conn_fd >= 0) {
            auto now = Clock::now();
            if (now >= next_report) {
                report();
                // Counting from now, not from the missed deadline, keeps a late turn from causing
                // a burst of reports.
                next_report = now + std::chrono::milliseconds(every);
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_report - Clock::now()).count();
            // An interval of 100 still waits 5 ms, while 2 ms left waits 2. The lower bound
            // matters because a negative timeout makes poll block without limit.
            wait = static_cast<int>(std::max<long long>(0, std::min<long long>(wait, left)));
        }
        if (poll(p, static_cast<nfds_t>(n), wait) <= 0) continue;
        for (int i = 0; i < n; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (p[i].fd == listen_fd) {
                int c = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                std::lock_guard<std::mutex> g(mutex_);
                // A new connection replaces the old one and starts again in mode 0x30.
                if (conn_fd_ >= 0) close(conn_fd_);
                conn_fd_ = c;
                mode_ = 0x30;
                continue;
            }
            uint8_t buf[256];
            ssize_t got = recv(p[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            // A program that closes its end with reports unread makes the first receive
            // fail with ECONNRESET; what it sent before closing is still queued after it.
            if (got < 0 && errno == ECONNRESET) got = recv(p[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (got > 0) {
                handle(Bytes(buf, buf + got));
            } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                // The program closed its end.
                std::lock_guard<std::mutex> g(mutex_);
                // conn_fd_ may have been replaced by an accept in this same turn or cleared by
                // vanish, so only the descriptor that ended is closed.
                if (conn_fd_ == p[i].fd) {
                    close(conn_fd_);
                    conn_fd_ = -1;
                    changed_.notify_all();
                }
            }
        }
    }
}

}  // namespace zor::sim
