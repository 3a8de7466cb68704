// The sound player: which pooled source each request lands on, layering when the pool is
// busy, name matching, the failure log lines, and the key sound's climbing pitch.
#include "feedback/audio_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"

namespace {

// The step Run hands to scene.Frame. Times in the tests become whole frames of it, so the waits
// are chosen with at least a little margin around clip lengths and intervals.
constexpr float kFrame = 1.0f / 60;
constexpr int kRate = 8000;

// A silent clip of the given length, loaded into the audio service under that name.
void LoadTone(const std::string& name, float seconds) {
    // One sample per 1/kRate s, so 0.1 s gives 800 samples and 1 s gives 8000. Silence is enough
    // because the tests ask whether a source is playing, not what it plays.
    std::vector<float> samples(size_t(seconds * kRate), 0.0f);
    ASSERT_TRUE(pf::Audio().LoadClip(name, samples, kRate).IsValid());
}

// Each test builds an AudioSystem with Make, sends it requests and lets the scene's frames run the
// clips down. Results are read from the pooled sources themselves: Current tells where the last
// request landed, Playing which sources are busy.
class AudioSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        LoadTone("TestShort", 0.1f);
        LoadTone("TestLong", 1.0f);
    }

    AudioSystem* Make(int srsCount, bool ownSource = false) {
        pf::SceneObject* o = scene.CreateObject("Audio");
        // The object stays inactive until SrsCount and Audios are set, because activation builds
        // the pool from SrsCount. The own source goes on before the system, so it is there to be
        // found at that moment.
        o->SetActive(false);
        if (ownSource) own = o->AddComponent<pf::AudioSource>();
        AudioSystem* a = o->AddComponent<AudioSystem>();
        a->SrsCount = srsCount;
        // Each entry gives a name, a clip, a volume and a pitch. Pitch also scales the playing
        // time: "Short" at 1.5 lasts about 0.07 s.
        a->Audios = {{"Short", "TestShort", 0.7f, 1.5f}, {"Long", "TestLong", 1, 1}};
        o->SetActive(true);
        return a;
    }

    void Run(float seconds) {
        // Adding 0.5 rounds to the nearest frame count, so a quotient just under a whole number
        // loses no frame: 0.05 s is 3 frames, 0.06 s is 4.
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }

    // Index of the pooled source the system would play on now; -1 for another source.
    int Current(const AudioSystem& a) const {
        for (size_t i = 0; i < a.AudioSrs.size(); ++i)
            if (a.AS == a.AudioSrs[i]) return int(i);
        return -1;
    }

    std::vector<bool> Playing(const AudioSystem& a) const {
        std::vector<bool> out;
        for (const auto& s : a.AudioSrs) out.push_back(s->IsPlaying());
        return out;
    }

    pf::Scene scene;
    // Set by Make only when a test asks for an own source; the scene's object holds the component.
    pf::AudioSource* own = nullptr;
};

TEST_F(AudioSystemTest, CreationBuildsThePoolUnderAHolderAndRegisters) {
    AudioSystem* a = Make(5, true);
    EXPECT_EQ(AudioSystem::init.Get(), a);
    EXPECT_EQ(a->AS.Get(), own);
    ASSERT_TRUE(a->SrsHoulder);
    EXPECT_EQ(a->SrsHoulder->Name(), "Audio Source Holder");
    EXPECT_EQ(a->SrsHoulder->Parent(), &a->Owner());
    ASSERT_EQ(a->AudioSrs.size(), 5u);
    std::vector<pf::AudioSource*> onHolder;
    a->SrsHoulder->GetComponents(onHolder);
    // Pool order is the order of the components on the holder, which gives the indices in the
    // other tests their meaning.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(a->AudioSrs[i].Get(), onHolder[i]);

    // A count of zero or below gives an empty pool.
    EXPECT_TRUE(Make(0)->AudioSrs.empty());
    EXPECT_TRUE(Make(-3)->AudioSrs.empty());
}

