// How the arithmetic commands change their result variable; shared by the command
// handlers and the decoded statements, which must give the same results.
#pragma once

#include <cstdint>

#include "core/state.h"
#include "core/vars.h"

namespace zor::core {

inline int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// INT arithmetic wraps modulo 2^32; FLOAT and MATRIX element work in doubles.
template <typename IntOp, typename RealOp>
void update(const ResultDesc& d, IntOp int_op, RealOp real_op) {
    switch (d.kind) {
        case kInt: {
            Slot& s = var(kInt, d.index);
            s.ival = int_op(s.ival);
            break;
        }
        case kFloat: {
            Slot& s = var(kFloat, d.index);
            s.fval = real_op(s.fval);
            break;
        }
        case kMatrix:
            if (d.element) *d.element = real_op(*d.element);
            break;
        default:
            break;  // other kinds are left unchanged
    }
}

}  // namespace zor::core
