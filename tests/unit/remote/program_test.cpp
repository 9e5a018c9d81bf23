// The real program (build/runzor) running scripts against simulated remotes: the whole
// path from the script through the Linux device layer to the remote and back, and the
// shut-down at the end of the script, at QUIT and at a fatal error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "remote_support.h"

namespace zor::test {
namespace {

// Runs script with the runner in dir, ZOR_HID_ROOT and the error log set; its exit
// status, or -1 if it had to be killed (after 30 s).
int run_program(const std::string& dir, const std::string& script) {
    std::ofstream(dir + "/main.zor") << script;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        setenv("ZOR_ERROR_LOG", (dir + "/error.log").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string runzor = std::string(ZOR_BUILD_DIR) + "/runzor";
        execl(runzor.c_str(), runzor.c_str(), "main.zor", static_cast<char*>(nullptr));
        _exit(121);
    }
    for (int k = 0; k < 3000; ++k) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

std::string file_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// An INT saved by SAVE_VAR: four bytes, least significant first.
int saved_int(const std::string& path) {
    std::string b = file_text(path);
    if (b.size() != 4) return -12345;
    int v;
    memcpy(&v, b.data(), 4);
    return v;
}

const char kVars[] = "<INT n, w, x, y, p><FLOAT ax, ay, az><STRING s>\n";

TEST(RemoteProgram, AScriptReadsTheRemoteAndItsEndTurnsTheLedsOff) {
    HidRoot root;
    TempDir dir;
    sim::SimulatedRemote& remote = root.add("hidraw0");
    remote.set_acceleration(128, 129, 154);  // with the calibration reply: 0, 0, -1
    remote.set_dot(0, 100, 200);
    remote.set_dot(1, 300, 600);
    remote.on_output([](sim::SimulatedRemote& s, const Bytes& b) {
        if (b[0] == 0x11 && b[1] == 0x10) {
            s.set_buttons(0x0808);  // UP and A
            s.report();
        }
    });
    std::string script = std::string(kVars) + "<ENABLE_REMOTES><ENABLE_REMOTE_LED 0, 0>" +
                         wait_for_button("REMOTE_A") +
                         "<GET_REMOTES_NUMBER n><SAVE_VAR n, \"n.bin\">"
                         "<GET_REMOTE_NAME s, 0><SAVE_VAR s, \"name.txt\">"
                         "<GET_REMOTE_CURSOR_POSITION x, y, 0><SAVE_VAR x, \"x.bin\"><SAVE_VAR y, \"y.bin\">"
                         "<GET_REMOTE_ACCELERATION ax, p, az, 0><SAVE_VAR p, \"az.bin\">"
                         "<GET_EVENT s><SAVE_VAR s, \"event.txt\"><EXIT>";
    EXPECT_EQ(run_program(dir.path(), script), 0);
    EXPECT_EQ(file_text(dir.file("error.log")), "");
    EXPECT_EQ(saved_int(dir.file("n.bin")), 1);
    EXPECT_EQ(file_text(dir.file("name.txt")), "Nintendo RVL-CNT-01");
    EXPECT_EQ(saved_int(dir.file("x.bin")), 200);
    EXPECT_EQ(saved_int(dir.file("y.bin")), 400);
    EXPECT_EQ(saved_int(dir.file("az.bin")), -1);  // a_z, as an INT
    EXPECT_EQ(file_text(dir.file("event.txt")), "REMOTE_UP");
    EXPECT_EQ(after_setup(remote.outputs_after(12)),
              (std::vector<Bytes>{padded({0x11, 0x10}), padded({0x11, 0x00})}));
    EXPECT_TRUE(remote.wait_disconnected(3000));
}

TEST(RemoteProgram, QuitAndFatalErrorsTurnLedsAndRumbleOff) {
    struct Case {
        const char* what;
        const char* ending;
        const char* error;
        int status;  // the runner ends a run that an error ended with status 1
    };
    const Case cases[] = {
        {"QUIT", "<QUIT>", "", 0},
        {"EXIT", "<EXIT>", "", 0},
        {"a fatal error", "<IF_IS_PRESSED_REMOTE REMOTE_Z, 0>", "Error: invalid remote button\n", 1},
        {"an unknown command", "<NO_SUCH_COMMAND>", "Error: Command NO_SUCH_COMMAND not found\n",
         1},
    };
    for (const Case& c : cases) {
        HidRoot root;
        TempDir dir;
        sim::SimulatedRemote& remote = root.add("hidraw0");
        std::string script = std::string(kVars) +
                             "<ENABLE_REMOTES><ENABLE_REMOTE_LED 2, 0><ENABLE_REMOTE_RUMBLE 0>"
                             "<ENABLE_REMOTE_LED 3, 0><GET_REMOTES_NUMBER n>" +
                             c.ending + "<LD p, 1><SAVE_VAR p, \"after.bin\"><EXIT>";
        EXPECT_EQ(run_program(dir.path(), script), c.status) << c.what;
        // The error log: the message, then the place of the failing tag.
        EXPECT_EQ(file_text(dir.file("error.log")).substr(0, strlen(c.error)), c.error) << c.what;
        EXPECT_EQ(file_text(dir.file("after.bin")), "") << c.what << ": the run went on";
        EXPECT_EQ(after_setup(remote.outputs_after(14)),
                  (std::vector<Bytes>{padded({0x11, 0x40}), padded({0x11, 0x41}),
                                      padded({0x11, 0xC1}), padded({0x11, 0x00})}))
            << c.what;
    }
}

TEST(RemoteProgram, TheHidTransportFromTheProgram) {
    HidRoot root;
    TempDir dir;
    sim::RemoteOptions o;
    o.product = 0x0330;
    sim::SimulatedRemote& remote = root.add("hidraw7", o);
    remote.set_buttons(0x0080);
    std::string script = std::string(kVars) +
                         "<SET_REMOTE_COMMUNICATION_TYPE HID><ENABLE_REMOTES>" +
                         wait_for_button("REMOTE_HOME") +
                         "<GET_REMOTE_NAME s, 0><SAVE_VAR s, \"name.txt\">"
                         "<GET_EVENT s><SAVE_VAR s, \"event.txt\"><EXIT>";
    EXPECT_EQ(run_program(dir.path(), script), 0);
    EXPECT_EQ(file_text(dir.file("name.txt")), "Nintendo RVL-CNT-01-TR");
    EXPECT_EQ(file_text(dir.file("event.txt")), "REMOTE_HOME");
    EXPECT_EQ(after_setup(remote.outputs_after(11), false), (std::vector<Bytes>{{0x11, 0x00}}));
    EXPECT_GT(remote.requests(), 0);
}

}  // namespace
}  // namespace zor::test
