// The segmented slider: level carry up and down (one level per change, a full bar at the
// top, an empty one at level 0), the keys it stores under its manager's suffix, the marks
// and their callbacks as the animated bar passes them, a change that cuts an animation
// short, and the text forms.
#include "upgrades/segmented_slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"

namespace {

using MainScripts::SliderScript;
using MainScripts::TextDisplayType;

constexpr float kFrame = 1.0f / 60;

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override { FreshProcessState(); }

    // A bar of 10 with five levels above the first, loaded from the stored state given, on
    // an object named Bar (so its suffix is Bar0), with its marks under a holder.
    SliderScript* Make(int level, float value, int sigments = 0) {
        // The stored level and value go in before the object is activated, because the script
        // takes its starting state from them.
        pf::StoredSettings& prefs = pf::Prefs();
        prefs.SetInt("SliderLevelBar0", level);
        prefs.SetFloat("SliderValueBar0", value);
        pf::SceneObject* o = scene.CreateObject("Bar");
        // The object stays inactive while its parts and fields are set, so the script starts with
        // its widget, marks and label already in place.
        o->SetActive(false);
        o->AddComponent<SaveKeysManager>();
        widget = o->AddComponent<pf::Slider>();
        holder = scene.CreateObject("Holder", o);
        mark = scene.CreateObject("Mark", holder);
        mark->AddComponent<pf::Image>();
        text = scene.CreateObject("Text", o)->AddComponent<pf::TextLabel>();
        auto* s = o->AddComponent<SliderScript>();
        s->MS._Slider = widget;
        s->SG = {sigments, holder, mark};
        s->Txt._Text = text;
        Record(s->Ev.EveryAddEvent, "add");
        Record(s->Ev.LevelUpEvent, "up");
        Record(s->Ev.LevelDownEvent, "down");
        Record(s->Ev.AnySigmentEvent, "any");
        o->SetActive(true);
        scene.Frame(kFrame);
        // The script makes one event list per inner mark during its start, so recorders can be
        // attached only after the first frame. Four segments give the names mark0 to mark2.
        for (size_t i = 0; i < s->Ev.SigmentsEvents.size(); ++i) {
            Record(s->Ev.SigmentsEvents[i], "mark" + std::to_string(i));
        }
        return s;
    }

    void Record(pf::CallbackList& list, std::string name) {
        list.Add([this, name] { events.push_back(name); });
    }

    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }

    std::pair<int, float> Stored() {
        pf::StoredSettings& prefs = pf::Prefs();
        // The default of -1 tells an absent key from a stored level or value of 0.
        return {prefs.GetInt("SliderLevelBar0", -1), prefs.GetFloat("SliderValueBar0", -1)};
    }

    using Events = std::vector<std::string>;
    pf::Scene scene;
    pf::Slider* widget = nullptr;
    pf::SceneObject* holder = nullptr;
    pf::SceneObject* mark = nullptr;
    pf::TextLabel* text = nullptr;
    Events events;
};

