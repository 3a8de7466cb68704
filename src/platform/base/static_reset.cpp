/*
 * Keeps the callbacks in a function-local static, built on first use, so static initialisers in
 * any file can register.
 */
#include "platform/base/static_reset.h"

#include <vector>

namespace pf {

static std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}

void AddStaticReset(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void RunStaticResets() {
    for (const auto& reset : Resets()) reset();
}

}  // namespace pf
