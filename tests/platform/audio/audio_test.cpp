// Audio service: silent-backend clocks, source handles, the voice pool and clip data.
#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio_helpers.h"

namespace pf {
namespace {

// The clip lasts 0.5 s divided by the pitch: 0.25 s, or 5 frames, at pitch 2 and 1 s, or 20
// frames, at pitch 0.5.
TEST(AudioSilent, SourcePlaysForClipLengthOverPitch) {
    struct Case {
        float pitch;
        int framesPlaying;  // 50 ms frames that end before the clip does
    };
    for (Case c : {Case{1.0f, 10}, Case{2.0f, 5}, Case{0.5f, 20}}) {
        SCOPED_TRACE(c.pitch);
        auto audio = Silent();
        // The exact frame counts rely on the silent backend, whose clock is moved by the Update
        // calls.
        ASSERT_TRUE(audio->IsSilent());
        ClipId clip = LoadTestClip(*audio, "Half", 0.5f);
        SourceId source = audio->CreateSource();
        audio->SetPitch(source, c.pitch);
        ASSERT_TRUE(audio->PlayOneShot(source, clip));
        for (int frame = 1; frame < c.framesPlaying; ++frame) {
            audio->Update(0.05f);
            ASSERT_TRUE(audio->IsPlaying(source)) << "frame " << frame;
        }
        // At pitch 1 this tenth frame brings the time to 0.5 s; a sound ending right on a frame
        // already counts as finished.
        audio->Update(0.05f);
        EXPECT_FALSE(audio->IsPlaying(source));
    }
}

TEST(AudioSilent, OneShotsLayerOnOneSourceAndStopEndsThemAll) {
    auto audio = Silent();
    ClipId clip = LoadTestClip(*audio, "Half", 0.5f);
    SourceId source = audio->CreateSource();
    audio->PlayOneShot(source, clip);
    for (int i = 0; i < 6; ++i) audio->Update(0.05f);
    audio->PlayOneShot(source, clip);  // at 0.3 s: the first keeps going, the second ends at 0.8
    // Now at 0.75 s: the first sound ended at 0.5 s, so only the second keeps the source playing.
    for (int i = 0; i < 9; ++i) audio->Update(0.05f);
    EXPECT_TRUE(audio->IsPlaying(source));
    audio->Update(0.05f);
    EXPECT_FALSE(audio->IsPlaying(source));

    audio->PlayOneShot(source, clip);
    audio->PlayOneShot(source, clip);
    audio->Stop(source);
    EXPECT_FALSE(audio->IsPlaying(source));
}

TEST(AudioSilent, StaleHandleTouchesNothing) {
    auto audio = Silent();
    ClipId clip = LoadTestClip(*audio, "Half", 0.5f);
    SourceId old = audio->CreateSource();
    audio->DestroySource(old);
    SourceId reused = audio->CreateSource();
    // The slot must be reused for the test to mean anything: with equal indices, the service has
    // to tell the two handles apart by something else.
    ASSERT_EQ(reused.index, old.index);
    EXPECT_FALSE(audio->IsAlive(old));
    EXPECT_FALSE(audio->IsAlive(SourceId{}));

    ASSERT_TRUE(audio->PlayOneShot(reused, clip));
    EXPECT_FALSE(audio->PlayOneShot(old, clip));
    // Pitch 10 would end the 0.5 s clip after 0.05 s, so the 0.45 s update below would reveal it
    // on the new source.
    audio->SetPitch(old, 10.0f);
    audio->Stop(old);
    audio->DestroySource(old);
    EXPECT_FALSE(audio->IsPlaying(old));
    EXPECT_TRUE(audio->IsAlive(reused));
    audio->Update(0.45f);
    EXPECT_TRUE(audio->IsPlaying(reused)) << "the stale handle's pitch or stop reached it";
    EXPECT_FALSE(audio->PlayOneShot(reused, ClipId{}));
}

// Each source holds one voice until the pool is full. No Update runs, so all clips stand at the
// same position and the oldest can only be known from the order of starting.
TEST(AudioSilent, FullVoicePoolTakesOverTheOldestSound) {
    auto audio = Silent();
    ClipId clip = LoadTestClip(*audio, "Half", 0.5f);
    std::vector<SourceId> sources;
    for (int i = 0; i < AudioService::kVoiceCount; ++i) {
        sources.push_back(audio->CreateSource());
        audio->PlayOneShot(sources.back(), clip);
    }
    audio->Stop(sources[0]);  // the first voice is now free, then the newest
    SourceId late = audio->CreateSource(), later = audio->CreateSource();
    audio->PlayOneShot(late, clip);
    // The voice freed by the stop went to late, so the pool is full again and this sound takes the
    // voice of sources[1], the oldest left.
    ASSERT_TRUE(audio->PlayOneShot(later, clip));
    EXPECT_FALSE(audio->IsPlaying(sources[1]));
    EXPECT_TRUE(audio->IsPlaying(late));
    EXPECT_TRUE(audio->IsPlaying(later));
    for (size_t i = 2; i < sources.size(); ++i) EXPECT_TRUE(audio->IsPlaying(sources[i])) << i;
}

TEST(AudioClips, BadClipDataIsRefusedAndKeepsTheClip) {
    auto audio = Silent();
    ClipId tap = LoadTestClip(*audio, "Tap", 0.5f);
    float before = audio->ClipLength(tap);
    std::vector<float> one(100, 0.1f), odd(101, 0.1f);
    struct Case {
        const char* name;
        std::span<const float> samples;
        int rate, channels;
    };
    // In turn: no name, no samples, a zero rate, an unsupported channel count, 101 samples that do
    // not divide into stereo frames, and a rate one above the limit.
    for (Case c : {Case{"", one, 1000, 1}, Case{"Tap", {}, 1000, 1}, Case{"Tap", one, 0, 1},
                   Case{"Tap", one, 1000, 3}, Case{"Tap", odd, 1000, 2},
                   Case{"Tap", one, AudioService::kMaxSampleRate + 1, 1}}) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(audio->LoadClip(c.name, c.samples, c.rate, c.channels, &error).IsValid());
        EXPECT_FALSE(error.empty());
    }
    // The clip lasts 0.5 s; had one of the 100-sample loads at 1000 Hz been accepted, it would
    // last 0.1 s.
    EXPECT_EQ(audio->ClipLength(tap), before);
}

}  // namespace
}  // namespace pf
