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

inline void* Allocate(std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
inline void* AllocateAligned(std::size_t size, std::align_val_t align) {
    count.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace counting_new

// Allocations made so far by the program.
inline uint64_t AllocationCount() { return counting_new::count.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) { return counting_new::Allocate(size); }
void* operator new[](std::size_t size) { return counting_new::Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    return counting_new::AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return counting_new::AllocateAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
