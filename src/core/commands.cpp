// The command table: every subsystem's {name, handler} lists merged into one hash
// lookup, and the executor that runs a tag by name.
#include "core/commands.h"

#include <stdexcept>

#include "archive/archive_commands.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/flow.h"
#include "core/source.h"
#include "core/state.h"
#include "core/system.h"
#include "core/vars.h"

namespace zor::core {

namespace {

// The interpreter's own commands first, then the library's.
const CommandTable* const kAllTables[] = {
    &kFlowCommands, &kArithCommands, &kVarCommands, &kLoopCommands, &kSourceCommands,
    &kSavedVarCommands, &kSystemCommands, &kTextCommands, &archive::kArchiveCommands,
};

}  // namespace

std::unordered_map<std::string, Handler> build_command_map() {
    std::unordered_map<std::string, Handler> map;
    for (const CommandTable* t : kAllTables) {
        for (size_t i = 0; i < t->count; ++i) {
            if (!map.emplace(t->defs[i].name, t->defs[i].handler).second)
                throw std::logic_error(std::string("command registered twice: ") +
                                       t->defs[i].name);
        }
    }
    return map;
}

Handler find_command(const std::string& name) {
    // Built once: the table is constant for the life of the process.
    static const std::unordered_map<std::string, Handler> kMap = build_command_map();
    auto it = kMap.find(name);
    return it == kMap.end() ? nullptr : it->second;
}

void execute() {
    Reader& r = state().rd;
    r.read_mode = kModeRaw;
    TagEntry* tag = r.caches.current;
    Handler h;
    if (tag && tag->handler_known) {
        h = tag->handler;
    } else {
        h = find_command(r.cmd);
        if (tag) {
            tag->handler = h;
            tag->handler_known = true;
        }
    }
    if (h) {
        h();
        return;
    }
    if (call_procedure_by_name()) return;
    fatal("Error: Command %s not found\n", r.cmd.c_str());
}

}  // namespace zor::core
