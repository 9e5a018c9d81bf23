// The Wii remote commands of the library.
#pragma once

#include "core/commands.h"

namespace zor::input {

extern const core::CommandTable kRemoteCommands;

}  // namespace zor::input
