// Identity of engine objects and the weak handles that point at them.
//
// Every scene object and component owns a slot in one process-wide table. A slot holds the
// object's address and a generation that grows when the object is destroyed, so a `Ref<T>`
// (slot index + generation) reads as empty once its target is gone, and a reused slot never
// revives an old handle. Everything runs on one thread; the table has no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace pf {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t SlotIndex() const { return slot_; }
    uint32_t Generation() const { return generation_; }
    // Index and generation in one number: a stable key for maps and routine owners.
    uint64_t Key() const { return (uint64_t(generation_) << 32) | slot_; }

private:
    uint32_t slot_;
    uint32_t generation_;
};

namespace detail {
struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
    uint32_t nextFree = 0;
};
extern std::vector<Slot> gSlots;  // slot 0 is never used, so index 0 means "no target"
inline Object* Resolve(uint32_t index, uint32_t generation) {
    const Slot& s = gSlots[index];
    return s.generation == generation ? s.object : nullptr;
}
}  // namespace detail

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {
        if (target) {
            index_ = target->SlotIndex();
            generation_ = target->Generation();
        }
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const {
        if (index_ == 0) return nullptr;
        return static_cast<T*>(detail::Resolve(index_, generation_));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // Two refs are equal when they name the same target (or both read as empty).
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return static_cast<const void*>(Get()) == static_cast<const void*>(o.Get());
    }
    // A live object is named by its own slot and generation, so the table is not read: a
    // search through a long list of refs (a gun's targets) stays in the list's memory.
    bool operator==(const T* p) const {
        return p ? index_ == p->SlotIndex() && generation_ == p->Generation() : Get() == nullptr;
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    void Reset() { index_ = generation_ = 0; }

private:
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace pf
