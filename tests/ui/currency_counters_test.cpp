// Currency counters: when a change shows, which changes a kind of counter follows, the
// start values, a counter without a label, the floating number's text and range, and the
// numbers that show each gain.
#include "ui/currency_counters.h"

#include <gtest/gtest.h>

#include <map>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"

namespace {

// Tests build a counter with MakeCounter, change Progress or raise its events, and read the text
// from label. The label pointer follows the latest counter that was given one, while changes adds
// up OnChange from every counter MakeCounter built, so a test with several must reset it and
// switch the old ones off.
class CounterTest : public ::testing::Test {
protected:
    // Progress keeps its values and events in statics, so without the reset the money of one test
    // would be the start value of the next.
    void SetUp() override { FreshProcessState(); }

    // A counter on a label, its fields set before it is enabled, as a scene file does.
    Score_MoneyUI* MakeCounter(ScoreType type, float delay = 0, bool withLabel = true) {
        pf::SceneObject* o = scene.CreateObject("Counter");
        // Enabling is when the counter takes up its type and label, so the object stays inactive
        // until the fields are set.
        o->SetActive(false);
        if (withLabel) label = o->AddComponent<pf::TextLabel>();
        auto* counter = o->AddComponent<Score_MoneyUI>();
        counter->type = type;
        counter->DisplayDelay = delay;
        counter->OnChange.Add([this] { ++changes; });
        o->SetActive(true);
        return counter;
    }

    void Frames(int n) {
        // Sixty frames make one second, so a delay of 0.5 s is 30 frames.
        for (int i = 0; i < n; ++i) scene.Frame(1.0f / 60);
    }

    pf::Scene scene;
    pf::TextLabel* label = nullptr;
    int changes = 0;
};

TEST_F(CounterTest, MoneyCounterShowsTheChangeAfterItsDelayOnce) {
    Progress::Money = 7;
    MakeCounter(ScoreType::Money, 0.5f);
    EXPECT_EQ(label->text, "");  // the start value comes at the end of the first frame
    Frames(1);
    EXPECT_EQ(label->text, "7");
    Progress::AddMoney(5);
    Frames(27);  // 0.45 s
    EXPECT_EQ(label->text, "7");
    // 27 + 6 = 33 frames, or 0.55 s: the two checks lie three frames either side of the 0.5 s
    // delay, which leaves room for rounding in the summed frame times.
    Frames(6);
    EXPECT_EQ(label->text, "12");
    // The start value written in the first frame does not count as a change; otherwise this would
    // be 2.
    EXPECT_EQ(changes, 1);
}

TEST_F(CounterTest, AddedMoneyStartsEmptyAndShowsAPayment) {
    Progress::Money = 3;
    MakeCounter(ScoreType::AddedMoney);
    Frames(2);
    EXPECT_EQ(label->text, "");
    // The label shows the amount of the change, -1, and not the new total of 2. With a delay of 0
    // it is written inside the call, before another frame runs.
    Progress::AddMoney(-1);
    EXPECT_EQ(label->text, "-1");
}

TEST_F(CounterTest, LevelMoneyFollowsAtOnceAndCollectingDoesNotUpdateIt) {
    // The delay of 1 s is there to be ignored: this kind shows the 4 with no frame in between.
    MakeCounter(ScoreType::LevelMoney, 1.0f);
    Frames(1);
    Progress::AddLevelMoney(4);
    EXPECT_EQ(label->text, "4");
    Progress::Collect();
    // 120 frames are 2 s, twice the delay, so an update that was merely late would have arrived by
    // now.
    Frames(120);
    EXPECT_EQ(label->text, "4");
    EXPECT_EQ(changes, 1);
}

TEST_F(CounterTest, CountersIgnoreOtherKindsOfChange) {
    MakeCounter(ScoreType::Keys);
    Frames(1);
    Progress::AddMoney(5);
    Progress::AddScore(2);
    Frames(2);
    EXPECT_EQ(label->text, "0");
    EXPECT_EQ(changes, 0);
}

TEST_F(CounterTest, EachKindStartsFromItsValueAndFollowsOnlyItsEvent) {
    // Eight different numbers, so a counter that reads the wrong value shows which one it read.
    Progress::Score = 11;
    Progress::BestScore = 12;
    Progress::Money = 13;
    Progress::Diamonds = 14;
    Progress::LevelMoney = 15;
    Progress::AddedScore = 16;
    Progress::AddedMoney = 17;
    Progress::Keys = 18;
    struct Case {
        ScoreType type;
        const char *start, *shown;
        pf::Event* event;
    };
    // Kinds can share an event: BestScore follows onScore with Score, and AddedMoney follows
    // onMoney with Money. The two Added kinds start empty although their values, 16 and 17, are
    // already set.
    const Case cases[] = {{ScoreType::Score, "11", "11", &Progress::onScore},
                          {ScoreType::Money, "13", "13", &Progress::onMoney},
                          {ScoreType::Diamond, "14", "14", &Progress::onDiamond},
                          {ScoreType::BestScore, "12", "12", &Progress::onScore},
                          {ScoreType::LevelMoney, "15", "15", &Progress::onLevelMoney},
                          {ScoreType::AddedScore, "", "16", &Progress::onScore},
                          {ScoreType::AddedMoney, "", "17", &Progress::onMoney},
                          {ScoreType::Keys, "18", "18", &Progress::onKey}};
    pf::Event* const events[] = {&Progress::onScore, &Progress::onMoney, &Progress::onLevelMoney,
                                 &Progress::onDiamond, &Progress::onKey};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Score_MoneyUI* counter = MakeCounter(c.type);
        Frames(1);
        EXPECT_EQ(label->text, c.start);
        changes = 0;
        for (pf::Event* event : events) {
            // The events are raised without changing a value, so a counter would write the same
            // text again. The dash makes that visible: it is replaced when the counter reacts and
            // stays when it does not.
            label->SetText("-");
            event->Raise();
            EXPECT_EQ(label->text, event == c.event ? c.shown : "-");
        }
        EXPECT_EQ(changes, 1);
        // A counter left on would react to later cases too. The Score counter, for example, would
        // add its own change to the count when BestScore raises onScore.
        counter->Owner().SetActive(false);
    }
}

