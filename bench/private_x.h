// A private X server (Xvfb) for the benchmarks that open windows: started on a free
// display it picks itself, with SDL pointed at it, and ended with the benchmark.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace bench {

class PrivateX {
public:
    // True when the server is up and DISPLAY names it.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            char fd[16];
            snprintf(fd, sizeof fd, "%d", fds[1]);
            if (!freopen("/dev/null", "w", stderr)) _exit(127);
            // -noreset: the server would otherwise reset whenever its last client leaves,
            // refusing the next window for a moment.
            execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes the number and the newline separately and ends itself if the
        // pipe is closed before the newline, so read up to it.
        std::string number;
        char c;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return true;
    }

    ~PrivateX() { stop(); }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace bench
