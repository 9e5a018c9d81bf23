// The global operator new and delete of this test program, with the watch of
// allocation_watch.h. They take memory from malloc and give it back with free, so the
// sanitizers still check every block.
#include "memory/allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kMaxBig = 64;

struct Watch {
    std::atomic<bool> open{false};
    std::atomic<size_t> largest{0};
    size_t big_bytes = 0;
    std::atomic<size_t> big_count{0};
    size_t big[kMaxBig] = {};
};

Watch& watch() {
    static Watch w;  // made before the first allocation that could look at it
    return w;
}

void note(size_t n) {
    Watch& w = watch();
    if (!w.open.load(std::memory_order_relaxed)) return;
    size_t seen = w.largest.load(std::memory_order_relaxed);
    while (n > seen && !w.largest.compare_exchange_weak(seen, n)) {
    }
    if (n >= w.big_bytes) {
        size_t i = w.big_count.fetch_add(1);
        if (i < kMaxBig) w.big[i] = n;
    }
}

void* take(size_t n) {
    note(n);
    return std::malloc(n ? n : 1);
}

}  // namespace

void* operator new(size_t n) {
    if (void* p = take(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    if (void* p = take(n)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return take(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return take(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace zor::test {

AllocationWatch::AllocationWatch(size_t big_bytes) {
    Watch& w = watch();
    w.largest = 0;
    w.big_count = 0;
    w.big_bytes = big_bytes;
    w.open = true;
}

AllocationWatch::~AllocationWatch() {
    watch().open = false;
}

size_t AllocationWatch::largest() const {
    return watch().largest;
}

std::vector<size_t> AllocationWatch::big() const {
    Watch& w = watch();
    bool was_open = w.open.exchange(false);  // this vector is not one of the watched
    size_t n = w.big_count < kMaxBig ? w.big_count.load() : kMaxBig;
    std::vector<size_t> out(w.big, w.big + n);
    w.open = was_open;
    return out;
}

}  // namespace zor::test
