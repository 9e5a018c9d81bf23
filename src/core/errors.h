// The error routine, the error message buffer and the quit sequence.
// Every handler formats its message with fatal() or recoverable(); a run ends by
// throwing Quit, which unwinds to the run loop and becomes the exit status.
#pragma once

#include <string>

namespace zor::core {

// Thrown to end the run; main() turns it into the exit status.
struct Quit {
    int status;
};

// Thrown by the error routine instead of ending the run while a RefuseErrors guard
// lives. Work done on behalf of data from outside the program (a network peer's
// message naming a variable or an index) is refused when it fails; it never ends
// the run the way the same failure in the script's own text does.
struct Refused {};

class RefuseErrors {
public:
    RefuseErrors();
    ~RefuseErrors();
    RefuseErrors(const RefuseErrors&) = delete;
    RefuseErrors& operator=(const RefuseErrors&) = delete;
};

constexpr int kErrorBufferSize = 1024;

// Formats the message into the error buffer (printf rules, at most 1023 characters).
void set_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The error routine: a fatal error (severity non-zero) or any error while error catching
// is off runs the quit sequence and does not return.
void error_routine(int severity);

// Format and report a fatal error: never returns.
[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Format and report a recoverable error. Returns only when error catching is on; the
// caller then abandons its command.
void recoverable(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The quit sequence: shuts the libraries down in order and throws Quit{status}. Every
// run ends with status 0 except under the development runner telling its author of the
// error that ended the run (status 1).
[[noreturn]] void quit_sequence(int status = 0);

// Under the development runner: a recoverable error the script has not read with
// GET_ERROR_MESSAGE is shown on standard error as a warning when the next error replaces
// it, the message is reset or the run ends. error_was_read marks it read.
void tell_unread_warning();
void error_was_read();

// Ends the process with a status before the libraries are up (start-up failures).
[[noreturn]] void end_process(int status);

const std::string& error_text();

}  // namespace zor::core
