// Counting where many names stand in one long text at once.
#pragma once

#include <string>
#include <vector>

namespace zor::runtime {

// How many times each name stands in the text (overlapping occurrences counted, an
// empty name counted as standing everywhere), each count stopped at `cap`. One pass
// over the text whatever the number of names (the names are matched together, as
// states of one automaton), so a script naming a hundred thousand files costs the
// same pass as one naming ten.
std::vector<int> count_occurrences(const std::string& text, const std::vector<std::string>& names,
                                   int cap);

}  // namespace zor::runtime