TEST_F(CounterTest, WithoutAStartValueTheLabelStaysEmptyAndAChangeActivatesIt) {
    Progress::Money = 9;
    pf::SceneObject* o = scene.CreateObject("Counter");
    o->SetActive(false);
    // Here the label is on an inactive child and is handed over through UIText, so showing the
    // text's object can be told apart from enabling the counter.
    pf::SceneObject* text = scene.CreateObject("Text", o);
    text->SetActive(false);
    auto* counter = o->AddComponent<Score_MoneyUI>();
    counter->type = ScoreType::Money;
    counter->UIText = text->AddComponent<pf::TextLabel>();
    counter->GetValueAtStart = false;
    counter->ActiveOnAction = true;
    o->SetActive(true);
    Frames(1);
    EXPECT_EQ(counter->UIText->text, "");
    EXPECT_FALSE(text->ActiveSelf());
    Progress::AddMoney(1);
    // The text is the total, 9 + 1, not the amount added.
    EXPECT_EQ(counter->UIText->text, "10");
    EXPECT_TRUE(text->ActiveSelf());
}

TEST_F(CounterTest, ACounterWithoutALabelSwitchesItselfOff) {
    Score_MoneyUI* counter = MakeCounter(ScoreType::Money, 0, false);
    // MakeCounter ends by activating the object, so finding it inactive means the counter switched
    // it off during enabling, before a frame ran.
    EXPECT_FALSE(counter->Owner().ActiveSelf());
    EXPECT_TRUE(pf::LogContains("No Text Component Found"));
    Progress::AddMoney(5);  // no longer listening
    Frames(1);
}

