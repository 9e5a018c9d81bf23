// The process's command line as the script's argument table.
#pragma once

namespace zor::core {

// Fills the argument table, refusing 256 or more entries. A packed program hands every
// argument to its script. The development runner given an argument takes it as the
// script to run: it checks that the script can be read (else a message on standard error
// and status 1), moves to the script's folder and has the first load read it; the script
// sees that path as argument 0 and the rest after it, as the same script packed and
// started by that path would.
void take_command_line(int argc, char** argv, bool runner);

}  // namespace zor::core
