// Global operator new and delete replaced by versions that count every allocation, so a
// benchmark can report how many its timed steps made. Include it in exactly one source file
// of a benchmark program: the replacements must exist once per program.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace counting_new {
inline std::atomic<uint64_t> count{0};
}  // namespace counting_new

// Allocations made so far by the program.
inline uint64_t AllocationCount() { return counting_new::count.load(std::memory_order_relaxed); }

// Adds one to the count, for allocators that take memory from malloc without operator new
// (a library's own allocation hooks) and belong in the benchmark's figure all the same.
inline void CountAllocation() { counting_new::count.fetch_add(1, std::memory_order_relaxed); }

namespace counting_new {
inline void* Allocate(std::size_t size) {
    CountAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
inline void* AllocateAligned(std::size_t size, std::align_val_t align) {
    CountAllocation();
    std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace counting_new

// Out of line: an inlined delete shows GCC a free() of memory from operator new and it warns
// of a mismatched pair, though both sides end in malloc and free here.
[[gnu::noinline]] void* operator new(std::size_t size) { return counting_new::Allocate(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return counting_new::Allocate(size); }
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t align) {
    return counting_new::AllocateAligned(size, align);
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t align) {
    return counting_new::AllocateAligned(size, align);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