TEST_F(AudioSystemTest, PlaysOnTheLastIdleSourceAndLayersOnTheLastUsedWhenAllAreBusy) {
    AudioSystem* a = Make(5);
    // The idle source with the highest index is taken, so the pool fills from 4 down to 0. Five
    // frames pass in the loop, far less than the 1 s clip, so no source frees up meanwhile.
    for (int expected = 4; expected >= 0; --expected) {
        a->PlaySound("Long");
        EXPECT_EQ(Current(*a), expected);
        EXPECT_TRUE(a->AudioSrs[size_t(expected)]->IsPlaying());
        scene.Frame(kFrame);
    }
    EXPECT_EQ(Playing(*a), std::vector<bool>(5, true));

    // All busy: the source used last takes the sound on top of its own, and its volume and
    // pitch change; the others keep theirs.
    a->PlaySound(1, 0.25f, 0.5f);
    EXPECT_EQ(Current(*a), 0);
    EXPECT_FLOAT_EQ(a->AudioSrs[0]->volume, 0.25f);
    EXPECT_FLOAT_EQ(a->AudioSrs[0]->pitch, 0.5f);
    EXPECT_FLOAT_EQ(a->AudioSrs[1]->volume, 1);
    EXPECT_FLOAT_EQ(a->AudioSrs[1]->pitch, 1);
    // At pitch 0.5 the 1 s clip needs 2 s, so source 0 is still busy after 1.2 s while the four at
    // pitch 1 have ended.
    Run(1.2f);
    EXPECT_EQ(Playing(*a), (std::vector<bool>{true, false, false, false, false}));

    a->PlaySound("Short");
    EXPECT_EQ(Current(*a), 4);
}

TEST_F(AudioSystemTest, AFreedSourceNearTheEndIsTakenBeforeIdleOnesNearTheStart) {
    AudioSystem* a = Make(5);
    a->PlaySound("Short");  // on 4
    a->PlaySound("Long");   // on 3
    // Long enough for the short clip on 4 to end, while the long one on 3 goes on. The next two
    // requests therefore get 4 and then, with 4 and 3 busy, 2.
    Run(0.2f);
    a->PlaySound("Long");
    EXPECT_EQ(Current(*a), 4);
    a->PlaySound("Long");
    EXPECT_EQ(Current(*a), 2);
}

TEST_F(AudioSystemTest, NamesMatchIgnoringCaseAndTheLaterEntryWins) {
    AudioSystem* a = Make(1);
    // Replacing the table after activation works because names are looked up at each request.
    a->Audios = {{"tap", "TestLong", 0.1f, 0.2f}, {"TAP", "TestShort", 0.3f, 0.4f}};
    pf::AudioSource& s = *a->AudioSrs[0];

    a->PlaySound("Tap");
    EXPECT_FLOAT_EQ(s.volume, 0.3f);
    EXPECT_FLOAT_EQ(s.pitch, 0.4f);
    // The short clip at pitch 0.4 lasts 0.25 s and is over by now; the earlier entry's 1 s clip
    // would still be playing.
    Run(0.3f);
    EXPECT_FALSE(s.IsPlaying()) << "the later entry's short clip played";

    a->PlaySound("tAp", 0.6f, 2);
    EXPECT_FLOAT_EQ(s.volume, 0.6f);
    EXPECT_FLOAT_EQ(s.pitch, 2);
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_TRUE(pf::CapturedLog().empty());
}

