// Process services: system() for command lines, and a detached xdg-open started with
// posix_spawnp from a short-lived intermediate child, so nothing is left as a zombie.
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/disk_names.h"

extern char** environ;

namespace zor::platform {

int run_command(const std::string& command_line) {
    fflush(nullptr);  // keep our buffered output ahead of the command's
    int status = system(command_line.c_str());
    forget_listings();  // the command may have created or removed files
    return status;
}

bool open_document(const std::string& text) {
    static const char kOpener[] = "xdg-open";
    // argv for the opener: the text is its one argument, never seen by a shell.
    std::string arg0 = kOpener;
    std::string arg1 = text;
    char* argv[] = {&arg0[0], &arg1[0], nullptr};

    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The intermediate child starts the opener and leaves at once; the opener is
        // then adopted and reaped by init. Its exit status tells the parent whether the
        // opener could be started (posix_spawnp reports a failed exec).
        pid_t opener;
        int rc = posix_spawnp(&opener, kOpener, nullptr, nullptr, argv, environ);
        _exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zor::platform
