// ENABLE_RPK "file": opens an RPK or ZIP archive as the source of resources.
// DISABLE_RPK: back to loading resources from the disk only.
#include "archive/archive_commands.h"

#include "archive/archive.h"
#include "core/reader.h"

namespace zor::archive {

namespace {

void cmd_enable_rpk() {
    core::count_check(1);
    std::string file = core::resolve_string(core::raw_param());
    enable_archive(file);
}

void cmd_disable_rpk() {
    disable_archive();
    core::count_check(0);  // checked after the archives are closed
}

const core::CommandDef kDefs[] = {
    {"ENABLE_RPK", cmd_enable_rpk},
    {"DISABLE_RPK", cmd_disable_rpk},
};

}  // namespace

const core::CommandTable kArchiveCommands = core::table_of(kDefs);

}  // namespace zor::archive
