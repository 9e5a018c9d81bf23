// GL display lists recorded from the drawing commands (BEGIN_LIST ... END_LIST) and
// replayed under the pending object transform (CALL_LIST); DELETE_LIST.
#pragma once

#include <map>
#include <set>

#include "core/commands.h"

namespace zor::render {

// The list state; member initializers are the start-up values. The GL context keeps
// the lists themselves (GL name = the script's number + 1).
struct Lists {
    bool recording = false;
    int recording_number = -1;  // the list being recorded (-1: a refused number)
    // For each recorded list, the lists its recording calls: a call that would let a
    // list reach itself again is not recorded, since replaying a list that calls itself
    // twice (directly or through others) would take 2^64 calls before GL's nesting
    // limit stops it.
    std::map<int, std::set<int>> calls;
};

Lists& lists();

extern const core::CommandTable kListCommands;

}  // namespace zor::render
