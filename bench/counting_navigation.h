// The Recast/Detour allocators routed through the allocation count of counting_new.h, so a
// benchmark's figure includes what the navigation library takes from malloc on its own.
// Like counting_new.h, which it brings in, it belongs in exactly one source file of a program.
#pragma once

#include <DetourAlloc.h>
#include <RecastAlloc.h>

#include <cstdlib>

#include "counting_new.h"

inline void* CountedDetour(std::size_t size, dtAllocHint) {
    CountAllocation();
    return std::malloc(size);
}
inline void* CountedRecast(std::size_t size, rcAllocHint) {
    CountAllocation();
    return std::malloc(size);
}

// From here on, every allocation of the navigation library counts.
inline void CountNavigationAllocations() {
    dtAllocSetCustom(CountedDetour, std::free);
    rcAllocSetCustom(CountedRecast, std::free);
}
