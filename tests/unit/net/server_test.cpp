// A runtime serving scripted peers on loopback: the wire units byte for byte, the
// lock-step relay, and peers that misbehave.
#include <atomic>
#include <vector>

#include "net_test_support.h"

namespace zor::net::testing {
namespace {

class ServerTest : public NetTest {
   protected:
    void SetUp() override {
        NetTest::SetUp();
        ASSERT_TRUE(exec(port_tag() +
                         "<ENABLE_SERVER><INT n><INT a><FLOAT f><STRING s><MATRIX m[4]>"
                         "<INT clients><INT biggest><INT st><GET_CLIENT_NUMBER n>"));
        ASSERT_EQ(int_of("n"), 0);
    }
    // Connects a peer and takes its client number unit.
    Peer join(const std::string& expected_number) {
        Peer p;
        EXPECT_TRUE(p.connect(port));
        std::string got;
        pump_until([&] {
            got += p.take();
            return got.size() >= expected_number.size() + 1;
        });
        EXPECT_EQ(got, unit(expected_number));
        return p;
    }
    // A peer's data and the server's answer to it.
    std::string exchange(Peer& p, const std::string& data) {
        EXPECT_TRUE(p.send(data));
        std::string got;
        pump_until([&] {
            got += p.take();
            return !got.empty() && got.back() == '\0';
        });
        return got;
    }
    int clients() {
        exec("<GET_NUMBER_OF_CLIENTS clients><GET_BIGGEST_CLIENT_NUMBER biggest>");
        return int_of("clients");
    }
};

TEST_F(ServerTest, NumbersMarkersAndRelay) {
    Peer p1 = join("1");
    Peer p2 = join("2");
    EXPECT_EQ(clients(), 3);
    EXPECT_EQ(int_of("biggest"), 2);
    // Nothing to relay: the nothing marker.
    EXPECT_EQ(exchange(p1, unit("z")), unit("x"));
    // A client's record is applied by the server and comes back in its own answer.
    std::string r = record("2", "2", "f", "3.250000");
    EXPECT_EQ(exchange(p2, unit(r)), unit(r));
    EXPECT_DOUBLE_EQ(float_of("f"), 3.25);
    // The server's own SEND reaches the first client whose data arrives after it.
    ASSERT_TRUE(exec("<LD a, 5><SEND a>"));
    EXPECT_EQ(exchange(p1, unit("z")), unit(record("0", "1", "a", "5")));
    EXPECT_EQ(exchange(p2, unit("z")), unit("x"));
}

TEST_F(ServerTest, ARecordReachesClientsAnsweredLaterInTheSamePump) {
    Peer p1 = join("1");
    Peer p2 = join("2");
    std::string r = record("2", "1", "a", "9");
    // Client 2's record arrives before client 1's empty marker; both in one pump.
    ASSERT_TRUE(p2.send(unit(r)));
    SDL_Delay(150);
    ASSERT_TRUE(p1.send(unit("z")));
    SDL_Delay(150);
    ASSERT_TRUE(pump());
    EXPECT_EQ(p2.receive(), unit(r));
    EXPECT_EQ(p1.receive(), unit(r));
    EXPECT_EQ(int_of("a"), 9);
    // The slots were emptied at the end of the pump.
    EXPECT_EQ(exchange(p1, unit("z")), unit("x"));
}

TEST_F(ServerTest, DisconnectsFreeTheirNumbers) {
    Peer p1 = join("1");
    Peer p2 = join("2");
    Peer p3 = join("3");
    p3.close();
    pump_until([&] { return clients() == 3; });
    EXPECT_EQ(int_of("biggest"), 2);
    p1.close();
    pump_until([&] { return clients() == 2; });
    EXPECT_EQ(int_of("biggest"), 2);
    ASSERT_TRUE(exec("<GET_CLIENT_STATUS st, 1>"));
    EXPECT_EQ(int_of("st"), 0);
    // The lowest free number is given again.
    Peer p4 = join("1");
    EXPECT_EQ(clients(), 3);
    // A peer that sends and vanishes at once does not disturb the others.
    ASSERT_TRUE(p2.send(unit(record("2", "1", "a", "4"))));
    p2.close();
    pump_until([&] { return clients() == 2; });
    EXPECT_EQ(int_of("a"), 4);
    EXPECT_EQ(exchange(p4, unit("z")), unit("x"));
}

TEST_F(ServerTest, HostilePeersAreRefusedAndOthersServed) {
    Peer good = join("1");
    Peer bad = join("2");
    ASSERT_TRUE(exec("<LD a, 1>"));
    const std::string malformed = "Receive error: Malformed variable message\n";
    struct Case {
        std::string data;
        std::string error;
    };
    const Case cases[] = {
        {unit("garbage"), malformed},
        {unit(std::string("2\x1e"
                          "1\x1e"
                          "a\x1e"
                          "5")),
         malformed},
        {unit(record("2", "1", "nope", "5")), "Receive error: Variable nope is not defined\n"},
        {unit(record("2", "4", "a", "5")),
         "Receive error: Incompatibility of types between the sent variable and the received "
         "variable\n"},
        {unit(record("2", "3", "m[400]", "5")), "Receive error: Invalid MATRIX element m[400]\n"},
        {unit(record("2", "3", "m[x*]", "5")), "Receive error: Invalid MATRIX element m[x*]\n"},
    };
    for (const Case& c : cases) {
        clear_error();
        std::string answer = exchange(bad, c.data);
        EXPECT_FALSE(answer.empty()) << c.data;
        EXPECT_EQ(error(), c.error) << c.data;
        EXPECT_EQ(int_of("a"), 1);
        EXPECT_EQ(exchange(good, unit("z")), unit("x")) << c.data;
    }
    // Floods of 16 KiB and far more, without terminators: read in pieces, refused,
    // and the server goes on.
    for (size_t size : {size_t{16384}, size_t{40000}, size_t{1} << 20}) {
        std::atomic<bool> sent{false};
        std::thread flood([&] {
            bad.send(std::string(size, 'A'));
            sent = true;
        });
        pump_until(
            [&] {
                bad.take();
                return sent.load();
            },
            10000);
        flood.join();
        pump_for(200);
        bad.receive(50);
        clear_error();
        EXPECT_EQ(exchange(good, unit("z")), unit("x")) << size;
    }
    EXPECT_EQ(clients(), 3);
    // Sudden disconnect in the middle of a unit.
    ASSERT_TRUE(
        bad.send(std::string("2\x1e"
                             "1\x1e")));
    bad.close();
    pump_until([&] { return clients() == 2; });
    EXPECT_EQ(exchange(good, unit("z")), unit("x"));
}

TEST_F(ServerTest, TheHundredAndFirstConnectionIsRefused) {
    // SDL_net listens with a short backlog: newcomers join one after another.
    std::vector<Peer> peers;
    for (int i = 1; i <= kMaxClients; ++i) peers.push_back(join(std::to_string(i)));
    EXPECT_EQ(clients(), 101);
    EXPECT_EQ(int_of("biggest"), 100);
    clear_error();
    Peer extra;
    ASSERT_TRUE(extra.connect(port));
    std::string refusal;
    pump_until([&] {
        refusal += extra.take();
        return refusal.size() >= 4;
    });
    EXPECT_EQ(refusal, std::string("-1\0\0", 4));
    EXPECT_EQ(error(), "Error: Maximum number of supported clients reached\n");
    EXPECT_TRUE(extra.sees_close());
    // The hundred are still served.
    EXPECT_EQ(clients(), 101);
    EXPECT_EQ(exchange(peers[99], unit("z")), unit("x"));
    EXPECT_EQ(exchange(peers[0], unit(record("1", "1", "a", "3"))),
              unit(record("1", "1", "a", "3")));
    // One leaves; the next newcomer gets its number.
    peers[49].close();
    pump_until([&] { return clients() == 100; });
    Peer late = join("50");
    // With error catching off, one too many ends the run as any recoverable error does.
    core::state().run.catching = false;
    Peer extra2;
    ASSERT_TRUE(extra2.connect(port));
    bool ended = false;
    auto end = Clock::now() + std::chrono::milliseconds(3000);
    while (!ended && Clock::now() < end) {
        ended = !pump();
        SDL_Delay(2);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(error(), "Error: Maximum number of supported clients reached\n");
}

TEST_F(ServerTest, AfterDisableServerNewcomersAreRefusedAndClientDataDropped) {
    Peer p1 = join("1");
    ASSERT_TRUE(exec("<DISABLE_SERVER>"));
    Peer late;
    ASSERT_TRUE(late.connect(port));
    std::string refusal;
    pump_until([&] {
        refusal += late.take();
        return refusal.size() >= 4;
    });
    EXPECT_EQ(refusal, std::string("-1\0\0", 4));
    // Neither the old client nor the refused one gets an answer, and nothing applies.
    ASSERT_TRUE(p1.send(unit(record("1", "1", "a", "8"))));
    ASSERT_TRUE(late.send(unit(record("1", "1", "a", "8"))));
    pump_for(300);
    EXPECT_EQ(p1.receive(100), "");
    EXPECT_EQ(late.receive(100), "");
    EXPECT_NE(int_of("a"), 8);
    EXPECT_EQ(error(), "NO ERROR\n");
    // Serving again: the old client is still known and answered.
    ASSERT_TRUE(exec("<ENABLE_SERVER>"));
    EXPECT_EQ(exchange(p1, unit("z")), unit("x"));
}

// A client that keeps sending but never reads: the frames go on while the server's
// replies wait in the kit, and once the wait passes the bound a reply fails with
// status -3. The server goes on serving others, and the replies taken before the
// failure reach the client whole and in order when it reads.
TEST_F(ServerTest, AClientThatNeverReadsGetsFailedRepliesNotAStalledServer) {
    Peer p1 = join("1");
    Rescue rescue(p1.fd(), 15000);
    auto reply = [](int k) { return unit(record("0", "4", "s", numbered(k, 15000))); };
    const int most = static_cast<int>((kit::kSendQueueLimit + (64u << 20)) / reply(0).size());
    int frames = 0;
    for (; frames < most; ++frames) {
        set_string("s", numbered(frames, 15000));
        ASSERT_TRUE(exec("<SEND s>"));
        ASSERT_TRUE(p1.send(unit("z")));
        ASSERT_TRUE(pump_until([&] { return net().slots[0].empty(); })) << "frame " << frames;
        ASSERT_TRUE(exec("<GET_NETWORK_STATUS st>"));
        if (int_of("st") == -3) break;
    }
    rescue.finish();
    EXPECT_FALSE(rescue.fired()) << "a send blocked on the client";
    ASSERT_EQ(int_of("st"), -3) << "no reply failed in " << frames << " frames";
    EXPECT_GT(static_cast<size_t>(frames) * reply(0).size(), kit::kSendQueueLimit);
    // Another client is served as before.
    Peer p2 = join("2");
    EXPECT_EQ(exchange(p2, unit("z")), unit("x"));
    // The first client reads at last: every reply before the failed one, in order.
    std::string expected;
    for (int k = 0; k < frames; ++k) expected += reply(k);
    std::string got = p1.receive_exactly(expected.size(), 10000);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(p1.receive(200), "");
}

}  // namespace
}  // namespace zor::net::testing
