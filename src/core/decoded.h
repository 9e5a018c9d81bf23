// Decoded statements: the frequent arithmetic, test and loop commands, once a tag's
// parameters have all been read and remembered, run from their decoded form instead
// of through the readers, with the same results. Anything the decoded form cannot
// decide exactly is left to the command's handler.
#pragma once

#include "core/state.h"

namespace zor::core {

// Runs the current tag from its decoded form (decoding it first when it can be).
// Returns false when the handler must run the tag; the read position is then
// unchanged.
bool run_decoded(TagEntry& tag);

}  // namespace zor::core