TEST_F(AudioSystemTest, UnknownSoundsLogNoClipExceptByNameWithVolumeAndPitch) {
    struct Case {
        const char* what;
        void (*request)(AudioSystem&);
        bool logged;
    };
    const Case cases[] = {
        {"index == size", [](AudioSystem& a) { a.PlaySound(2, 1, 1); }, true},
        {"negative index", [](AudioSystem& a) { a.PlaySound(-1, 1, 1); }, true},
        {"unknown name alone", [](AudioSystem& a) { a.PlaySound(std::string("Nope")); }, true},
        {"invalid clip", [](AudioSystem& a) { a.PlaySound(pf::ClipId{}, 1, 1); }, true},
        {"unknown name, volume and pitch",
         [](AudioSystem& a) { a.PlaySound(std::string("Nope"), 0.5f, 3); }, false},
    };
    AudioSystem* a = Make(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pf::ClearLog();
        c.request(*a);
        EXPECT_EQ(pf::LogCount("NO CLIP"), c.logged ? 1 : 0);
        EXPECT_EQ(pf::CapturedLog().size(), c.logged ? 1u : 0u);
        EXPECT_EQ(Playing(*a), std::vector<bool>(2, false));
        // Source 1 is the idle one a request would land on. The last case asks for pitch 3, so a
        // pitch still at 1 shows that the unmatched name left the source alone.
        EXPECT_FLOAT_EQ(a->AudioSrs[1]->pitch, 1);
    }
}

TEST_F(AudioSystemTest, ByIndexAndByClipUseTheGivenVolumeAndPitch) {
    AudioSystem* a = Make(2);
    a->PlaySound(0, 0.4f, 0.9f);
    EXPECT_FLOAT_EQ(a->AudioSrs[1]->volume, 0.4f);
    EXPECT_FLOAT_EQ(a->AudioSrs[1]->pitch, 0.9f);
    EXPECT_TRUE(a->AudioSrs[1]->IsPlaying());

    a->PlaySound(pf::Audio().FindClip("TestLong"), 0.2f, 1.1f);
    EXPECT_FLOAT_EQ(a->AudioSrs[0]->volume, 0.2f);
    EXPECT_FLOAT_EQ(a->AudioSrs[0]->pitch, 1.1f);
    // The short clip at pitch 0.9 ends after about 0.11 s, the long one at 1.1 only after about
    // 0.91 s, so source 1 is free again for the next request.
    Run(0.5f);
    EXPECT_EQ(Playing(*a), (std::vector<bool>{true, false}));

    // A clip that no entry of Audios holds plays all the same.
    LoadTone("TestLoose", 1.0f);
    a->PlaySound(pf::Audio().FindClip("TestLoose"), 0.3f, 1);
    EXPECT_TRUE(a->AudioSrs[1]->IsPlaying());
    EXPECT_TRUE(pf::CapturedLog().empty());
}

// A burst of requests for one entry plays once per MinInterval of real time, whichever way it
// is asked for; an entry without one plays every time.
TEST_F(AudioSystemTest, AnEntryWithAMinIntervalDropsRequestsThatComeTooSoon) {
    // Six sources and a 1 s clip keep every accepted request on a source of its own for the whole
    // test, so the number of busy sources equals the number of accepted requests.
    AudioSystem* a = Make(6);
    a->Audios = {{"Tick", "TestLong", 1, 1, 0.1f}, {"Free", "TestLong", 1, 1}};
    auto busy = [&] {
        const std::vector<bool> playing = Playing(*a);
        return std::count(playing.begin(), playing.end(), true);
    };
    a->PlaySound("Tick");
    a->PlaySound("tick", 0.5f, 2);
    a->PlaySound(0, 0.5f, 2);
    EXPECT_EQ(busy(), 1);
    EXPECT_FLOAT_EQ(a->AudioSrs[5]->volume, 1) << "a dropped request changed the source";
    a->PlaySound("Free");
    a->PlaySound("Free");
    EXPECT_EQ(busy(), 3);

    Run(0.05f);
    a->PlaySound("Tick");
    EXPECT_EQ(busy(), 3);
    // Now 7 frames, about 0.117 s, have passed since the accepted request. The one dropped at 0.05
    // s did not restart the interval, or this one would be dropped too.
    Run(0.06f);
    a->PlaySound("Tick");
    EXPECT_EQ(busy(), 4);

    // Real time: a paused game spaces them the same.
    pf::Time::SetTimeScale(0);
    // Dropped, as no time has passed since the last accepted one; only the request after the wait
    // adds the fifth busy source.
    a->PlaySound("Tick");
    Run(0.12f);
    a->PlaySound("Tick");
    EXPECT_EQ(busy(), 5);
}

