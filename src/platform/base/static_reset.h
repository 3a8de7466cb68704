// Process-wide state that tests put back between cases. Described types reset their class-wide
// values through their descriptions; state that no described type owns (device recorders, the
// input snapshot) joins the same reset through AddStaticReset.
#pragma once

#include <functional>

namespace pf {

// Call it from a static initialiser.
void AddStaticReset(std::function<void()> reset);
// Runs every reset added so far, in the order they were added.
void RunStaticResets();

}  // namespace pf
