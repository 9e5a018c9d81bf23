// The socket kit on its own: numbering, events in order, queued reads, sends, closes,
// stale events, a full SDL queue, a thread that sleeps while nothing happens, a
// listening queue long enough for a crowd joining at once, and sends to peers that
// read slowly or not at all.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

#include "net_test_support.h"

namespace zor::net::testing {
namespace {

class KitTest : public ::testing::Test {
   protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_EQ(SDLNet_Init(), 0);
        ASSERT_EQ(kit::initialise(), 0);
        port = free_port();
    }
    void TearDown() override {
        kit::shut_down();
        SDLNet_Quit();
        SDL_Quit();
    }
    // The next kit event within ms.
    bool next_event(SDL_Event& e, int ms = 2000) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (SDL_PollEvent(&e) && kit::is_kit_event(e)) return true;
            SDL_Delay(1);
        }
        return false;
    }
    int port = 0;
};

TEST_F(KitTest, AcceptDataSendAndCloseInOrder) {
    int listener = kit::listen(port);
    EXPECT_EQ(listener, 0);
    int out = kit::connect("127.0.0.1", port);
    SDL_Event e;
    ASSERT_TRUE(next_event(e));
    EXPECT_EQ(kit::event_kind(e), kit::kAcceptEvent);
    int in = kit::event_socket(e);
    // The lowest free numbers; the two ends are numbered at once by this thread and the
    // kit's (accepting), so either may come first.
    EXPECT_EQ(std::min(out, in), 1);
    EXPECT_EQ(std::max(out, in), 2);
    EXPECT_TRUE(kit::take_event(e));
    // Bytes sent one way are queued on the other socket and read in pieces.
    std::string payload(40000, 'q');
    payload[0] = 'a';
    payload[39999] = 'b';
    ASSERT_EQ(kit::send(out, payload.data(), static_cast<int>(payload.size())), 40000);
    ASSERT_TRUE(next_event(e));
    EXPECT_EQ(kit::event_kind(e), kit::kDataEvent);
    EXPECT_EQ(kit::event_socket(e), in);
    EXPECT_TRUE(kit::take_event(e));
    std::string got;
    char buf[16384];
    auto end = Clock::now() + std::chrono::seconds(3);
    while (got.size() < payload.size() && Clock::now() < end) {
        int n = kit::read(in, buf, 16383);
        EXPECT_LE(n, 16383);
        if (n > 0)
            got.append(buf, static_cast<size_t>(n));
        else
            SDL_Delay(2);
    }
    EXPECT_EQ(got, payload);
    EXPECT_EQ(kit::read(in, buf, 16383), 0);
    // The peer closes: a close event, and sends to it fail from then on.
    kit::close(out);
    bool closed = false;
    while (!closed && next_event(e)) {
        if (kit::event_kind(e) == kit::kCloseEvent && kit::event_socket(e) == in) closed = true;
    }
    EXPECT_TRUE(closed);
    kit::close(in);
    EXPECT_EQ(kit::send(in, "x", 1), -1);
    EXPECT_EQ(kit::send(listener, "x", 1), -1);
    EXPECT_EQ(kit::send(99, "x", 1), -1);
    EXPECT_EQ(kit::send(-1, "x", 1), -1);
    EXPECT_EQ(kit::read(kit::kMaxSockets, buf, 10), 0);
}

