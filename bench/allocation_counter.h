// Counts the heap allocations of a benchmark program by replacing the global operator new.
// A benchmark program is one source file: include this there, and only there.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

inline size_t gAllocations = 0;

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// GCC takes the free() inside a replacement operator delete for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
