// The error routine and the quit sequence, which every run ends through.
#include "core/errors.h"

#include <SDL/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/hooks.h"
#include "core/places.h"
#include "core/state.h"

namespace zor::core {

namespace {

void vformat_error(const char* fmt, va_list ap) {
    char buf[kErrorBufferSize];
    vsnprintf(buf, sizeof buf, fmt, ap);
    state().run.error = buf;
}

// Line and column (1-based) of a position in the loaded source.
void position_of(int pos, int& line, int& column) {
    const std::string& src = state().rd.src;
    line = 1;
    column = 1;
    int end = pos < static_cast<int>(src.size()) ? pos : static_cast<int>(src.size());
    for (int i = 0; i < end; ++i) {
        if (src[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// Author diagnostics: with ZOR_ERROR_LOG set, the error that ends a run is appended
// to that file with the failing tag's place in the loaded script.
void write_error_log() {
    const char* path = getenv("ZOR_ERROR_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    const State& s = state();
    const std::string& text = s.run.error;
    fputs(text.c_str(), f);
    if (text.empty() || text.back() != '\n') fputc('\n', f);
    int line, column;
    position_of(s.rd.tag_start, line, column);
    fprintf(f, "at line %d, column %d, in <%s>\n", line, column, s.rd.cmd.c_str());
    fclose(f);
}

// The place of the tag being executed as the author names it: the script's path as
// given to the runner (or the included file's beside it) and its line and column.
std::string author_place() {
    const State& s = state();
    const Reader& r = s.rd;
    Place place = place_of(r.src, r.inclusions, r.source_file, static_cast<size_t>(r.tag_start));
    std::string file = place.file;
    if (!file.empty() && file[0] != '/') file = s.run.script_folder + file;
    return file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
}

}  // namespace

void tell_unread_warning() {
    Run& run = state().run;
    if (run.unread_warning.empty()) return;
    fputs(run.unread_warning.c_str(), stderr);
    fflush(stderr);
    run.unread_warning.clear();
}

void error_was_read() { state().run.unread_warning.clear(); }

void set_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vformat_error(fmt, ap);
    va_end(ap);
}

RefuseErrors::RefuseErrors() { ++state().run.refuse_errors; }
RefuseErrors::~RefuseErrors() { --state().run.refuse_errors; }

void error_routine(int severity) {
    if (state().run.refuse_errors > 0) throw Refused{};
    Run& run = state().run;
    if (severity == 0 && run.catching) {
        if (run.tell_author) {
            // The script goes on; the message is the author's to see unless the script
            // reads it before the next one replaces it or the run ends.
            tell_unread_warning();
            run.unread_warning = author_place() + "warning: " + one_line(run.error) + "\n";
        }
        return;
    }
    write_error_log();
    if (auto remote_shutdown = hooks().remote_shutdown) remote_shutdown();
    if (run.tell_author) {
        tell_unread_warning();
        std::string line = author_place() + one_line(run.error) + "\n";
        fputs(line.c_str(), stderr);
        fflush(stderr);
        quit_sequence(1);
    }
    quit_sequence();
}

void fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vformat_error(fmt, ap);
    va_end(ap);
    error_routine(1);
    quit_sequence();  // not reached: error_routine never returns for fatal errors
}

void recoverable(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vformat_error(fmt, ap);
    va_end(ap);
    error_routine(0);
}

void quit_sequence(int status) {
    Run& run = state().run;
    if (run.tell_author) tell_unread_warning();
    if (run.quit_delay_ms > 0) SDL_Delay(static_cast<Uint32>(run.quit_delay_ms));
    if (auto shutdown = hooks().shutdown) shutdown();
    throw Quit{status};
}

void end_process(int status) { throw Quit{status}; }

const std::string& error_text() { return state().run.error; }

}  // namespace zor::core
