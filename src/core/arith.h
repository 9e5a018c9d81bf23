// Assignment, arithmetic and maths commands.
#pragma once

#include "core/commands.h"

namespace zor::core {

extern const CommandTable kArithCommands;

}  // namespace zor::core
