// The socket kit's thread and operations. The thread blocks in the socket-set check
// (with a timeout, so that changes to the set and the stop request are seen), accepts
// connections, moves received bytes into per-socket queues and posts one SDL user
// event per accept, per batch of data and per close. Sockets are closed by the thread
// only, after the session asked for it, so the set never holds a freed socket.
#include "net/socket_kit.h"

#include <SDL/SDL_net.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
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

// How long one socket-set check may block: the longest delay before the thread sees a
// new socket, a close request, a drained queue or the stop request.
constexpr Uint32 kCheckTimeoutMs = 50;
// Received bytes queued per socket before the thread stops reading it; the peer then
// waits in TCP's own flow control until the session has read the queue down.
constexpr size_t kQueueLimit = 256 * 1024;
constexpr int kRecvChunk = 16384;
constexpr int kErrorTexts = 8;

struct KitSocket {
    TCPsocket tcp = nullptr;
    bool used = false;
    bool listening = false;
    bool peer_gone = false;    // the peer closed the connection or it failed
    bool close_asked = false;  // the session closed it; the thread lets it go
    bool paused = false;       // left out of the set while its queue is full
    unsigned generation = 0;   // bumped when the number is freed
    bool accept_due = false;
    bool data_due = false;
    bool data_posted = false;  // a data event is in the SDL queue, not yet taken
    bool close_due = false;
    std::mutex queue_lock;
    std::string queue;  // received bytes not yet read; guarded by queue_lock
};

struct Kit {
    std::mutex lock;  // every socket field except the queues, and the fields below
    std::array<KitSocket, kMaxSockets> sockets;
    std::thread thread;
    bool running = false;
    std::atomic<bool> stop{false};
    bool set_changed = true;
    std::string error;
    std::array<std::string, kErrorTexts> event_errors;
    unsigned error_count = 0;
    Stats stats;
    // A datagram to this loopback socket wakes the thread from its check at once when
    // the set must change (a socket opened or closed, a full queue read down).
    UDPsocket wake = nullptr;
    UDPpacket* wake_packet = nullptr;

    // A process that ends without the quit sequence still lets its thread finish.
    ~Kit();
};

Kit g_kit;

void wake_thread() {
    if (g_kit.wake && g_kit.wake_packet) SDLNet_UDP_Send(g_kit.wake, -1, g_kit.wake_packet);
}

void drain_wake() {
    while (SDLNet_UDP_Recv(g_kit.wake, g_kit.wake_packet) > 0) {
    }
}

bool open_wake() {
    g_kit.wake = SDLNet_UDP_Open(0);
    if (!g_kit.wake) return false;
    g_kit.wake_packet = SDLNet_AllocPacket(16);
    IPaddress* self = SDLNet_UDP_GetPeerAddress(g_kit.wake, -1);
    if (!g_kit.wake_packet || !self) return false;
    SDLNet_ResolveHost(&g_kit.wake_packet->address, "127.0.0.1", 0);
    g_kit.wake_packet->address.port = self->port;
    g_kit.wake_packet->len = 1;
    g_kit.wake_packet->data[0] = 0;
    return true;
}

