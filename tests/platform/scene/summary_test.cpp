// Summary lines: contributors added in any order write in the order of their keys, equal keys
// by name, each about the scene it is given; labels line the values up in one column.
#include "platform/scene/summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/scene/scene.h"

namespace {

// Added out of order on purpose; the game's own contributors write around them.
void SmLate(const pf::Scene&, std::ostream& out) { out << "sm late\n"; }
void SmBravo(const pf::Scene&, std::ostream& out) { out << "sm bravo\n"; }
void SmAlpha(const pf::Scene& scene, std::ostream& out) {
    pf::SummaryLabel(out, "sm alpha") << scene.Find("Probe")->Name() << "\n";
}
void SmEarly(const pf::Scene&, std::ostream& out) { out << "sm early\n"; }
PF_SUMMARY(1250, SmLate);
PF_SUMMARY(1150, SmBravo);
PF_SUMMARY(1150, SmAlpha);
PF_SUMMARY(1050, SmEarly);

TEST(Summary, ContributorsWriteByKeyThenNameAboutTheGivenScene) {
    pf::Scene scene;
    scene.CreateObject("Probe");
    std::ostringstream out;
    pf::WriteSummaryLines(scene, out);
    const std::string text = out.str();
    const size_t early = text.find("sm early\n"), alpha = text.find("sm alpha          Probe\n"),
                 bravo = text.find("sm bravo\n"), late = text.find("sm late\n");
    ASSERT_NE(early, std::string::npos) << text;
    ASSERT_NE(alpha, std::string::npos) << text;
    ASSERT_NE(bravo, std::string::npos) << text;
    ASSERT_NE(late, std::string::npos) << text;
    EXPECT_LT(early, alpha);
    EXPECT_LT(alpha, bravo);
    EXPECT_LT(bravo, late);
}

TEST(Summary, LabelsPadToTheValueColumnAndLongerOnesStayWhole) {
    std::ostringstream out;
    pf::SummaryLabel(out, "money") << 5 << "|";
    pf::SummaryLabel(out, "a label longer than the column") << 6;
    EXPECT_EQ(out.str(), "money             5|a label longer than the column6");
}

}  // namespace
