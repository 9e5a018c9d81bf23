// The script commands of the archive layer: ENABLE_RPK and DISABLE_RPK.
#pragma once

#include "core/commands.h"

namespace zor::archive {

extern const core::CommandTable kArchiveCommands;

}  // namespace zor::archive
