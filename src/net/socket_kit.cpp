// The socket kit's thread and operations. The thread waits in poll() on every socket
// (with a timeout, so that the stop request is seen even if a wake-up is lost),
// accepts connections, moves received bytes into per-socket queues, writes on the
// bytes that peers had not taken when they were sent, and posts one SDL user event per
// accept, per batch of data and per close. Sockets are closed by the thread only,
// after the session asked for it, so a descriptor being polled is never a freed one.
#include "net/socket_kit.h"

#include <SDL/SDL_net.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace zor::net::kit {

namespace {

// How long one wait may last: the longest delay before the thread sees the stop
// request when its wake-up byte was lost.
constexpr int kCheckTimeoutMs = 50;
// Received bytes queued per socket before the thread stops reading it; the peer then
// waits in TCP's own flow control until the session has read the queue down.
constexpr size_t kQueueLimit = 256 * 1024;
constexpr int kRecvChunk = 16384;
constexpr int kErrorTexts = 8;
// Writes never wait and never raise SIGPIPE: a vanished peer is a failed send.
constexpr int kSendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;

struct KitSocket {
    TCPsocket tcp = nullptr;
    int fd = -1;  // the system descriptor behind tcp
    bool used = false;
    bool listening = false;
    bool peer_gone = false;    // the peer closed the connection or it failed
    bool close_asked = false;  // the session closed it; the thread lets it go
    bool broken = false;       // a write failed: sends fail from now on
    unsigned generation = 0;   // bumped when the number is freed
    bool accept_due = false;
    bool data_due = false;
    bool data_posted = false;  // a data event is in the SDL queue, not yet taken
    bool close_due = false;
    std::mutex queue_lock;
    std::string queue;  // received bytes not yet read; guarded by queue_lock
    // Bytes sent by the session that the system has not taken yet: out from out_head
    // on. Guarded by the kit's lock, under which every write on the socket happens, so
    // that the session's writes and the thread's stay in order.
    std::string out;
    size_t out_head = 0;

    size_t out_pending() const { return out.size() - out_head; }
};

struct Kit {
    std::mutex lock;  // every socket field except the received queues, and the fields below
    std::array<KitSocket, kMaxSockets> sockets;
    std::thread thread;
    bool running = false;
    std::atomic<bool> stop{false};
    std::string error;
    std::array<std::string, kErrorTexts> event_errors;
    unsigned error_count = 0;
    Stats stats;
    // A byte written to this pipe wakes the thread from its wait at once when what it
    // waits for changes (a socket opened or closed, a full queue read down, bytes to
    // send on).
    int wake_read = -1;
    int wake_write = -1;

    // A process that ends without the quit sequence still lets its thread finish.
    ~Kit();
};

Kit g_kit;

void wake_thread() {
    if (g_kit.wake_write < 0) return;
    char b = 0;
    // A full pipe already holds a wake-up.
    while (::write(g_kit.wake_write, &b, 1) < 0 && errno == EINTR) {
    }
}

void drain_wake() {
    char buf[64];
    while (::read(g_kit.wake_read, buf, sizeof buf) > 0) {
    }
}

bool open_wake() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    g_kit.wake_read = ends[0];
    g_kit.wake_write = ends[1];
    return true;
}

void close_wake() {
    if (g_kit.wake_read >= 0) ::close(g_kit.wake_read);
    if (g_kit.wake_write >= 0) ::close(g_kit.wake_write);
    g_kit.wake_read = g_kit.wake_write = -1;
}

Kit::~Kit() {
    if (!thread.joinable()) return;
    stop = true;
    wake_thread();
    thread.join();
}

void set_error(const std::string& text) {
    std::lock_guard<std::mutex> hold(g_kit.lock);
    g_kit.error = text;
}

