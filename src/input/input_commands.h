// The keyboard and mouse commands of the library.
#pragma once

#include "core/commands.h"

namespace zor::input {

extern const core::CommandTable kInputCommands;

}  // namespace zor::input
