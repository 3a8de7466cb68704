// Summary lines: what a run prints about the game at its end, written by the code that owns
// each value rather than by the program that prints the summary.
//
// A contributor is a function that writes whole lines (none, one or several) about a scene.
// It joins the summary once, from a static initialiser in the source file that owns the data:
//
//   static void MoneyLines(const pf::Scene&, std::ostream& out) {
//       pf::SummaryLabel(out, "money") << Progress::Money << "\n";
//   }
//   PF_SUMMARY(100, MoneyLines);
//
// WriteSummaryLines calls the contributors by ascending order key, and by name (the function's
// name as written in PF_SUMMARY) where keys are equal, so the text never depends on the order
// in which the linker happens to run the files' static initialisers. Each subsystem takes a key
// of its own with room around it (the keys in use are listed in README.md, "Adding a summary
// line"). The stream comes in fixed notation with two decimals; a contributor that writes
// nothing for a scene without its components adds no line.
#pragma once

#include <iosfwd>
#include <string_view>

#include "platform/scene/describer.h"

namespace pf {

class Scene;

using SummaryWriter = void (*)(const Scene& scene, std::ostream& out);

// Adds a contributor; PF_SUMMARY is the usual way in.
void AddSummaryLines(int order, std::string_view name, SummaryWriter writer);

// Every contributor's lines for the scene, in order.
void WriteSummaryLines(const Scene& scene, std::ostream& out);

// Starts a line: the label, padded to the column where every summary line's value begins.
std::ostream& SummaryLabel(std::ostream& out, std::string_view label);

}  // namespace pf

#define PF_SUMMARY(order, writer)                                       \
    [[maybe_unused]] static const bool PF_CONCAT(pfSummary, __LINE__) = \
        (::pf::AddSummaryLines(order, #writer, writer), true)
