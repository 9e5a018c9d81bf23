// The layer above every subsystem: it connects their command tables and hooks to the
// interpreter core, and runs the process's start-up and quit sequence in order.
#pragma once

namespace zor::runtime {

// Connects the library's command tables and the subsystems' hooks to the core.
// Idempotent; start-up, the test harness, the fuzz targets and the benchmarks call it.
void connect();

// The whole process: start-up, the main loop, the quit sequence. Returns the exit
// status.
int run_main(int argc, char** argv);

}  // namespace zor::runtime
