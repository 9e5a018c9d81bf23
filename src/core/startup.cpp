// The core's part of start-up (data directory, label prescan, empty tables) and the
// main loop.
#include "core/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/commands.h"
#include "core/errors.h"
#include "core/flow.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/source.h"
#include "core/state.h"
#include "core/vars.h"

namespace zor::core {

namespace {

bool make_data_dir(const std::string& base) {
    std::string path = base + "/zortemp";
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
        state().run.data_dir = path;
        return true;
    }
    int err = errno;
    fprintf(stderr, "Warning: Couldn't create a ZOR data directory on '%s'. ", base.c_str());
    if (err == EACCES || err == EPERM)
        fputs("Make sure you have write access to that path.\n", stderr);
    else if (err == ENOSPC)
        fputs("Not enough space left on the disk.\n", stderr);
    else if (err == EROFS)
        fputs("Read only file system\n", stderr);
    return false;
}

}  // namespace

void create_data_directory() {
    // Linux names its temp folder TEMP, else TMPDIR, else /tmp; the current directory
    // is the fallback when a named base cannot be used.
    const char* temp = getenv("TEMP");
    if (!temp || !*temp) temp = getenv("TMPDIR");
    std::string base = (temp && *temp) ? temp : "/tmp";
    if (make_data_dir(base)) return;
    fputs("Trying to use the current directory for temporary files.\n", stderr);
    make_data_dir(".");
}

void prepare_run() {
    State& s = state();
    // Remembered lookups point into the tables emptied below.
    s.rd.caches = Caches{};
    label_prescan();
    s.vars = Vars{};
    s.flow.loops = {};
    s.flow.loop_height = 0;
    s.flow.loops_touched = 0;
    s.flow.conds.clear();
    s.flow.cond_pending = false;
    srand(static_cast<unsigned>(time(nullptr)));
    open_scope();
    s.rd.pos = 0;
}

void main_loop() {
    Reader& r = state().rd;
    while (r.pos < static_cast<int>(r.src.size())) {
        statement_advance();
        execute();
    }
    if (auto remote_shutdown = hooks().remote_shutdown) remote_shutdown();
    quit_sequence();
}

}  // namespace zor::core
