// HID devices on Linux: hidraw nodes found through /sys/class/hidraw, and Unix sequenced-
// packet sockets standing in for them under $ZOR_HID_ROOT (one datagram per report).
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/hid.h"

namespace zor::platform {

namespace {

// Large enough to tell a too long report from one that fits.
constexpr size_t kScratch = 256;

// Read from the environment at each call, so list, identify and open follow the variable's value
// at that moment. A set value goes in front of the paths as it stands: "/tmp/t" makes open look
// for "/tmp/t/dev/hidraw0".
std::string hid_root() {
    const char* root = getenv("ZOR_HID_ROOT");
    return root ? root : "";
}

// Owns fd_ from construction to destruction. socket_ picks the socket calls or the hidraw ones.
// Once a call has set gone_, nothing clears it: later writes fail and later reads go to idle
// without touching the descriptor.
class LinuxHidDevice final : public HidDevice {
public:
    LinuxHidDevice(int fd, bool socket) : fd_(fd), socket_(socket) {}
    ~LinuxHidDevice() override { close(fd_); }

    bool write(const uint8_t* data, size_t size) override {
        if (gone_.load(std::memory_order_relaxed)) return false;
        ssize_t n;
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that would
        // end the process; MSG_DONTWAIT makes a full socket buffer fail rather than block.
        if (socket_)
            n = send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        else
            n = ::write(fd_, data, size);
        // A full buffer (EAGAIN) fails this one write but does not mark the device as gone.
        if (n < 0 && lost(errno)) gone_.store(true, std::memory_order_relaxed);
        return n >= 0 && static_cast<size_t>(n) == size;
    }

    size_t read(uint8_t* buf, int timeout_ms) override {
        if (gone_.load(std::memory_order_relaxed)) return idle(timeout_ms);
        pollfd p{fd_, POLLIN, 0};
        int r = poll(&p, 1, timeout_ms);
        // A timeout and a failed poll both count as "no report", so a signal can end the wait
        // early.
        if (r <= 0) return 0;
        // POLLIN is looked at before any hang-up, because poll can report both together: reports
        // queued before the peer closed are still delivered.
        if (!(p.revents & POLLIN)) {
            // Hung up or failed with nothing left to read.
            gone_.store(true, std::memory_order_relaxed);
            return 0;
        }
        uint8_t scratch[kScratch];
        ssize_t n;
        // With MSG_TRUNC recv returns the datagram's real length even when scratch cuts it: 300
        // bytes sent give 300, not 256, and are refused below.
        if (socket_)
            n = recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC);
        else
            n = ::read(fd_, scratch, sizeof scratch);
        if (n < 0) {
            if (lost(errno)) gone_.store(true, std::memory_order_relaxed);
            return 0;
        }
        if (n == 0) {
            // On a socket, 0 is an empty datagram or the peer's end; the peer's end is
            // also a hang-up.
            pollfd h{fd_, 0, 0};
            // poll reports POLLHUP even when no events are asked for, and a zero timeout makes
            // this a mere look. An empty datagram from a live peer therefore leaves the device
            // usable, while a zero read on hidraw marks it gone.
            if (!socket_ || (poll(&h, 1, 0) == 1 && (h.revents & POLLHUP)))
                gone_.store(true, std::memory_order_relaxed);
            return 0;
        }
        // Must come before the copy, since buf holds only kHidReportMax bytes. A 33-byte report
        // has already left the queue here and is dropped.
        if (static_cast<size_t>(n) > kHidReportMax) return 0;
        memcpy(buf, scratch, static_cast<size_t>(n));
        return static_cast<size_t>(n);
    }

    size_t get_input_report(uint8_t id, uint8_t* buf, int timeout_ms) override {
        if (gone_.load(std::memory_order_relaxed)) return idle(timeout_ms);
        if (socket_) {
            // One datagram asks, the next one that comes answers.
            if (!write(&id, 1)) return 0;
            return read(buf, timeout_ms);
        }
        // The first byte tells the kernel which report is wanted; the answer overwrites the same
        // buffer.
        uint8_t scratch[kHidReportMax] = {id};
        // This request has no timeout of its own, so timeout_ms plays no part for a live hidraw
        // node.
        int n = ioctl(fd_, HIDIOCGINPUT(kHidReportMax), scratch);
        if (n < 0) {
            if (lost(errno)) gone_.store(true, std::memory_order_relaxed);
            return 0;
        }
        if (n == 0) return 0;
        size_t size = std::min(static_cast<size_t>(n), kHidReportMax);
        memcpy(buf, scratch, size);
        return size;
    }

private:
    // Errors taken to mean that the device or peer has gone for good. Others, such as EAGAIN or
    // EINTR, fail one call only.
    static bool lost(int err) {
        return err == ENODEV || err == EPIPE || err == ECONNRESET || err == ENOTCONN ||
               err == EIO || err == ESHUTDOWN;
    }
    // A device that has gone answers nothing, after the wait a live one would take.
    static size_t idle(int timeout_ms) {
        if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return 0;
    }