TEST_F(CounterTest, FloatingNumberWritesPrefixNumberSuffixAndDrawsItsWholeRange) {
    pf::SceneObject* o = scene.CreateObject("Plus");
    o->SetActive(false);
    auto* text = o->AddComponent<pf::TextLabel>();
    auto* show = o->AddComponent<ShowScore>();
    show->_Text = text;
    show->ShowAtStart = true;
    show->RandomNumber = true;
    show->MinNumber = 1;
    show->MaxNumber = 3;
    std::map<std::string, int> seen;
    for (int i = 0; i < 600; ++i) {
        // Each enabling draws a new number, so the object is switched on and off 600 times to
        // collect draws.
        o->SetActive(true);
        ++seen[text->text];
        o->SetActive(false);
    }
    // Exactly three texts means that both MinNumber and MaxNumber can be drawn and nothing outside
    // them.
    ASSERT_EQ(seen.size(), 3u);
    // An even draw gives 600 / 3 = 200 each with a standard deviation of about 11.5, so a margin
    // of 60 will hardly fail by chance yet catches an end value that is clearly rarer.
    for (const char* t : {"+1$", "+2$", "+3$"}) EXPECT_NEAR(seen[t], 200, 60) << t;
    // A number set by hand is not held to the range: 5 is above MaxNumber and is written as it is.
    show->SetNumber(5, pf::Color::Black());
    EXPECT_EQ(text->text, "+5$");
    EXPECT_EQ(text->color.r, 0);
}

// Each gain hands out one number, written "+gain", at the shower's place plus its offset and
// under the shower's parent, then runs OnGain; a loss shows nothing and the next gain counts
// from the lower value.
TEST_F(CounterTest, GainNumbersShowEachGainAndNothingForALoss) {
    pf::SceneObject* number = scene.CreateObject("Number");
    number->SetActive(false);
    auto* text = number->AddComponent<pf::TextLabel>();
    number->AddComponent<ShowScore>()->_Text = text;
    pf::SceneObject* pooler = scene.CreateObject("Pooler");
    // This pool is filled at Awake, so Pools has to be set before the object is activated.
    pooler->SetActive(false);
    Pool pool;
    pool.tag = "Gain";
    pool.Template = number;
    // Two numbers are handed out below, so three copies mean the first is not needed again for the
    // second gain.
    pool.size = 3;
    pool.StartT = StartingTime::Awake;
    pooler->AddComponent<ObjectPooler>()->Pools = {pool};
    pooler->SetActive(true);

    // Set before the shower is enabled, so that 10 is the amount the first gain is counted from.
    Progress::Money = 10;
    pf::SceneObject* panel = scene.CreateObject("Panel");
    pf::SceneObject* o = scene.CreateObject("Gains", panel);
    o->SetActive(false);
    o->SetPosition({100, 50, 0});
    auto* gains = o->AddComponent<GainNumbers>();
    gains->PoolTag = "Gain";
    gains->Offset = {0, -10, 0};
    int shown = 0;
    gains->OnGain.Add([&] { ++shown; });
    o->SetActive(true);

    // Collects the pool's copies that are switched on, in queue order. That order need not be the
    // order of the gains, which is why the second number is found by comparing with the first.
    auto active = [&] {
        std::vector<pf::SceneObject*> out;
        const PoolQueue& q = ObjectPooler::Instance->poolDictionary.at("Gain");
        for (size_t i = 0; i < q.Size(); ++i)
            if (q.At(i)->ActiveSelf()) out.push_back(q.At(i).Get());
        return out;
    };
    Progress::AddMoney(5);
    ASSERT_EQ(active().size(), 1u);
    pf::SceneObject* first = active()[0];
    EXPECT_EQ(first->GetComponent<pf::TextLabel>()->text, "+5$");
    EXPECT_EQ(first->Position(), (pf::Vector3{100, 40, 0}));
    EXPECT_EQ(first->Parent(), panel);
    EXPECT_EQ(shown, 1);

    Progress::AddMoney(-8);
    Progress::AddKey(1);
    EXPECT_EQ(active().size(), 1u);
    EXPECT_EQ(shown, 1);
    // The money went 10, 15, 7 and is now 9. Counted from 7 that is a gain of 2; counted from the
    // earlier 15 it would be a loss and show nothing.
    Progress::AddMoney(2);
    ASSERT_EQ(active().size(), 2u);
    pf::SceneObject* second = active()[0] == first ? active()[1] : active()[0];
    EXPECT_EQ(second->GetComponent<pf::TextLabel>()->text, "+2$");
    EXPECT_EQ(shown, 2);
}

}  // namespace
