// Watches the blocks that operator new hands out while a watch is open: the largest,
// and the sizes of those at or above a threshold. This test program replaces the global
// operator new and delete (allocation_watch.cpp) so that the readers' buffers, all made
// through it, are seen.
#pragma once

#include <cstddef>
#include <vector>

namespace zor::test {

class AllocationWatch {
   public:
    // Opens the watch; blocks of at least big_bytes are listed (at most 64 of them).
    explicit AllocationWatch(size_t big_bytes = size_t{1} << 20);
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    size_t largest() const;           // the largest block asked for since the watch opened
    std::vector<size_t> big() const;  // the sizes of the big blocks, in order
};

}  // namespace zor::test
