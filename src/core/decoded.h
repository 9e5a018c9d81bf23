// Decoded statements: the frequent arithmetic, test and loop commands, once a tag's
// parameters have all been read and remembered, run from their decoded form instead
// of through the readers, with the same results. Anything the decoded form cannot
// decide exactly is left to the command's handler.
#pragma once

#include "core/reader.h"
#include "core/state.h"

namespace zor::core {

// The commands a tag can be decoded as (DecodedStatement::op).
enum DecodedOp {
    kOpNone,
    kOpLd,
    kOpInc,
    kOpDec,
    kOpAdd,
    kOpSub,
    kOpMul,
    kOpIfe,
    kOpIfne,
    kOpIfb,
    kOpIfs,
    kOpIfbe,
    kOpIfse,
    kOpIfw,
    kOpIfwe,
    kOpCp,
    kOpFor,
};

// The integer C atoi reads from the "%f" text of v.
inline int atoi_of_float_text(double v) {
    return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long>(trunc_to_long(v))));
}

// Whether a tag will never be decoded: a built-in command's tag whose tries are spent.
bool never_decoded(const TagEntry& tag);

// Runs the current tag from its decoded form (decoding it first when it can be).
// Returns false when the handler must run the tag; the read position is then
// unchanged.
bool run_decoded(TagEntry& tag);

}  // namespace zor::core
