// Three runtimes in three processes on loopback: a server and two clients sending INT,
// FLOAT, STRING and MATRIX element values every frame, as a game does, through the
// lock-step relay. The relay passes on each client's latest record only, so a client
// that a busy machine holds back can miss a few frames; each client therefore keeps
// sending until it holds everything it expects and says so (INT ok1/ok2), and the
// server ends the exchange (INT over) once both have. Each client then checks what it
// received and reports by exit status.
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "net_test_support.h"

namespace zor::net::testing {
namespace {

constexpr int kMaxFrames = 2500;  // about 10 s: a bound, never reached when all is well

const char kDeclarations[] =
    "<INT n><INT a><INT b><FLOAT f><FLOAT tiny><STRING s><STRING cut><STRING srv>"
    "<MATRIX m[4]><INT i><LD i, 1><STRING mismatch><INT ok1><INT ok2><INT over>";

const char kMismatch[] =
    "Receive error: Incompatibility of types between the sent variable and the received "
    "variable\n";

// One client, in a child process: 0 when everything it checked was right.
int client(int port, int which) {
    Runtime rt;
    if (!rt.start()) return 100;
    rt.port = port;
    if (!rt.exec(kDeclarations)) return 101;
    // Client 2 has an INT v where the others have a FLOAT v.
    if (!rt.exec(which == 1 ? "<FLOAT v><LD v, 7.9>" : "<INT v><LD v, 3>")) return 102;
    auto end = Clock::now() + std::chrono::seconds(10);
    while (!net().link_active && Clock::now() < end) {
        rt.exec(rt.port_tag() + "<CONNECT_TO \"127.0.0.1\">");
        if (!net().link_active) SDL_Delay(50);
    }
    rt.clear_error();
    if (!rt.exec("<GET_CLIENT_NUMBER n>")) return 103;
    if (rt.int_of("n") != 1 && rt.int_of("n") != 2) return 104;  // in order of arrival
    std::string sends;
    if (which == 1) {
        core::Found cut = core::numeric_find("cut");
        core::var(core::kString, cut.index).text = std::string(
            "cut\x1f"
            "1\x1e"
            "1\x1e"
            "a\x1e"
            "666\x1f");
        core::var(core::kString, cut.index).has_text = true;
        if (!rt.exec("<LD a, 42><LD f, 1.23456789><LD tiny, 0.0000001><LD s, \"p\x1eq\">"
                     "<LD m[2], 2.5>"))
            return 105;
        sends = "<SEND a><SEND f><SEND tiny><SEND s><SEND m[i+1]><SEND cut><SEND v>";
    } else {
        if (!rt.exec("<LD b, -17>")) return 105;
        sends = "<SEND b>";
    }
    // What this client must hold, each with its name for the report.
    std::vector<std::pair<const char*, std::function<bool()>>> expected = {
        {"srv", [&] { return rt.string_of("srv") == "from the server"; }}};
    if (which == 2) {
        // The values of client 1, relayed by the server.
        expected.insert(
            expected.end(),
            {{"a", [&] { return rt.int_of("a") == 42; }},
             {"f (six decimals)", [&] { return rt.float_of("f") == 1.234568; }},
             {"tiny", [&] { return rt.float_of("tiny") == 0.0; }},
             {"s (byte 30 inside)", [&] { return rt.string_of("s") == "p\x1eq"; }},
             {"m[2]", [&] { return rt.elem_of("m", 2) == 2.5; }},
             {"cut (at byte 31)", [&] { return rt.string_of("cut") == "cut"; }},
             {"v", [&] { return rt.int_of("v") == 3; }},
             {"type mismatch error", [&] { return rt.error() == kMismatch; }}});
    } else {
        expected.insert(expected.end(), {{"b", [&] { return rt.int_of("b") == -17; }},
                                         {"no error", [&] { return rt.error() == "NO ERROR\n"; }}});
    }
    auto holds_all = [&] {
        for (auto& e : expected)
            if (!e.second()) return false;
        return true;
    };
    const std::string ok = "ok" + std::to_string(which);
    for (int frame = 0; frame < kMaxFrames && rt.int_of("over") != 1; ++frame) {
        std::string text = sends;
        if (holds_all()) text += "<LD " + ok + ", 1><SEND " + ok + ">";
        if (!rt.exec(text) || !rt.pump()) return 106;
        SDL_Delay(4);
    }
    int failures = 0;
    for (auto& e : expected) {
        if (!e.second()) {
            fprintf(stderr, "client %d: %s wrong (last error: %s)\n", which, e.first,
                    rt.error().c_str());
            ++failures;
        }
    }
    if (rt.int_of("over") != 1) {
        fprintf(stderr, "client %d: the server never ended the exchange\n", which);
        ++failures;
    }
    rt.stop();
    return failures;
}

TEST(TwoRuntimes, ValuesTravelThroughTheServer) {
    int port = free_port();
    std::vector<pid_t> children;
    for (int which = 1; which <= 2; ++which) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(60);  // a child never outlives a broken test
            _exit(client(port, which));
        }
        children.push_back(pid);
    }
    Runtime rt;
    ASSERT_TRUE(rt.start());
    rt.port = port;
    ASSERT_TRUE(rt.exec(kDeclarations));
    ASSERT_TRUE(
        rt.exec(rt.port_tag() +
                "<FLOAT v><LD srv, \"from the server\"><ENABLE_SERVER><GET_CLIENT_NUMBER n>"));
    // The server sends its value every frame until both clients hold everything, then
    // ends the exchange and goes on pumping until both clients are done.
    std::vector<int> statuses(children.size(), -1);
    auto end = Clock::now() + std::chrono::seconds(40);
    size_t done = 0;
    while (done < children.size() && Clock::now() < end) {
        if (rt.int_of("ok1") == 1 && rt.int_of("ok2") == 1) {
            ASSERT_TRUE(rt.exec("<LD over, 1><SEND over>"));
        } else {
            ASSERT_TRUE(rt.exec("<SEND srv>"));
        }
        ASSERT_TRUE(rt.pump()) << rt.error();
        SDL_Delay(4);
        for (size_t k = 0; k < children.size(); ++k) {
            int status;
            if (statuses[k] == -1 && waitpid(children[k], &status, WNOHANG) == children[k]) {
                statuses[k] = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
                ++done;
            }
        }
    }
    for (size_t k = 0; k < children.size(); ++k) {
        if (statuses[k] == -1) {
            kill(children[k], SIGKILL);
            waitpid(children[k], nullptr, 0);
        }
        EXPECT_EQ(statuses[k], 0) << "client " << k + 1;
    }
    // The server applied both clients' values.
    EXPECT_EQ(rt.int_of("a"), 42);
    EXPECT_EQ(rt.int_of("b"), -17);
    EXPECT_EQ(rt.float_of("f"), 1.234568);
    EXPECT_EQ(rt.string_of("s"), "p\x1eq");
    EXPECT_EQ(rt.string_of("cut"), "cut");
    EXPECT_EQ(rt.elem_of("m", 2), 2.5);
    EXPECT_EQ(rt.float_of("v"), 7.9);
    rt.stop();
}

}  // namespace
}  // namespace zor::net::testing