TEST_F(SliderTest, ChangesCarryOneLevelAtATimeInBothDirections) {
    struct Case {
        const char* what;
        int level;
        float value, change;
        int wantLevel;
        // The value and the bar differ when more than a full bar is left over: the value keeps the
        // excess while the widget stops at its maximum of 10.
        float wantValue, wantBar;
        Events wantEvents;
    };
    // With a bar of 10, 8 + 5 = 13 gives level 1 with 3 left. A change of 25 still lifts one level
    // only and leaves 15. Reaching level 5 keeps the whole 13, and a further change there brings
    // the value to 10. Going down, 1 - 3 = -2 borrows a bar from the level below and leaves 8,
    // while at level 0 the value stops at 0.
    const Case cases[] = {
        {"within a level", 2, 3, 4, 2, 7, 7, {"add"}},
        {"up with the excess carried", 0, 8, 5, 1, 3, 3, {"add", "up"}},
        {"more than a bar: still one level", 0, 0, 25, 1, 15, 10, {"add", "up"}},
        {"onto the top level: a full bar", 4, 8, 5, 5, 13, 10, {"add", "up"}},
        {"at the top level", 5, 10, 1, 5, 10, 10, {"add"}},
        {"down with the rest from the top", 1, 1, -3, 0, 8, 8, {"add", "down"}},
        {"below 0 at level 0: no level lost", 0, 1, -3, 0, 0, 0, {"add"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        SliderScript* s = Make(c.level, c.value);
        s->AddValue(c.change, false);
        EXPECT_EQ(s->MS._Level, c.wantLevel);
        EXPECT_FLOAT_EQ(s->MS._Value, c.wantValue);
        EXPECT_EQ(Stored(), std::make_pair(c.wantLevel, c.wantValue));  // stored at once
        // Level and value are final as soon as AddValue returns, but the widget and the events
        // follow with the animation, so they are checked after four seconds, when it has ended.
        Run(4);
        EXPECT_FLOAT_EQ(widget->value, c.wantBar);
        EXPECT_EQ(events, c.wantEvents);
        EXPECT_FALSE(s->isRunning);
        // The old bar is destroyed and a frame is run before the next case creates another object
        // named Bar.
        s->Owner().Destroy();
        scene.Frame(kFrame);
    }
}

TEST_F(SliderTest, ValueLeftAboveTheBarRaisesTheLevelAgainOnTheNextChange) {
    SliderScript* s = Make(0, 0);
    s->AddValue(25, false);
    // The first change leaves level 1 with 15. Adding 0 applies the level rules again: 15 is over
    // 10, so the level becomes 2 and 5 remains.
    s->AddValue(0, false);
    EXPECT_EQ(s->MS._Level, 2);
    EXPECT_FLOAT_EQ(s->MS._Value, 5);
    // Replacing the value with 12 passes 10 once more, which gives level 3 and 2 left over.
    s->AddValue(12, true);  // set outright, then the level rules
    EXPECT_EQ(s->MS._Level, 3);
    EXPECT_FLOAT_EQ(s->MS._Value, 2);
    s->Add30percent();
    // The step is a third of the bar, 10 / 3, so the value ends near 5.33.
    EXPECT_FLOAT_EQ(s->MS._Value, 2 + 10.0f / 3);
}

TEST_F(SliderTest, StoredUnderTheManagersSuffixAndClearedWithoutTouchingTheBar) {
    SliderScript* s = Make(3, 4.5f);
    EXPECT_EQ(s->MS._Level, 3);
    EXPECT_FLOAT_EQ(widget->value, 4.5f);
    EXPECT_FLOAT_EQ(widget->maxValue, 10);
    s->ClearData();
    EXPECT_FALSE(pf::Prefs().HasKey("SliderLevelBar0"));
    EXPECT_FALSE(pf::Prefs().HasKey("SliderValueBar0"));
    // Clearing removes the stored keys only. The level in memory stays, and the next change writes
    // both keys again.
    EXPECT_EQ(s->MS._Level, 3);
    s->Red20percent();
    // The step down is a fifth of the bar: 4.5 - 2 = 2.5. The count of two below shows that
    // nothing else was stored.
    EXPECT_EQ(Stored(), std::make_pair(3, 2.5f));
    EXPECT_EQ(pf::Prefs().All().size(), 2u);
}

TEST_F(SliderTest, MarksDivideTheBarAndTheHolderShowsThemOnlyWithSegments) {
    struct Case {
        int sigments;
        bool holderShown;
        int children;
        bool firstImage;
        std::vector<float> values;
    };
    // Marks stand only between segments, at 10 x k / 4 for four segments: 2.5, 5 and 7.5. The
    // first child is the pattern for the copies and its image is turned off, so four segments give
    // four children with three visible. One segment shows the holder without an inner mark, and
    // none hides the holder and leaves the pattern's image on.
    const Case cases[] = {
        {0, false, 1, true, {}},
        {1, true, 1, false, {}},
        {4, true, 4, false, {2.5f, 5, 7.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigments);
        SliderScript* s = Make(0, 0, c.sigments);
        EXPECT_EQ(holder->ActiveSelf(), c.holderShown);
        EXPECT_EQ(holder->ChildCount(), c.children);
        EXPECT_EQ(mark->GetComponent<pf::Image>()->Enabled(), c.firstImage);
        EXPECT_EQ(s->SigmentsVals, c.values);
        EXPECT_EQ(s->SigmentTaken, std::vector<bool>(c.values.size(), false));
        EXPECT_EQ(s->Ev.SigmentsEvents.size(), c.values.size());
        // Counting starts at 1 to pass over the pattern mark, whose image was checked above.
        for (int k = 1; k < holder->ChildCount(); ++k) {
            EXPECT_TRUE(holder->Child(k)->GetComponent<pf::Image>()->Enabled());
        }
        s->Owner().Destroy();
        scene.Frame(kFrame);
    }
}

TEST_F(SliderTest, MarksFireAsTheAnimatedBarPassesThem) {
    SliderScript* s = Make(0, 8, 4);
    s->AddValue(5, false);  // full, wrap, on to 3: only the mark at 2.5 is passed after the wrap
    Run(4);
    // The level is announced last, once the bar has wrapped and come to rest, although it was
    // stored when AddValue returned.
    EXPECT_EQ(events, (Events{"add", "mark0", "any", "up"}));

    events.clear();
    s->AddValue(5.5f, false);  // 3 to 8.5, rising past 5 and 7.5
    Run(4);
    // The mark at 2.5 was taken in the step before, so it does not fire again on the way up.
    EXPECT_EQ(events, (Events{"add", "mark1", "any", "mark2", "any"}));

    events.clear();
    s->ReduceValue(4);  // 8.5 to 4.5, falling below 7.5 and then 5
    Run(4);
    EXPECT_EQ(events, (Events{"add", "mark2", "any", "mark1", "any"}));
    // Falling below a mark frees it again. At 4.5 only the mark at 2.5 is still under the bar, so
    // only the first entry stays true.
    EXPECT_EQ(s->SigmentTaken, (std::vector<bool>{true, false, false}));
}

TEST_F(SliderTest, FirstRisingAnimationFiresEveryMarkAlreadyBelowTheBar) {
    SliderScript* s = Make(0, 6, 4);
    s->AddValue(0.5f, false);
    Run(4);
    // Loading a value of 6 takes no marks, so the marks at 2.5 and 5 both fire on the small rise
    // to 6.5. The mark at 7.5 is still above the bar.
    EXPECT_EQ(events, (Events{"add", "mark0", "any", "mark1", "any"}));
}

TEST_F(SliderTest, ChangeDuringAnAnimationAnnouncesTheLevelItCutShort) {
    SliderScript* s = Make(0, 8);
    s->AddValue(5, false);
    Run(0.15f);  // into the fill phase
    EXPECT_TRUE(s->isRunning);
    s->AddValue(1, false);
    // The second change ends the running animation and announces its level at once, so no level
    // event is lost. Its own "add" comes only with the frames that follow.
    EXPECT_EQ(events, (Events{"add", "up"}));
    Run(4);
    EXPECT_EQ(events, (Events{"add", "up", "add"}));
    // The first change left 13 - 10 = 3 and the second adds 1. The interrupted animation does not
    // affect the value.
    EXPECT_FLOAT_EQ(widget->value, 4);
    EXPECT_EQ(s->MS._Level, 1);
}

TEST_F(SliderTest, TextFormsAndLevelTextsWaitForTheEndOfTheAnimation) {
    struct Case {
        TextDisplayType type;
        float maximumDisplay;
        std::string want;
    };
    // Each text is built from level 2 and value 7.5 of 10. The plain forms drop the fraction and
    // show 7, the percentage is 75, and a display maximum of 200 gives 0.75 x 200 = 150. Levels
    // are written counting from one, so level 2 reads 3 and the top level 5 reads 6.
    const Case cases[] = {
        {TextDisplayType::Normal, 0, "<7>"},
        {TextDisplayType::Percentage, 0, "<75%>"},
        {TextDisplayType::PerValue, 0, "<7 / 10>"},
        {TextDisplayType::PerMaximumDisplay, 200, "<150 / 200>"},
        {TextDisplayType::Level, 0, "<3>"},
        {TextDisplayType::LevelPerMaxLevel, 0, "<3 / 6>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        SliderScript* s = Make(2, 7.5f);
        EXPECT_FALSE(text->Owner().ActiveSelf());  // UseText off
        s->Txt = {true, c.type, c.maximumDisplay, "<", " / ", ">", text};
        // Make started the script with its text off, which hid the label, so the text has to be
        // set up again after the settings change.
        s->InitlizeSliderText();
        EXPECT_TRUE(text->Owner().ActiveSelf());
        EXPECT_EQ(text->text, c.want);
        s->Owner().Destroy();
        scene.Frame(kFrame);
    }

    SliderScript* s = Make(0, 9);
    s->Txt = {true, TextDisplayType::Level, 0, "", " / ", "", text};
    s->InitlizeSliderText();
    s->Anim.AnimationSpeed = 1;
    // 9 + 2 = 11 raises the stored level to 1 at once, yet the label keeps "1" while the bar moves
    // and turns to "2" only when the animation ends.
    s->AddValue(2, false);
    Run(0.15f);
    EXPECT_EQ(text->text, "1");
    Run(2);
    EXPECT_EQ(text->text, "2");
}

}  // namespace