// SDL_net does not hand out a socket's descriptor. Each of its sockets begins with the
// `ready` flag that SDL_net.h declares for all of them (SDLNet_GenericSocket), followed
// by the descriptor, which is how SDL_net's own socket sets reach it. What is found
// there is used only if the system confirms it is this socket: a TCP socket that
// listens on `port` (listening) or is connected to the socket's peer address.
int descriptor_of(TCPsocket tcp, bool listening, Uint16 port) {
    int head[2];
    memcpy(head, static_cast<const void*>(tcp), sizeof head);
    int fd = head[1];
    int type = 0;
    int accepting = 0;
    socklen_t len = sizeof type;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
        return -1;
    len = sizeof accepting;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &len) != 0 ||
        (accepting != 0) != listening)
        return -1;
    sockaddr_in a{};
    len = sizeof a;
    if (listening) {
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
            a.sin_family != AF_INET || a.sin_port != port)
            return -1;
        return fd;
    }
    const IPaddress* peer = SDLNet_TCP_GetPeerAddress(tcp);
    if (!peer || getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        a.sin_family != AF_INET || a.sin_addr.s_addr != peer->host || a.sin_port != peer->port)
        return -1;
    return fd;
}

// The lowest free number from `from` on, or -1. Caller holds the lock.
int free_number(int from) {
    for (int s = from; s < kMaxSockets; ++s)
        if (!g_kit.sockets[s].used) return s;
    return -1;
}

// Takes a socket number for tcp. Caller holds the lock.
void occupy(int s, TCPsocket tcp, int fd, bool listening) {
    KitSocket& k = g_kit.sockets[s];
    k.tcp = tcp;
    k.fd = fd;
    k.used = true;
    k.listening = listening;
    k.peer_gone = k.close_asked = k.broken = false;
    k.accept_due = k.data_due = k.data_posted = k.close_due = false;
    {
        std::lock_guard<std::mutex> q(k.queue_lock);
        k.queue.clear();
    }
    k.out.clear();
    k.out_head = 0;
    ++g_kit.stats.open_sockets;
}

// Forgets what waits to be sent, memory included.
void drop_out(KitSocket& k) {
    std::string().swap(k.out);
    k.out_head = 0;
}

// Closes and frees a socket. Caller holds the lock; only the thread (or shut_down,
// after the thread ended) calls this.
void release(int s) {
    KitSocket& k = g_kit.sockets[s];
    if (k.tcp) SDLNet_TCP_Close(k.tcp);
    k.tcp = nullptr;
    k.fd = -1;
    k.used = false;
    ++k.generation;
    {
        std::lock_guard<std::mutex> q(k.queue_lock);
        std::string().swap(k.queue);
    }
    drop_out(k);
    --g_kit.stats.open_sockets;
}

// Writes as much of data as the system takes now: the count written, or -1 when the
// connection failed. Caller holds the lock.
ssize_t write_now(int fd, const char* data, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::send(fd, data + done, len - done, kSendFlags);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return -1;
        }
    }
    return static_cast<ssize_t>(done);
}

// Marks a socket whose write failed: what waits is dropped and sends fail from now
// on. Caller holds the lock.
void break_socket(KitSocket& k) {
    k.broken = true;
    drop_out(k);
}

// Writes on what waits in a socket's queue. Caller holds the lock.
void flush(KitSocket& k) {
    if (k.broken || k.out_pending() == 0) return;
    ssize_t n = write_now(k.fd, k.out.data() + k.out_head, k.out_pending());
    if (n < 0) {
        break_socket(k);
        return;
    }
    k.out_head += static_cast<size_t>(n);
    if (k.out_pending() == 0) drop_out(k);
}

bool push(int kind, int socket, uintptr_t tag) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_USEREVENT;
    e.user.code = kind;
    e.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(socket));
    e.user.data2 = reinterpret_cast<void*>(tag);
    if (SDL_PushEvent(&e) != 0) {
        ++g_kit.stats.post_retries;
        return false;
    }
    ++g_kit.stats.posted;
    return true;
}

// Posts what is due, in order per socket: accept, then data, then close. A full SDL
// queue keeps the rest due for the next pass. Caller holds the lock.
void post_due() {
    for (int s = 0; s < kMaxSockets; ++s) {
        KitSocket& k = g_kit.sockets[s];
        if (!k.used || k.close_asked) continue;
        if (k.accept_due) {
            if (!push(kAcceptEvent, s, k.generation)) return;
            k.accept_due = false;
        }
        if (k.data_due) {
            if (!k.data_posted) {
                if (!push(kDataEvent, s, k.generation)) return;
                k.data_posted = true;
            }
            k.data_due = false;
        }
        if (k.close_due) {
            if (!push(kCloseEvent, s, k.generation)) return;
            k.close_due = false;
        }
    }
}