TEST_F(KitTest, EventsOfAClosedSocketAreStale) {
    kit::listen(port);
    int out = kit::connect("127.0.0.1", port);
    SDL_Event accepted;
    ASSERT_TRUE(next_event(accepted));
    int in = kit::event_socket(accepted);
    ASSERT_TRUE(kit::take_event(accepted));
    ASSERT_EQ(kit::send(out, "hello", 5), 5);
    SDL_Delay(200);  // the data event is in the queue
    kit::close(in);
    SDL_Event e;
    ASSERT_TRUE(next_event(e));
    EXPECT_EQ(kit::event_kind(e), kit::kDataEvent);
    EXPECT_FALSE(kit::take_event(e));
    // The number is given to a newcomer once the thread has let the old socket go
    // (the listener and `out` stay open).
    auto end = Clock::now() + std::chrono::seconds(5);
    while (kit::stats().open_sockets > 2 && Clock::now() < end) SDL_Delay(5);
    // The new connection's two ends are numbered at once by two threads (this one and
    // the kit's, accepting), so either end may get the old number.
    int again = kit::connect("127.0.0.1", port);
    // (The first socket's peer sees its end closed.)
    while (next_event(e) && kit::event_kind(e) != kit::kAcceptEvent) {
    }
    EXPECT_EQ(kit::event_kind(e), kit::kAcceptEvent);
    EXPECT_TRUE(again == in || kit::event_socket(e) == in)
        << "new ends " << again << " and " << kit::event_socket(e) << ", old " << in;
    EXPECT_TRUE(kit::take_event(e));
    EXPECT_FALSE(kit::take_event(accepted));  // the old socket's event stays stale
}

TEST_F(KitTest, AFullEventQueueDelaysEventsWithoutLosingThem) {
    kit::listen(port);
    // Fill SDL's queue with events of another kind.
    SDL_Event filler;
    memset(&filler, 0, sizeof filler);
    filler.type = SDL_ACTIVEEVENT;
    int pushed = 0;
    while (SDL_PushEvent(&filler) == 0 && pushed < 1000) ++pushed;
    ASSERT_LT(pushed, 1000);
    std::vector<int> outs;
    for (int i = 0; i < 5; ++i) outs.push_back(kit::connect("127.0.0.1", port));
    SDL_Delay(300);
    EXPECT_GT(kit::stats().post_retries, 0);
    int accepts = 0;
    SDL_Event e;
    auto end = Clock::now() + std::chrono::seconds(3);
    while (accepts < 5 && Clock::now() < end) {
        if (!SDL_PollEvent(&e)) {
            SDL_Delay(1);
            continue;
        }
        if (kit::is_kit_event(e) && kit::event_kind(e) == kit::kAcceptEvent) ++accepts;
    }
    EXPECT_EQ(accepts, 5);
}

TEST_F(KitTest, TheThreadSleepsWhileNothingHappens) {
    kit::listen(port);
    std::vector<int> outs;
    for (int i = 0; i < 20; ++i) {
        outs.push_back(kit::connect("127.0.0.1", port));
        SDL_Delay(5);  // SDL_net listens with a short backlog
    }
    SDL_Event e;
    while (next_event(e, 300)) {
    }
    long before = kit::stats().wakeups;
    SDL_Delay(1000);
    long woken = kit::stats().wakeups - before;
    // One wake-up per check timeout at most (about 20 a second), not a busy loop.
    EXPECT_LE(woken, 30);
    EXPECT_GE(woken, 5);
    EXPECT_EQ(kit::stats().open_sockets, 41);
}

// SDL_net's own backlog is 5; the kit widens it. For a listening socket the system
// reports the queue's length limit in tcpi_sacked.
TEST_F(KitTest, ListeningQueueTakesACrowdJoiningAtOnce) {
    ASSERT_GE(kit::listen(port), 0);
    int fd = kit::listening_descriptor(port);
    ASSERT_GE(fd, 0);
    tcp_info info{};
    socklen_t len = sizeof info;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
    EXPECT_GE(info.tcpi_sacked, 101u);  // every client the server takes, at once
    EXPECT_EQ(kit::listening_descriptor(free_port()), -1);

    // 120 connections made as fast as the system allows are all accepted.
    std::vector<int> outs;
    for (int i = 0; i < 120; ++i) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        outs.push_back(c);
    }
    int accepts = 0;
    SDL_Event e;
    while (accepts < 120 && next_event(e, 3000)) {
        if (kit::event_kind(e) == kit::kAcceptEvent) ++accepts;
        kit::take_event(e);
    }
    // The kit numbers at most 127 sockets; the listener holds one.
    EXPECT_EQ(accepts, 120);
    for (int c : outs) ::close(c);
}

// The offset of the first byte where two texts differ, or npos when they are equal.
size_t first_difference(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : n;
}

