// The mapping from originals to copies built while a template is copied: links that point
// inside the copied tree are redirected to the copy, links to outside stay as they are.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/scene/object.h"

namespace pf {

class RemapTable {
public:
    void Add(const Object* original, Object* copy) {
        map_.emplace(original, copy);
        copies_.push_back(copy);
    }
    // The copy of original, or null when original lies outside the copied tree.
    Object* Find(const Object* original) const {
        auto it = map_.find(original);
        return it == map_.end() ? nullptr : it->second;
    }
    template <class Fn>
    void ForEachCopy(Fn&& fn) const {
        for (Object* o : copies_) fn(o);
    }

private:
    std::unordered_map<const Object*, Object*> map_;
    std::vector<Object*> copies_;  // in copy order
};

}  // namespace pf
