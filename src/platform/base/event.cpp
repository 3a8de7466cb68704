// Copy-on-change subscriber lists: a raise holds a reference to the list it began with.
#include "platform/base/event.h"

#include <algorithm>

namespace pf {

uint64_t Event::Subscribe(const void* owner, Handler handler) {
    auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
    uint64_t id = nextId_++;
    next->push_back({id, owner, std::move(handler)});
    list_ = std::move(next);
    return id;
}

void Event::Unsubscribe(const void* owner) {
    if (!list_) return;
    auto next = std::make_shared<List>(*list_);
    std::erase_if(*next, [&](const Entry& e) { return e.owner == owner; });
    list_ = std::move(next);
}

void Event::Unsubscribe(uint64_t id) {
    if (!list_) return;
    auto next = std::make_shared<List>(*list_);
    std::erase_if(*next, [&](const Entry& e) { return e.id == id; });
    list_ = std::move(next);
}

void Event::Raise() const {
    std::shared_ptr<const List> current = list_;
    if (!current) return;
    for (const Entry& e : *current) e.handler();
}

}  // namespace pf