void post_error(const std::string& text) {
    std::lock_guard<std::mutex> hold(g_kit.lock);
    g_kit.error = text;
    unsigned n = g_kit.error_count++;
    g_kit.event_errors[n % kErrorTexts] = text;
    push(kErrorEvent, -1, n);
}

void take_connection(TCPsocket c);

// One entry of the thread's wait: which socket, and what it waited for.
struct Watched {
    int socket;
    TCPsocket tcp;
    short events;
    bool listening;
};

// Lets closed sockets go and lists what to wait for: every listening socket, every
// connection whose received queue has room (its peer still there), and every
// connection with bytes to send on. Caller holds the lock.
void gather(std::vector<pollfd>& fds, std::vector<Watched>& watched) {
    fds.clear();
    watched.clear();
    fds.push_back(pollfd{g_kit.wake_read, POLLIN, 0});
    for (int s = 0; s < kMaxSockets; ++s) {
        KitSocket& k = g_kit.sockets[s];
        if (!k.used) continue;
        if (k.close_asked) {
            release(s);
            continue;
        }
        short events = 0;
        if (k.listening) {
            events = POLLIN;
        } else {
            if (!k.peer_gone) {
                std::lock_guard<std::mutex> q(k.queue_lock);
                if (k.queue.size() < kQueueLimit) events |= POLLIN;
            }
            if (!k.broken && k.out_pending() > 0) events |= POLLOUT;
        }
        if (!events) continue;
        fds.push_back(pollfd{k.fd, events, 0});
        watched.push_back(Watched{s, k.tcp, events, k.listening});
    }
}

// Takes every pending connection (the listening socket does not block), so that a
// burst of newcomers does not overflow the short backlog SDL_net listens with.
void accept_on(TCPsocket listener) {
    for (int i = 0; i < kMaxSockets; ++i) {
        TCPsocket c = SDLNet_TCP_Accept(listener);
        if (!c) return;
        take_connection(c);
    }
}

void take_connection(TCPsocket c) {
    int fd = descriptor_of(c, false, 0);
    std::lock_guard<std::mutex> hold(g_kit.lock);
    int s = free_number(1);
    if (s < 0 || fd < 0) {
        // No number left (or no descriptor to watch): the connection is closed at
        // once rather than left pending, which would keep the listening socket ready
        // forever.
        SDLNet_TCP_Close(c);
        return;
    }
    occupy(s, c, fd, false);
    g_kit.sockets[s].accept_due = true;
}

