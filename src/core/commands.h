// The command table: every subsystem exports a list of {name, handler} beside its
// handlers, and the executor merges them into one hash lookup at start-up.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace zor::core {

using Handler = void (*)();

struct CommandDef {
    const char* name;
    Handler handler;
};

struct CommandTable {
    const CommandDef* defs;
    size_t count;
};

template <size_t N>
constexpr CommandTable table_of(const CommandDef (&defs)[N]) {
    return CommandTable{defs, N};
}

// Builds the merged table; a name registered twice throws std::logic_error.
std::unordered_map<std::string, Handler> build_command_map();

// Makes the library's tables (after the interpreter's own) the commands that scripts
// can call.
void connect_library(std::vector<const CommandTable*> tables);

// The handler of a built-in command, or nullptr.
Handler find_command(const std::string& name);

// The names of every built-in command scripts can call (the interpreter's own and the
// connected library's), sorted; the reference's coverage test reads them.
std::vector<std::string> command_names();

// Runs the tag whose name the tag reader has just read.
void execute();

}  // namespace zor::core
