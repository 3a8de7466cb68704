// Reactions: a comment on a label outside the list, a comment that restarts a label already
// showing, emoji found by name in any case and spawned from their own pools, turn-based
// choosing, and palettes shorter than the material list.
#include "reactions/reactions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"

namespace {

// Exercises the comment labels, the emoji, the turn-based chooser and the colour palette on
// objects built in code, without a scene file. The fixture puts the pooler and the comment system
// on one object and registers two labels with it, each paired with a show counter. The tests call
// the components directly and read the result from labels, pool children, materials and the
// captured log. Only the emoji test advances frames, because its pool is filled after the emoji
// component starts.
constexpr float kFrame = 1.0f / 60;

// Counts how often its object is shown, as a label's appearance animation would start.
class ShowCounter : public pf::Component {
public:
    int shown = 0;
    void OnEnable() override { ++shown; }
};

class ReactionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        pf::SceneObject* managers = scene.CreateObject("Managers");
        managers->AddComponent<ObjectPooler>();
        comments = managers->AddComponent<CommentSystem>();
        for (int i = 0; i < 2; ++i) {
            pf::SceneObject* o = scene.CreateObject("Label" + std::to_string(i));
            labels.push_back(o->AddComponent<pf::TextLabel>());
            shows.push_back(o->AddComponent<ShowCounter>());
            // Labels are registered in creation order, so one index means the same object in
            // labels, shows and CommentText.
            comments->CommentText.emplace_back(labels.back());
        }
    }

    pf::Scene scene;
    CommentSystem* comments = nullptr;
    std::vector<pf::TextLabel*> labels;
    std::vector<ShowCounter*> shows;
};

TEST_F(ReactionsTest, CommentRestartsItsLabelAndFallsBackToLabelZero) {
    comments->Comment("Wave 2", 1);
    // No frame passes between the two comments. Setting the text alone would leave the counter at
    // 1, so 3 proves that the label was enabled anew for each comment.
    comments->Comment("Wave 3", 1);
    EXPECT_EQ(labels[1]->text, "Wave 3");
    EXPECT_EQ(shows[1]->shown, 3);  // once on creation, once per comment
    EXPECT_EQ(pf::CapturedLog().size(), 0u);

    // Index 5 lies outside the two labels, so the text goes to label 0 and one line is logged.
    comments->Comment("Great", 5);
    EXPECT_EQ(labels[0]->text, "Great");
    EXPECT_EQ(pf::LogCount("Text Index Is not Avielable"), 1);

    comments->CommentText.clear();
    comments->Comment("Lost", 0);  // no label at all: logged, nothing shown
    EXPECT_EQ(pf::LogCount("Text Index Is not Avielable"), 2);
}

TEST_F(ReactionsTest, EmojiAreFoundByNameInAnyCaseAndSpawnedFromTheirOwnPool) {
    pf::SceneObject* heart = scene.CreateObject("Heart");
    heart->SetActive(false);
    pf::SceneObject* holder = scene.CreateObject("Emoji");
    // The holder stays inactive until Templates is filled, because the names and pools are built
    // from that list on activation.
    holder->SetActive(false);
    auto* emoji = holder->AddComponent<Emoji>();
    emoji->Templates.emplace_back(heart);
    holder->SetActive(true);
    EXPECT_EQ(emoji->Names, std::vector<std::string>{"heart"});
    ASSERT_EQ(ObjectPooler::Instance->Pools.size(), 1u);
    EXPECT_EQ(ObjectPooler::Instance->Pools[0].tag, "heart_Emo");
    for (int i = 0; i < 3; ++i) scene.Frame(kFrame);  // the pooler's deferred filling

    // Three spellings of one name must reach the same pool and take three different instances from
    // it.
    for (const char* name : {"heart", "HEART", "Heart"}) emoji->SetEmojie(name, {1, 2, 3});
    EXPECT_EQ(holder->ChildCount(), 0);  // all three handed out, under the pooler
    pf::SceneObject& pooler = ObjectPooler::Instance->Owner();
    ASSERT_EQ(pooler.ChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pooler.Child(i)->Name(), "Heart" + std::to_string(i));
        EXPECT_TRUE(pooler.Child(i)->ActiveSelf());
        EXPECT_EQ(pooler.Child(i)->Position(), pf::Vector3(1, 2, 3));
    }
    EXPECT_EQ(pf::CapturedLog().size(), 0u);

    // Asked only after the check for an empty log, since an unknown name adds a line to it.
    emoji->SetEmojie("Star", {});
    EXPECT_EQ(pf::LogCount("No Emoji With This Name"), 1);
}

TEST_F(ReactionsTest, ChoosingInTurnWalksEachListCyclically) {
    pf::SceneObject* o = scene.CreateObject("Reactions");
    auto* reactions = o->AddComponent<ReactionsManager>();
    reactions->Com_Emo.GoodComments = {"A", "B", "C"};
    reactions->Com_Emo.BadComments = {"X"};
    std::string seen;
    // Five choices from three comments wrap once: A, B, C, then A, B. Each call overwrites label
    // 1, so its text is collected at once.
    for (int i = 0; i < 5; ++i) {
        reactions->CommentType(true, 1);
        seen += labels[1]->text;
    }
    reactions->CommentType(false, 0);
    EXPECT_EQ(seen, "ABCAB");
    EXPECT_EQ(labels[0]->text, "X");
    reactions->EmojyType(true, {});  // an empty list chooses nothing
    EXPECT_EQ(pf::CapturedLog().size(), 0u);
}

TEST_F(ReactionsTest, ShortPaletteLeavesTheRemainingMaterialsWhite) {
    auto* palette = scene.CreateObject("Palette")->AddComponent<GameColorPalette>();
    std::vector<pf::MeshRenderer*> renderers;
    for (int i = 0; i < 3; ++i) {
        renderers.push_back(scene.CreateObject("R")->AddComponent<pf::MeshRenderer>());
        // A transparent black start differs from red, blue and white, so a colour left alone can
        // be told from one that was set.
        renderers.back()->material.color = {0, 0, 0, 0};
        palette->Mats.emplace_back(renderers.back());
    }
    const pf::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    palette->palettes = {{{red, blue}}};
    // There is one palette, so index 1 is out of range and must change nothing.
    palette->SetPalette(1);
    EXPECT_EQ(renderers[0]->material.color, pf::Color(0, 0, 0, 0));
    palette->SetPalette(0);
    EXPECT_EQ(renderers[0]->material.color, red);
    EXPECT_EQ(renderers[1]->material.color, blue);
    EXPECT_EQ(renderers[2]->material.color, pf::Color::White());
}

}  // namespace