void receive_on(int s, int fd, char* buf) {
    ssize_t n = ::recv(fd, buf, kRecvChunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    std::lock_guard<std::mutex> hold(g_kit.lock);
    KitSocket& k = g_kit.sockets[s];
    if (k.close_asked) return;  // closed by the session: nothing more is reported
    if (n <= 0) {
        k.peer_gone = true;
        k.close_due = true;
        return;
    }
    {
        std::lock_guard<std::mutex> q(k.queue_lock);
        k.queue.append(buf, static_cast<size_t>(n));
    }
    k.data_due = true;
}

void thread_main() {
    std::vector<pollfd> fds;
    std::vector<Watched> watched;
    std::vector<char> buf(kRecvChunk);
    while (!g_kit.stop.load()) {
        {
            std::lock_guard<std::mutex> hold(g_kit.lock);
            gather(fds, watched);
        }
        int ready = poll(fds.data(), fds.size(), kCheckTimeoutMs);
        int failure = errno;
        {
            std::lock_guard<std::mutex> hold(g_kit.lock);
            ++g_kit.stats.wakeups;
        }
        if (ready < 0 && failure != EINTR) {
            post_error(std::string("Socket check failed: ") + strerror(failure));
            SDL_Delay(kCheckTimeoutMs);  // a lasting failure must not turn into a busy loop
        } else if (ready > 0) {
            if (fds[0].revents) drain_wake();
            for (size_t i = 0; i < watched.size(); ++i) {
                const Watched& w = watched[i];
                short got = fds[i + 1].revents;
                if (!got) continue;
                if (w.listening) {
                    accept_on(w.tcp);
                    continue;
                }
                // An error or hang-up shows in the write when bytes wait, and in the
                // read otherwise; either way the socket leaves the wait.
                if ((w.events & POLLOUT) && (got & (POLLOUT | POLLERR | POLLHUP))) {
                    std::lock_guard<std::mutex> hold(g_kit.lock);
                    KitSocket& k = g_kit.sockets[w.socket];
                    if (!k.close_asked) flush(k);
                }
                if ((w.events & POLLIN) && (got & (POLLIN | POLLERR | POLLHUP)))
                    receive_on(w.socket, fds[i + 1].fd, buf.data());
            }
        }
        std::lock_guard<std::mutex> hold(g_kit.lock);
        post_due();
    }
}

// Opens a TCP socket to ip (listening when ip has no host) and gives it the lowest
// free number; -1 with the error text set when either fails.
int open_socket(IPaddress& ip, bool listening) {
    TCPsocket tcp = SDLNet_TCP_Open(&ip);
    if (!tcp) {
        set_error(SDLNet_GetError());
        return -1;
    }
    int fd = descriptor_of(tcp, listening, ip.port);
    std::lock_guard<std::mutex> hold(g_kit.lock);
    int s = free_number(0);
    if (s < 0 || fd < 0) {
        SDLNet_TCP_Close(tcp);
        g_kit.error = s < 0 ? "Too many sockets" : "Couldn't reach the socket's descriptor";
        return -1;
    }
    occupy(s, tcp, fd, listening);
    wake_thread();
    return s;
}

}  // namespace

int initialise() {
    if (g_kit.running) return 0;
    g_kit.stop = false;
    if (!open_wake()) {
        set_error(std::string("Couldn't open the kit's wake-up pipe: ") + strerror(errno));
        close_wake();
        return -1;
    }
    try {
        g_kit.thread = std::thread(thread_main);
    } catch (const std::system_error& e) {
        set_error(std::string("Couldn't start the socket thread: ") + e.what());
        close_wake();
        return -1;
    }
    g_kit.running = true;
    return 0;
}

std::string error_text() {
    std::lock_guard<std::mutex> hold(g_kit.lock);
    return g_kit.error;
}

int listening_descriptor(int port) {
    long most = sysconf(_SC_OPEN_MAX);
    if (most <= 0 || most > 65536) most = 65536;
    for (int fd = 0; fd < most; ++fd) {
        int accepting = 0;
        socklen_t len = sizeof accepting;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &len) != 0 || !accepting)
            continue;
        sockaddr_storage a{};
        len = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) continue;
        int bound = -1;
        if (a.ss_family == AF_INET)
            bound = ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
        else if (a.ss_family == AF_INET6)
            bound = ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
        if (bound == port) return fd;
    }
    return -1;
}

int listen(int port) {
    IPaddress ip;
    if (SDLNet_ResolveHost(&ip, nullptr, static_cast<Uint16>(port)) != 0) {
        set_error(SDLNet_GetError());
        return -1;
    }
    int s = open_socket(ip, true);
    // SDL_net listens with a backlog of 5. When more players join at once than that
    // while the thread is busy, the system drops their handshakes and retries them only
    // seconds later, long enough for GET_CLIENT_NUMBER to give up on them. Listening
    // again on the same descriptor keeps the socket and only widens its queue.
    if (s >= 0) {
        std::lock_guard<std::mutex> hold(g_kit.lock);
        ::listen(g_kit.sockets[s].fd, SOMAXCONN);
    }
    return s;
}

int connect(const char* host, int port) {
    IPaddress ip;
    if (!host || SDLNet_ResolveHost(&ip, host, static_cast<Uint16>(port)) != 0) {
        set_error(std::string("Couldn't resolve host ") + (host ? host : ""));
        return -1;
    }
    // SDL_net treats the any-address as a request to listen; as a destination it is
    // no host at all.
    if (ip.host == INADDR_ANY) {
        set_error(std::string("Couldn't resolve host ") + host);
        return -1;
    }
    return open_socket(ip, false);
}

