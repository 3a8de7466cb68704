// The slot table behind Ref: a free list threaded through unused slots; destroying an object
// bumps its slot's generation before the slot is reused.
#include "platform/scene/object.h"

namespace pf {

namespace detail {
std::vector<Slot> gSlots(1);
static uint32_t gFreeHead = 0;
}  // namespace detail

Object::Object() {
    using namespace detail;
    if (gFreeHead != 0) {
        slot_ = gFreeHead;
        gFreeHead = gSlots[slot_].nextFree;
    } else {
        slot_ = uint32_t(gSlots.size());
        gSlots.emplace_back();
    }
    gSlots[slot_].object = this;
    generation_ = gSlots[slot_].generation;
}

Object::~Object() {
    using namespace detail;
    Slot& s = gSlots[slot_];
    s.object = nullptr;
    ++s.generation;
    s.nextFree = gFreeHead;
    gFreeHead = slot_;
}

}  // namespace pf
