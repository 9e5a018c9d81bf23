// Starting other programs: a command line through the shell (EXEC) and the desktop's
// opener for a document or web address (LAUNCH_BROWSER).
#pragma once

#include <string>

namespace zor::platform {

// Runs a command line through system() and waits for it; returns system()'s result
// (-1 when no shell could be started).
int run_command(const std::string& command_line);

// Starts `xdg-open text` directly (no shell) without waiting for it. True when the
// opener could be started. The opener is detached, so no child is left to reap.
bool open_document(const std::string& text);

}  // namespace zor::platform