int read(int socket, char* buf, int max) {
    if (socket < 0 || socket >= kMaxSockets || max <= 0) return 0;
    std::lock_guard<std::mutex> hold(g_kit.lock);
    KitSocket& k = g_kit.sockets[socket];
    if (!k.used || k.close_asked) return 0;
    size_t n;
    bool was_full;
    {
        std::lock_guard<std::mutex> q(k.queue_lock);
        was_full = k.queue.size() >= kQueueLimit;
        n = std::min(k.queue.size(), static_cast<size_t>(max));
        memcpy(buf, k.queue.data(), n);
        k.queue.erase(0, n);
    }
    // The thread stopped reading a full queue; it reads again now that there is room.
    if (was_full && n > 0) wake_thread();
    return static_cast<int>(n);
}

int send(int socket, const void* data, int len) {
    if (socket < 0 || socket >= kMaxSockets || len < 0 || (len > 0 && !data)) return -1;
    auto size = static_cast<size_t>(len);
    std::lock_guard<std::mutex> hold(g_kit.lock);
    KitSocket& k = g_kit.sockets[socket];
    if (!k.used || k.close_asked || k.listening || k.broken) return -1;
    // All or nothing: a send that does not fit leaves the stream as it was, so the
    // peer never sees part of one.
    if (k.out_pending() + size > kSendQueueLimit) return -1;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    // Bytes may go straight to the system only while nothing waits before them.
    if (k.out_pending() == 0) {
        ssize_t n = write_now(k.fd, bytes, size);
        if (n < 0) {
            break_socket(k);
            return -1;
        }
        done = static_cast<size_t>(n);
    }
    if (done < size) {
        // What the peer has taken is cut off once it outweighs what still waits, so the
        // buffer stays within twice the bound however long the peer lags.
        if (k.out_head > 0 && k.out_head >= k.out_pending()) {
            k.out.erase(0, k.out_head);
            k.out_head = 0;
        }
        k.out.append(bytes + done, size - done);
        wake_thread();
    }
    return len;
}

void close(int socket) {
    if (socket < 0 || socket >= kMaxSockets) return;
    std::lock_guard<std::mutex> hold(g_kit.lock);
    KitSocket& k = g_kit.sockets[socket];
    if (!k.used || k.close_asked) return;
    k.close_asked = true;
    drop_out(k);
    wake_thread();
}

void shut_down() {
    if (!g_kit.running) return;
    g_kit.stop = true;
    wake_thread();
    if (g_kit.thread.joinable()) g_kit.thread.join();
    close_wake();
    std::lock_guard<std::mutex> hold(g_kit.lock);
    for (int s = 0; s < kMaxSockets; ++s)
        if (g_kit.sockets[s].used) release(s);
    g_kit.running = false;
    g_kit.stats = Stats{};
}

bool is_kit_event(const SDL_Event& e) {
    return e.type == SDL_USEREVENT;
}

int event_kind(const SDL_Event& e) {
    return e.user.code;
}

int event_socket(const SDL_Event& e) {
    return static_cast<int>(reinterpret_cast<intptr_t>(e.user.data1));
}

std::string event_error(const SDL_Event& e) {
    auto n = static_cast<unsigned>(reinterpret_cast<uintptr_t>(e.user.data2));
    std::lock_guard<std::mutex> hold(g_kit.lock);
    return g_kit.event_errors[n % kErrorTexts];
}

bool take_event(const SDL_Event& e) {
    int kind = event_kind(e);
    if (kind == kErrorEvent) return true;
    int s = event_socket(e);
    if (s < 0 || s >= kMaxSockets) return false;
    auto generation = static_cast<unsigned>(reinterpret_cast<uintptr_t>(e.user.data2));
    std::lock_guard<std::mutex> hold(g_kit.lock);
    KitSocket& k = g_kit.sockets[s];
    if (!k.used || k.close_asked || k.generation != generation) return false;
    if (kind == kDataEvent) k.data_posted = false;
    return true;
}

Stats stats() {
    std::lock_guard<std::mutex> hold(g_kit.lock);
    return g_kit.stats;
}

}  // namespace zor::net::kit
