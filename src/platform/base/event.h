// A parameterless multicast notification, usually class-wide (a static member).
//
// Subscribers run in subscription order. Subscribing and unsubscribing replace the list as a
// whole (copy on change), and a raise walks the list it started with, so a subscriber may
// leave, or add another, during a raise without disturbing it: changes apply from the next
// raise. Raising an event without subscribers does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pf {

class Event {
public:
    using Handler = std::function<void()>;

    // owner identifies the subscriber for Unsubscribe (a component passes `this`).
    uint64_t Subscribe(const void* owner, Handler handler);
    void Unsubscribe(const void* owner);  // every subscription of that owner
    void Unsubscribe(uint64_t id);
    void Raise() const;
    void operator()() const { Raise(); }
    size_t Count() const { return list_ ? list_->size() : 0; }
    void Clear() { list_.reset(); }

private:
    struct Entry {
        uint64_t id;
        const void* owner;
        Handler handler;
    };
    using List = std::vector<Entry>;
    std::shared_ptr<const List> list_;
    uint64_t nextId_ = 1;
};

}  // namespace pf
