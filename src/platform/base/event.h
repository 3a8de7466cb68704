// A multicast notification, usually class-wide (a static member). Event takes no arguments;
// EventOf<Args...> hands its subscribers the arguments of the raise (a velocity, say).
//
// Subscribers run in subscription order. Subscribing and unsubscribing replace the list as a
// whole (copy on change), and a raise walks the list it started with, so a subscriber may
// leave, or add another, during a raise without disturbing it: changes apply from the next
// raise. Raising an event without subscribers does nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pf {

template <class... Args>
class EventOf {
public:
    using Handler = std::function<void(Args...)>;

    // owner identifies the subscriber for Unsubscribe (a component passes `this`).
    uint64_t Subscribe(const void* owner, Handler handler) {
        auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
        const uint64_t id = nextId_++;
        next->push_back({id, owner, std::move(handler)});
        list_ = std::move(next);
        return id;
    }
    // Every subscription of that owner.
    void Unsubscribe(const void* owner) {
        RemoveIf([owner](const Entry& e) { return e.owner == owner; });
    }
    void Unsubscribe(uint64_t id) {
        RemoveIf([id](const Entry& e) { return e.id == id; });
    }
    void Raise(Args... args) const {
        const std::shared_ptr<const List> current = list_;  // the list this raise began with
        if (!current) return;
        for (const Entry& e : *current) e.handler(args...);
    }
    void operator()(Args... args) const { Raise(args...); }
    size_t Count() const { return list_ ? list_->size() : 0; }
    void Clear() { list_.reset(); }

private:
    struct Entry {
        uint64_t id;
        const void* owner;
        Handler handler;
    };
    using List = std::vector<Entry>;

    template <class Pred>
    void RemoveIf(Pred pred) {
        if (!list_) return;
        auto next = std::make_shared<List>(*list_);
        std::erase_if(*next, pred);
        list_ = std::move(next);
    }

    std::shared_ptr<const List> list_;
    uint64_t nextId_ = 1;
};

using Event = EventOf<>;

// The parameterless form is compiled once, in event.cpp.
extern template class EventOf<>;

}  // namespace pf
