// The command table: every subsystem's {name, handler} lists merged into one hash
// lookup, and the executor that runs a tag by name.
#include "core/commands.h"

#include <algorithm>
#include <stdexcept>

#include "core/arith.h"
#include "core/compiled_loop.h"
#include "core/decoded.h"
#include "core/errors.h"
#include "core/flow.h"
#include "core/hooks.h"
#include "core/source.h"
#include "core/state.h"
#include "core/system.h"
#include "core/vars.h"

namespace zor::core {

namespace {

// The interpreter's own commands; the library's follow them, as the runtime layer
// connected them.
const CommandTable* const kCoreTables[] = {
    &kFlowCommands, &kArithCommands, &kVarCommands, &kLoopCommands, &kSourceCommands,
    &kSavedVarCommands, &kSystemCommands, &kTextCommands,
};

void add_table(std::unordered_map<std::string, Handler>& map, const CommandTable* t) {
    for (size_t i = 0; i < t->count; ++i) {
        if (!map.emplace(t->defs[i].name, t->defs[i].handler).second)
            throw std::logic_error(std::string("command registered twice: ") + t->defs[i].name);
    }
}

}  // namespace

std::unordered_map<std::string, Handler> build_command_map() {
    std::unordered_map<std::string, Handler> map;
    for (const CommandTable* t : kCoreTables) add_table(map, t);
    for (const CommandTable* t : hooks().library) add_table(map, t);
    return map;
}

void connect_library(std::vector<const CommandTable*> tables) {
    Hooks& h = hooks();
    h.library = std::move(tables);
    h.commands = build_command_map();
}

Handler find_command(const std::string& name) {
    Hooks& h = hooks();
    // A process that connected no library still knows the interpreter's own commands.
    if (h.commands.empty()) h.commands = build_command_map();
    auto it = h.commands.find(name);
    return it == h.commands.end() ? nullptr : it->second;
}

std::vector<std::string> command_names() {
    Hooks& h = hooks();
    if (h.commands.empty()) h.commands = build_command_map();
    std::vector<std::string> names;
    names.reserve(h.commands.size());
    for (const auto& entry : h.commands) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    return names;
}

void execute() {
    Reader& r = state().rd;
    r.read_mode = kModeRaw;
    TagEntry* tag = r.caches.current;
    Handler h;
    if (tag && tag->handler_known) {
        h = tag->handler;
        if (h && (try_compiled_loop(*tag) || run_decoded(*tag))) return;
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