// The names the game asks for, as the shipped scene lists them, play short audible clips
// synthesised at start.
TEST_F(AudioSystemTest, TheGamesSoundNamesPlaySynthesisedClips) {
    std::string error;
    ASSERT_TRUE(scene.LoadFile(std::string(FIXTURES_DIR) + "/audio_system.json", &error)) << error;
    AudioSystem* a = AudioSystem::init.Get();
    ASSERT_NE(a, nullptr);
    for (const char* name : {"Tap", "Key", "Collect", "Shoot", "Pop", "Drop"}) {
        SCOPED_TRACE(name);
        const pf::ClipId clip = pf::Audio().FindClip(name);
        ASSERT_TRUE(clip.IsValid());
        EXPECT_GT(pf::Audio().ClipLength(clip), 0.02f);
        EXPECT_LT(pf::Audio().ClipLength(clip), 1.0f);
        int peak = 0;
        for (int16_t sample : pf::Audio().ClipSamples(clip))
            peak = std::max(peak, std::abs(int(sample)));
        // A tenth of the 16-bit full scale, so a silent or nearly silent clip fails.
        EXPECT_GT(peak, 32767 / 10);
        a->PlaySound(std::string(name), 1, 1);
        EXPECT_TRUE(a->AS->IsPlaying());
    }
    EXPECT_TRUE(pf::CapturedLog().empty());
}

TEST_F(AudioSystemTest, WithoutAnySourceLogsNoAudioSourceAndPlaysNothing) {
    AudioSystem* a = Make(0);
    a->PlaySound("Short");
    a->PlaySound(0, 1, 1);
    EXPECT_EQ(pf::LogCount("NO AUDIO SOURCE"), 2);
    EXPECT_EQ(pf::CapturedLog().size(), 2u) << "no NO CLIP after a missing source";
}

TEST_F(AudioSystemTest, FallsBackToTheOwnSourceWhenThePoolHasNone) {
    AudioSystem* a = Make(0, true);
    // Activation had already set AS to the own source; clearing it makes the request find that
    // source again.
    a->AS = nullptr;
    a->PlaySound("Short");
    EXPECT_EQ(a->AS.Get(), own);
    EXPECT_TRUE(own->IsPlaying());
    EXPECT_FLOAT_EQ(own->pitch, 1.5f);
    EXPECT_TRUE(pf::CapturedLog().empty());
}

TEST_F(AudioSystemTest, KeySoundClimbsATenthPerKeyAndWrapsEveryTen) {
    AudioSystem* a = Make(5);
    a->Audios = {{"Key", "TestShort", 1, 1}};
    // The pitch is 0.8 plus a tenth for each key past the last multiple of ten. The totals run 1,
    // 2, 9, 10, 13, so ten keys fall back to 0.8 and thirteen give 1.1.
    const struct {
        int add;
        float pitch;
    } steps[] = {{1, 0.9f}, {1, 1.0f}, {7, 1.7f}, {1, 0.8f}, {3, 1.1f}};
    for (const auto& step : steps) {
        // No sound is requested here: adding keys alone makes the system play its "Key" entry, at
        // volume 0.5 instead of the entry's 1.
        Progress::AddKey(step.add);
        SCOPED_TRACE(Progress::Keys);
        ASSERT_TRUE(a->AS);
        EXPECT_FLOAT_EQ(a->AS->volume, 0.5f);
        EXPECT_NEAR(a->AS->pitch, step.pitch, 1e-5f);
        EXPECT_TRUE(a->AS->IsPlaying());
    }
}

}  // namespace