    int fd_;
    bool socket_;
    // Relaxed ordering is enough because the flag publishes no other data.
    std::atomic<bool> gone_{false};
};

class LinuxHidBus final : public HidBus {
public:
    std::vector<std::string> list() override {
        std::vector<std::string> names;
        std::string dir = hid_root() + "/sys/class/hidraw";
        // A directory that cannot be opened gives an empty list, not an error. "." and ".." are
        // dropped by hidraw_order.
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
            closedir(d);
        }
        return hidraw_order(names);
    }

    bool identify(const std::string& entry, HidIdentity& id) override {
        std::string path = hid_root() + "/sys/class/hidraw/" + entry + "/device/uevent";
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        // A uevent file is a few hundred bytes; more than this is not one.
        char text[4096];
        ssize_t n = ::read(fd, text, sizeof text);
        close(fd);
        if (n <= 0) return false;
        return parse_hid_uevent(std::string(text, static_cast<size_t>(n)), id);
    }

    // The kind of node found at the path, not the environment variable, decides between socket and
    // hidraw.
    std::unique_ptr<HidDevice> open(const std::string& entry) override {
        std::string path = hid_root() + "/dev/" + entry;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return nullptr;
        if (S_ISSOCK(st.st_mode)) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // The terminating zero must fit too, hence >= and the size() + 1 in the copy.
            if (path.size() >= sizeof addr.sun_path) return nullptr;
            memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            // Sequenced packets keep message boundaries, so one recv yields one report.
            int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            if (fd < 0) return nullptr;
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                close(fd);
                return nullptr;
            }
            return std::make_unique<LinuxHidDevice>(fd, true);
        }
        // O_NONBLOCK keeps a read from hanging if the report that poll announced is no longer
        // there.
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        return std::make_unique<LinuxHidDevice>(fd, false);
    }
};

// Reads hexadecimal digits from pos and leaves pos on the first character that is not one. False
// when there is no digit or more than max_digits; with the callers' 8 the value fits in 32 bits,
// so it cannot overflow.
bool parse_hex(const std::string& text, size_t& pos, size_t max_digits, unsigned long& out) {
    size_t start = pos;
    out = 0;
    while (pos < text.size() && isxdigit(static_cast<unsigned char>(text[pos]))) {
        if (pos - start == max_digits) return false;
        char c = text[pos++];
        // Setting bit 0x20 folds upper case to lower: 'B' becomes 'b', giving 1 + 10 = 11.
        int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        out = out * 16 + static_cast<unsigned long>(v);
    }
    return pos > start;
}

}  // namespace

// The first HID_ID line decides the result. "HID_ID=0005:00001234:0000ABCD" gives bus 5, vendor
// 0x1234 and product 0xABCD. id is written only after all three fields have passed, so a failure
// leaves it unchanged.
bool parse_hid_uevent(const std::string& text, HidIdentity& id) {
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        if (text.compare(line, 7, "HID_ID=") == 0) {
            std::string v = text.substr(line + 7, end - line - 7);
            size_t pos = 0;
            unsigned long bus, vendor, product;
            // Each field is up to eight hexadecimal digits; the IDs are 16-bit.
            if (!parse_hex(v, pos, 8, bus) || pos >= v.size() || v[pos++] != ':') return false;
            if (!parse_hex(v, pos, 8, vendor) || pos >= v.size() || v[pos++] != ':') return false;
            // Anything after the last digit, even a space, refuses the line.
            if (!parse_hex(v, pos, 8, product) || pos != v.size()) return false;
            if (bus > 0xFFFF || vendor > 0xFFFF || product > 0xFFFF) return false;
            id.bus = static_cast<uint16_t>(bus);
            id.vendor = static_cast<uint16_t>(vendor);
            id.product = static_cast<uint16_t>(product);
            return true;
        }
        line = end + 1;
    }
    return false;
}

std::vector<std::string> hidraw_order(const std::vector<std::string>& names) {
    std::vector<std::pair<unsigned long, std::string>> found;
    for (const std::string& n : names) {
        // Six letters and at most nine digits: 999999999 fits an unsigned long of 32 bits, so
        // strtoul cannot overflow.
        if (n.size() <= 6 || n.compare(0, 6, "hidraw") != 0 || n.size() > 6 + 9) continue;
        if (!std::all_of(n.begin() + 6, n.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        found.emplace_back(strtoul(n.c_str() + 6, nullptr, 10), n);
    }
    // Pairs compare by number first and by name on a tie, so "hidraw01" comes before "hidraw1".
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
}

HidBus& linux_hid_bus() {
    static LinuxHidBus bus;  // stateless: it holds no run-time state
    return bus;
}

}  // namespace zor::platform