void close_wake() {
    if (g_kit.wake) SDLNet_UDP_Close(g_kit.wake);
    if (g_kit.wake_packet) SDLNet_FreePacket(g_kit.wake_packet);
    g_kit.wake = nullptr;
    g_kit.wake_packet = nullptr;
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

// The lowest free number from `from` on, or -1. Caller holds the lock.
int free_number(int from) {
    for (int s = from; s < kMaxSockets; ++s)
        if (!g_kit.sockets[s].used) return s;
    return -1;
}

// Takes a socket number for tcp. Caller holds the lock.
void occupy(int s, TCPsocket tcp, bool listening) {
    KitSocket& k = g_kit.sockets[s];
    k.tcp = tcp;
    k.used = true;
    k.listening = listening;
    k.peer_gone = k.close_asked = k.paused = false;
    k.accept_due = k.data_due = k.data_posted = k.close_due = false;
    {
        std::lock_guard<std::mutex> q(k.queue_lock);
        k.queue.clear();
    }
    g_kit.set_changed = true;
    ++g_kit.stats.open_sockets;
}

// Closes and frees a socket. Caller holds the lock; only the thread (or shut_down,
// after the thread ended) calls this.
void release(int s) {
    KitSocket& k = g_kit.sockets[s];
    if (k.tcp) SDLNet_TCP_Close(k.tcp);
    k.tcp = nullptr;
    k.used = false;
    ++k.generation;
    {
        std::lock_guard<std::mutex> q(k.queue_lock);
        std::string().swap(k.queue);
    }
    g_kit.set_changed = true;
    --g_kit.stats.open_sockets;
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

struct Watched {
    int socket;
    TCPsocket tcp;
    bool listening;
};

// Lets closed sockets go and rebuilds the set when it changed. Caller holds the lock.
void refresh_set(SDLNet_SocketSet set, std::vector<Watched>& watched) {
    for (int s = 0; s < kMaxSockets; ++s)
        if (g_kit.sockets[s].used && g_kit.sockets[s].close_asked) {
            for (auto it = watched.begin(); it != watched.end(); ++it)
                if (it->socket == s) {
                    SDLNet_TCP_DelSocket(set, it->tcp);
                    watched.erase(it);
                    break;
                }
            release(s);
        }
    if (!g_kit.set_changed) return;
    g_kit.set_changed = false;
    for (const Watched& w : watched) SDLNet_TCP_DelSocket(set, w.tcp);
    watched.clear();
    for (int s = 0; s < kMaxSockets; ++s) {
        KitSocket& k = g_kit.sockets[s];
        if (!k.used || k.peer_gone || !k.tcp) continue;
        if (!k.listening) {
            std::lock_guard<std::mutex> q(k.queue_lock);
            k.paused = k.queue.size() >= kQueueLimit;
            if (k.paused) continue;
        }
        if (SDLNet_TCP_AddSocket(set, k.tcp) < 0) continue;
        watched.push_back(Watched{s, k.tcp, k.listening});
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
    std::lock_guard<std::mutex> hold(g_kit.lock);
    int s = free_number(1);
    if (s < 0) {
        // No number left: the connection is closed at once rather than left pending,
        // which would keep the listening socket ready forever.
        SDLNet_TCP_Close(c);
        return;
    }
    occupy(s, c, false);
    g_kit.sockets[s].accept_due = true;
}

void receive_on(int s, TCPsocket tcp, char* buf) {
    int n = SDLNet_TCP_Recv(tcp, buf, kRecvChunk);
    std::lock_guard<std::mutex> hold(g_kit.lock);
    KitSocket& k = g_kit.sockets[s];
    if (k.close_asked) return;  // closed by the session: nothing more is reported
    if (n <= 0) {
        k.peer_gone = true;
        k.close_due = true;
        g_kit.set_changed = true;
        return;
    }
    bool full;
    {
        std::lock_guard<std::mutex> q(k.queue_lock);
        k.queue.append(buf, static_cast<size_t>(n));
        full = k.queue.size() >= kQueueLimit;
    }
    if (full) g_kit.set_changed = true;
    k.data_due = true;
}

void thread_main() {
    SDLNet_SocketSet set = SDLNet_AllocSocketSet(kMaxSockets);
    if (!set) {
        post_error(std::string("Couldn't create the socket set: ") + SDLNet_GetError());
        return;
    }
    std::vector<Watched> watched;
    std::vector<char> buf(kRecvChunk);
    SDLNet_UDP_AddSocket(set, g_kit.wake);
    while (!g_kit.stop.load()) {
        {
            std::lock_guard<std::mutex> hold(g_kit.lock);
            refresh_set(set, watched);
        }
        int ready = SDLNet_CheckSockets(set, kCheckTimeoutMs);
        {
            std::lock_guard<std::mutex> hold(g_kit.lock);
            ++g_kit.stats.wakeups;
        }
        if (ready < 0) {
            post_error(std::string("Socket check failed: ") + strerror(errno));
            SDL_Delay(kCheckTimeoutMs);  // a lasting failure must not turn into a busy loop
        } else if (ready > 0) {
            if (SDLNet_SocketReady(g_kit.wake)) drain_wake();
            for (const Watched& w : watched) {
                if (!SDLNet_SocketReady(w.tcp)) continue;
                if (w.listening)
                    accept_on(w.tcp);
                else
                    receive_on(w.socket, w.tcp, buf.data());
            }
        }
        std::lock_guard<std::mutex> hold(g_kit.lock);
        post_due();
    }
    for (const Watched& w : watched) SDLNet_TCP_DelSocket(set, w.tcp);
    SDLNet_UDP_DelSocket(set, g_kit.wake);
    SDLNet_FreeSocketSet(set);
}

// Opens a TCP socket to ip (listening when ip has no host) and gives it the lowest
// free number; -1 with the error text set when either fails.
int open_socket(IPaddress& ip, bool listening) {
    TCPsocket tcp = SDLNet_TCP_Open(&ip);
    if (!tcp) {
        set_error(SDLNet_GetError());
        return -1;
    }
    std::lock_guard<std::mutex> hold(g_kit.lock);
    int s = free_number(0);
    if (s < 0) {
        SDLNet_TCP_Close(tcp);
        g_kit.error = "Too many sockets";
        return -1;
    }
    occupy(s, tcp, listening);
    wake_thread();
    return s;
}

}  // namespace

int initialise() {
    if (g_kit.running) return 0;
    g_kit.stop = false;
    if (!open_wake()) {
        set_error(std::string("Couldn't open the kit's wake-up socket: ") + SDLNet_GetError());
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
        int fd = listening_descriptor(port);
        if (fd >= 0) ::listen(fd, SOMAXCONN);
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
    {
        std::lock_guard<std::mutex> q(k.queue_lock);
        n = std::min(k.queue.size(), static_cast<size_t>(max));
        memcpy(buf, k.queue.data(), n);
        k.queue.erase(0, n);
    }
    if (k.paused && n > 0) {
        g_kit.set_changed = true;
        wake_thread();
    }
    return static_cast<int>(n);
}

int send(int socket, const void* data, int len) {
    if (socket < 0 || socket >= kMaxSockets || len < 0) return -1;
    TCPsocket tcp;
    {
        std::lock_guard<std::mutex> hold(g_kit.lock);
        KitSocket& k = g_kit.sockets[socket];
        if (!k.used || k.close_asked || k.listening || !k.tcp) return -1;
        tcp = k.tcp;
    }
    // The socket stays open while this runs: only the thread closes sockets, and only
    // those that the session (the caller's thread) asked to close.
    // A peer that has gone raises SIGPIPE on the write; it is held back on this thread
    // and consumed, so a vanished peer is a failed send, never the end of the process.
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    int sent = SDLNet_TCP_Send(tcp, data, len);
    if (sent < len) {
        struct timespec zero = {0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    return sent < len ? -1 : sent;
}

void close(int socket) {
    if (socket < 0 || socket >= kMaxSockets) return;
    std::lock_guard<std::mutex> hold(g_kit.lock);
    KitSocket& k = g_kit.sockets[socket];
    if (!k.used || k.close_asked) return;
    k.close_asked = true;
    g_kit.set_changed = true;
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
    g_kit.set_changed = true;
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
