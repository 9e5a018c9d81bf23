// The argument table from the command line, and the development runner's script
// argument.
#include "core/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/state.h"

namespace zor::core {

namespace {

[[noreturn]] void cannot_run(const std::string& script, int err) {
    fprintf(stderr, "runzor: cannot run the script '%s': %s\n", script.c_str(), strerror(err));
    end_process(1);
}

// The author's error log named relative to the folder the runner was started from stays
// there when the runner moves to the script's folder.
void keep_error_log_in_place() {
    const char* log = getenv("ZOR_ERROR_LOG");
    if (!log || !*log || log[0] == '/') return;
    char* here = getcwd(nullptr, 0);
    if (!here) return;
    std::string absolute = std::string(here) + "/" + log;
    free(here);
    setenv("ZOR_ERROR_LOG", absolute.c_str(), 1);
}

// Checks that the script can be read, changes to its folder and names it for the first
// load there.
void take_script(const std::string& script) {
    int fd = open(script.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) cannot_run(script, errno);
    struct stat st;
    int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    close(fd);
    if (err) cannot_run(script, err);
    size_t slash = script.rfind('/');
    if (slash != std::string::npos) {
        keep_error_log_in_place();
        std::string folder = slash == 0 ? "/" : script.substr(0, slash);
        if (chdir(folder.c_str()) != 0) cannot_run(script, errno);
    }
    Run& run = state().run;
    run.first_script = script.substr(slash == std::string::npos ? 0 : slash + 1);
    run.script_folder = slash == std::string::npos ? std::string() : script.substr(0, slash + 1);
    run.tell_author = true;
}

}  // namespace

void take_command_line(int argc, char** argv, bool runner) {
    // The runner's own path is not the script's: the script's table starts at its path.
    int first = runner && argc >= 2 ? 1 : 0;
    if (argc - first > kMaxArguments) {
        fputs("Error: ZOR accepts maximum 256 arguments\n", stderr);
        end_process(0);
    }
    if (first == 1) take_script(argv[1]);
    for (int i = first; i < argc; ++i) state().run.args.emplace_back(argv[i]);
}

}  // namespace zor::core
