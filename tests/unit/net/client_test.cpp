// A runtime as the client of a scripted server on loopback: its number, its answers
// byte for byte, what it applies, and how it takes refusals and lost connections.
#include "net_test_support.h"

namespace zor::net::testing {
namespace {

class ClientTest : public NetTest {
   protected:
    void SetUp() override {
        NetTest::SetUp();
        ASSERT_TRUE(exec("<INT n><INT a><FLOAT f><STRING s><MATRIX m[4]><INT st>"));
    }
    // The runtime connects; the scripted server accepts.
    Peer connect(FakeServer& server) {
        EXPECT_TRUE(exec(port_tag() + "<CONNECT_TO \"127.0.0.1\">"));
        Peer p = server.accept();
        EXPECT_GE(p.fd(), 0);
        return p;
    }
    // The server's unit and the runtime's answer to it.
    std::string answer(Peer& server_side, const std::string& data) {
        EXPECT_TRUE(server_side.send(data));
        std::string got;
        pump_until([&] {
            got += server_side.take();
            return !got.empty() && got.back() == '\0';
        });
        return got;
    }
};

TEST_F(ClientTest, NumberAnswersAndApplies) {
    FakeServer server(port);
    ASSERT_TRUE(server.ok());
    Peer s = connect(server);
    ASSERT_TRUE(s.send(unit("3")));
    ASSERT_TRUE(exec("<GET_CLIENT_NUMBER n>"));
    EXPECT_EQ(int_of("n"), 3);
    // The answer to the number is the empty marker.
    EXPECT_EQ(s.receive_exactly(2), unit("z"));
    // A SEND goes with the next answer, after which the buffer is the marker again.
    ASSERT_TRUE(exec("<LD a, 12><SEND a><LD f, 0.5><SEND f>"));
    EXPECT_EQ(answer(s, unit("x")),
              unit(record("3", "1", "a", "12") + record("3", "2", "f", "0.500000")));
    EXPECT_EQ(answer(s, unit("x")), unit("z"));
    // Records from others are applied; the own echo is not.
    std::string relay =
        record("3", "1", "a", "1") + record("0", "4", "s", "hi") + record("1", "3", "m[2]", "7.25");
    EXPECT_EQ(answer(s, unit(relay)), unit("z"));
    EXPECT_EQ(int_of("a"), 12);
    EXPECT_EQ(string_of("s"), "hi");
    EXPECT_DOUBLE_EQ(elem_of("m", 2), 7.25);
    // A text ending with the empty marker or beginning with the nothing marker is not
    // applied.
    EXPECT_EQ(answer(s, unit(record("1", "4", "s", "no") + "z")), unit("z"));
    EXPECT_EQ(answer(s, unit("x" + record("1", "4", "s", "no"))), unit("z"));
    EXPECT_EQ(string_of("s"), "hi");
    // CONNECT_TO while connected does nothing.
    ASSERT_TRUE(exec("<CONNECT_TO \"127.0.0.1\">"));
    EXPECT_EQ(server.accept(200).fd(), -1);
    // Bad data from the server is refused with a recoverable error; the client answers.
    clear_error();
    EXPECT_EQ(answer(s, unit(record("1", "1", "zz", "1"))), unit("z"));
    EXPECT_EQ(error(), "Receive error: Variable zz is not defined\n");
    // The server goes away.
    clear_error();
    s.close();
    pump_until([&] { return !net().link_active; });
    EXPECT_EQ(error(), "Error: Lost connection with the server - it has been disabled\n");
    ASSERT_TRUE(exec("<GET_NETWORK_STATUS st>"));
    EXPECT_EQ(int_of("st"), -1);
    // A new CONNECT_TO is accepted after that.
    Peer again = connect(server);
    ASSERT_TRUE(again.send(unit("5")));
    ASSERT_TRUE(exec("<GET_CLIENT_NUMBER n><GET_NETWORK_STATUS st>"));
    EXPECT_EQ(int_of("n"), 5);
    EXPECT_EQ(int_of("st"), 0);
}

TEST_F(ClientTest, RefusalIsARecoverableError) {
    FakeServer server(port);
    Peer s = connect(server);
    clear_error();
    ASSERT_TRUE(s.send(std::string("-1\0\0", 4)));
    pump_until([&] { return error() != "NO ERROR\n"; });
    EXPECT_EQ(error(), "Error: Can't connect to a client\n");
    // With error catching off the refusal ends the run.
    core::state().run.catching = false;
    ASSERT_TRUE(exec("<LD a, 1>"));
    net().reset_client_state();
    net().link_active = false;
    Peer s2 = connect(server);
    ASSERT_TRUE(s2.send(std::string("-1\0\0", 4)));
    bool ended = false;
    auto end = Clock::now() + std::chrono::milliseconds(3000);
    while (!ended && Clock::now() < end) {
        ended = !pump();
        SDL_Delay(2);
    }
    EXPECT_TRUE(ended);
}

TEST_F(ClientTest, ConnectionFailureAndTheNumberWait) {
    clear_error();
    ASSERT_TRUE(exec(port_tag() + "<CONNECT_TO \"127.0.0.1\">"));  // nobody listens
    EXPECT_EQ(error(), "Error: Connection to server failed\n");
    EXPECT_FALSE(net().link_active);
    clear_error();
    ASSERT_TRUE(exec("<CONNECT_TO \"0.0.0.0\">"));
    EXPECT_EQ(error(), "Error: Connection to server failed\n");
    EXPECT_EQ(net().socket_owner.size(), static_cast<size_t>(kit::kMaxSockets));

    // A server that never speaks: the wait gives up after ten seconds with a warning.
    FakeServer server(port);
    Peer s = connect(server);
    ::testing::internal::CaptureStderr();
    auto start = Clock::now();
    ASSERT_TRUE(exec("<GET_CLIENT_NUMBER n>"));
    double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Warning: connection too slow or server is busy.\n");
    EXPECT_EQ(int_of("n"), -2);
    EXPECT_GE(waited, 9.9);
    EXPECT_LT(waited, 20.0);
    // The number arriving late is still taken.
    ASSERT_TRUE(s.send(unit("7")));
    pump_until([&] { return net().own_number == 7; });
    EXPECT_EQ(net().own_number, 7);
}

TEST_F(ClientTest, ANumberBeyondTheTableEndsTheRun) {
    FakeServer server(port);
    Peer s = connect(server);
    ASSERT_TRUE(s.send(unit("101")));
    EXPECT_FALSE(exec("<GET_CLIENT_NUMBER n>"));
    EXPECT_EQ(last_end, "Error: Maximum number of clients reached\n");
    EXPECT_EQ(int_of("n"), 101);
}

// A server that keeps sending but never reads: the frames go on while the client's
// answers wait in the kit, and once the wait passes the bound the answer fails as a
// lost connection; the script runs on.
TEST_F(ClientTest, AServerThatNeverReadsCostsTheConnectionNotTheFrames) {
    FakeServer server(port);
    ASSERT_TRUE(server.ok());
    Peer s = connect(server);
    ASSERT_TRUE(s.send(unit("1")));
    ASSERT_TRUE(exec("<GET_CLIENT_NUMBER n>"));
    ASSERT_EQ(int_of("n"), 1);
    Rescue rescue(s.fd(), 15000);
    const size_t answer_size = unit(record("1", "4", "s", numbered(0, 15000))).size();
    // Far more frames than the bound and the system's buffers take together.
    const int most = static_cast<int>((kit::kSendQueueLimit + (64u << 20)) / answer_size);
    clear_error();
    int frames = 0;
    for (; frames < most && net().link_active; ++frames) {
        set_string("s", numbered(frames, 15000));
        ASSERT_TRUE(exec("<SEND s>"));
        ASSERT_TRUE(s.send(unit("x")));
        ASSERT_TRUE(pump_until([&] { return net().send_buffer == "z" || !net().link_active; }))
            << "frame " << frames;
    }
    rescue.finish();
    EXPECT_FALSE(rescue.fired()) << "a send blocked on the server";
    ASSERT_FALSE(net().link_active) << "no answer failed in " << frames << " frames";
    EXPECT_GT(static_cast<size_t>(frames) * answer_size, kit::kSendQueueLimit);
    EXPECT_EQ(error(), "Error: Lost connection with the server - communication failed\n");
    // The script goes on; the connection is closed.
    ASSERT_TRUE(exec("<SEND s><GET_NETWORK_STATUS st>"));
    EXPECT_TRUE(pump());
    EXPECT_EQ(int_of("st"), -2);
    EXPECT_TRUE(s.sees_close(5000));
}

}  // namespace
}  // namespace zor::net::testing
