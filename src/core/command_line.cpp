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
#include "core/source.h"
#include "core/state.h"
#include "zor_version.h"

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

// Window sides beyond what the display accepts are brought to its limit there.
constexpr int kMostWindowSide = 1000000;

[[noreturn]] void bad_option(const std::string& text) {
    fprintf(stderr, "runzor: %s (runzor --help lists the options)\n", text.c_str());
    end_process(1);
}

// The value of -fps, -w or -h: a whole number from 1 to most.
int option_number(int argc, char** argv, int& i, int most) {
    const char* option = argv[i];
    if (i + 1 >= argc) bad_option(std::string("the option '") + option + "' needs a number");
    const char* text = argv[++i];
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < 1 || v > most)
        bad_option(std::string("the option '") + option + "' needs a whole number from 1 to " +
                   std::to_string(most) + ", not '" + text + "'");
    return static_cast<int>(v);
}

bool is(const char* arg, const char* short_name, const char* long_name) {
    return strcmp(arg, short_name) == 0 || (long_name && strcmp(arg, long_name) == 0);
}

// The runner's options before the script name, as its usage text lists them. Returns
// the index of the script name (argc when there is none).
int take_options(int argc, char** argv) {
    Forced& f = state().run.forced;
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (strcmp(a, "--") == 0) return i + 1;
        if (a[0] != '-' || a[1] == '\0') break;
        if (is(a, "-v", "--version")) {
            printf("runzor %s\n", ZOR_VERSION);
            fflush(stdout);
            end_process(0);
        } else if (is(a, "-?", "--help")) {
            print_usage();
            end_process(0);
        } else if (is(a, "-dfps", "--disable-fps")) {
            f.fps_off = true;
        } else if (is(a, "-fps", nullptr)) {
            f.fps = option_number(argc, argv, i, 10000);
            f.fps_off = false;
        } else if (is(a, "-efskip", "--enable-frame-skip")) {
            f.frame_skip = 1;
        } else if (is(a, "-dfskip", "--disable-frame-skip")) {
            f.frame_skip = 0;
        } else if (is(a, "-ds", "--disable-sound")) {
            f.no_sound = true;
        } else if (is(a, "-dn", "--disable-network")) {
            f.no_network = true;
        } else if (is(a, "-fs", "--fullscreen")) {
            f.fullscreen = 1;
        } else if (is(a, "-win", "--window")) {
            f.fullscreen = 0;
        } else if (is(a, "-w", "--width")) {
            f.width = option_number(argc, argv, i, kMostWindowSide);
        } else if (is(a, "-h", "--height")) {
            f.height = option_number(argc, argv, i, kMostWindowSide);
        } else {
            bad_option(std::string("unknown option '") + a + "'");
        }
    }
    return i;
}

}  // namespace

void take_command_line(int argc, char** argv, bool runner) {
    // The runner's own options come before the script's name; a packed program hands
    // every argument to its script.
    int script = runner ? take_options(argc, argv) : argc;
    // The runner's own path and options are not the script's: the script's table starts
    // at its path.
    int first = runner && script < argc ? script : 0;
    if (argc - first > kMaxArguments) {
        fputs("Error: ZOR accepts maximum 256 arguments\n", stderr);
        end_process(0);
    }
    if (first > 0) take_script(argv[first]);
    if (runner && first == 0) {
        // Options and no script: the default names, with the runner's path as argument 0.
        state().run.args.emplace_back(argv[0]);
        return;
    }
    for (int i = first; i < argc; ++i) state().run.args.emplace_back(argv[i]);
}

}  // namespace zor::core