// A send may not wait for the peer: what the peer has not taken waits in the kit, and
// reaches it whole and in order once it reads, also while more sends follow. Past the
// bound a send is refused and leaves nothing of itself on the stream.
TEST_F(KitTest, SendsWaitForASlowPeerInOrderUpToTheBound) {
    FakeServer server(port);
    ASSERT_TRUE(server.ok());
    int out = kit::connect("127.0.0.1", port);
    ASSERT_GE(out, 0);
    Peer peer = server.accept();
    ASSERT_GE(peer.fd(), 0);
    Rescue rescue(peer.fd(), 15000);
    constexpr size_t kChunk = 15000;
    // Far more than the bound and every buffer of the system together.
    const int most = static_cast<int>((kit::kSendQueueLimit + (64u << 20)) / kChunk);
    std::string sent;
    int refused = -1;
    for (int k = 0; k < most && refused < 0; ++k) {
        std::string chunk = numbered(k, kChunk);
        if (kit::send(out, chunk.data(), static_cast<int>(kChunk)) < 0)
            refused = k;
        else
            sent += chunk;
    }
    ASSERT_GE(refused, 0) << "no send was refused";
    // The bound refused it, not a full system buffer.
    EXPECT_GT(sent.size() + kChunk, kit::kSendQueueLimit);

    // The peer reads a little at a time while further chunks follow those waiting;
    // those refused while the queue is full leave no trace.
    std::string got;
    int more = 0;
    auto end = Clock::now() + std::chrono::seconds(10);
    for (int k = refused + 1; more < 40 && Clock::now() < end; ++k) {
        got += peer.receive_exactly(std::min<size_t>(64 * 1024, sent.size() - got.size()));
        std::string chunk = numbered(k, kChunk);
        if (kit::send(out, chunk.data(), static_cast<int>(kChunk)) < 0) continue;
        sent += chunk;
        ++more;
    }
    EXPECT_EQ(more, 40);
    got += peer.receive_exactly(sent.size() - got.size(), 10000);
    rescue.finish();
    EXPECT_FALSE(rescue.fired()) << "a send blocked on the peer";
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_EQ(first_difference(got, sent), std::string::npos);
    EXPECT_EQ(peer.receive(200), "");
    // Nothing waits any more: a send goes straight out.
    ASSERT_EQ(kit::send(out, "end", 3), 3);
    EXPECT_EQ(peer.receive_exactly(3), "end");
}

// Closing a socket, or shutting the kit down, with bytes waiting for a peer that does
// not read returns at once; the sockets are let go and the peers see the close.
TEST_F(KitTest, WaitingBytesHoldUpNeitherCloseNorShutDown) {
    FakeServer server(port);
    ASSERT_TRUE(server.ok());
    int a = kit::connect("127.0.0.1", port);
    Peer pa = server.accept();
    int b = kit::connect("127.0.0.1", port);
    Peer pb = server.accept();
    ASSERT_GE(pa.fd(), 0);
    ASSERT_GE(pb.fd(), 0);
    Rescue ra(pa.fd(), 15000);
    Rescue rb(pb.fd(), 15000);
    std::string chunk(16384, 'c');
    for (int s : {a, b}) {
        int n = 0;
        while (n < 5000 && kit::send(s, chunk.data(), static_cast<int>(chunk.size())) > 0) ++n;
        EXPECT_LT(n, 5000) << "socket " << s << " took everything";
    }
    kit::close(a);
    auto end = Clock::now() + std::chrono::seconds(5);
    while (kit::stats().open_sockets > 1 && Clock::now() < end) SDL_Delay(5);
    EXPECT_EQ(kit::stats().open_sockets, 1);
    EXPECT_EQ(kit::send(a, "x", 1), -1);
    kit::shut_down();
    EXPECT_EQ(kit::stats().open_sockets, 0);
    ra.finish();
    rb.finish();
    EXPECT_FALSE(ra.fired() || rb.fired()) << "a send blocked on a peer";
    EXPECT_TRUE(pa.sees_close(5000));
    EXPECT_TRUE(pb.sees_close(5000));
}

}  // namespace
}  // namespace zor::net::testing
