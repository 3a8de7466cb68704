// The contributors are kept sorted as they arrive; the list lives in a function so that
// static initialisers of any file may add to it before main.
#include "platform/scene/summary.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace pf {
namespace {

constexpr size_t kSummaryValueColumn = 18;

struct Contributor {
    int order;
    std::string name;
    SummaryWriter writer;
    bool operator<(const Contributor& o) const {
        return order != o.order ? order < o.order : name < o.name;
    }
};

std::vector<Contributor>& Contributors() {
    static std::vector<Contributor> contributors;
    return contributors;
}

}  // namespace

void AddSummaryLines(int order, std::string_view name, SummaryWriter writer) {
    auto& list = Contributors();
    Contributor added{order, std::string(name), writer};
    list.insert(std::upper_bound(list.begin(), list.end(), added), std::move(added));
}

void WriteSummaryLines(const Scene& scene, std::ostream& out) {
    for (const Contributor& c : Contributors()) c.writer(scene, out);
}

std::ostream& SummaryLabel(std::ostream& out, std::string_view label) {
    out << label;
    if (label.size() < kSummaryValueColumn) {
        out << std::string(kSummaryValueColumn - label.size(), ' ');
    }
    return out;
}

}  // namespace pf
