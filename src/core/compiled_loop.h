// Compiled loops: a WHILE or FOR loop whose condition is one IF command and whose body
// holds only decoded arithmetic (and IF blocks of it) runs from one sequence of steps,
// with its variables bound to their slots and its jump targets known, instead of tag
// by tag. Whatever a step cannot do exactly as the text path would, it hands over to
// the text path at its own position, with the same state.
#pragma once

#include "core/state.h"

namespace zor::core {

// Runs the loop whose tag is being executed (the tag reader has just read it) from its
// compiled form, compiling it first when it can be. Returns false, having changed
// nothing, when the tag's handler must run; true when the loop ran one or more passes
// and the read position is where the main loop goes on.
bool run_compiled_loop(TagEntry& tag);

// The same, for any tag, at the cost of a test or two for tags that are not loops and
// for loop runs that need not try compiling again (the 2nd, 4th, 8th ... run tries).
inline bool try_compiled_loop(TagEntry& tag) {
    if (tag.loop) return run_compiled_loop(tag);
    if (tag.loop_runs < 0) return false;
    int runs = ++tag.loop_runs;
    if ((runs & (runs - 1)) != 0) return false;
    return run_compiled_loop(tag);
}

}  // namespace zor::core
