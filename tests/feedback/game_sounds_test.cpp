// The game's sounds: present in every new audio service, audible, distinct and unclipped,
// and restored by the service's default clips after something replaced them.
#include "feedback/game_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "../platform/audio/audio_helpers.h"

namespace pf {
namespace {

// No clip is loaded here, so each name must already be in a new service. The lower-case lookup at
// the end must fail, which makes names case-sensitive.
TEST(GameSounds, ExistDistinctAudibleAndUnclipped) {
    auto audio = Silent();
    const char* names[] = {"Tap",   "Key",     "Collect", "Shoot",     "Pop", "Drop", "Money",
                           "Build", "Upgrade", "Hit",     "Explosion", "Win", "Lose"};
    std::vector<std::span<const int16_t>> seen;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ClipId clip = audio->FindClip(name);
        ASSERT_TRUE(clip.IsValid());
        EXPECT_GE(audio->ClipLength(clip), 0.02f);
        EXPECT_LE(audio->ClipLength(clip), 1.5f);
        std::span<const int16_t> samples = audio->ClipSamples(clip);
        int peak = 0;
        for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
        // The peak must lie between 9831 and 29490 of 32767: loud enough to hear, with headroom
        // left below clipping.
        EXPECT_GT(peak, 0.3 * 32767);
        EXPECT_LT(peak, 0.9 * 32767);
        EXPECT_LT(std::abs(samples.back()), 0.01 * 32767) << "ends with a click";
        // The four-iterator form compares lengths as well, so a clip that is merely the beginning
        // of another counts as different.
        for (auto other : seen)
            EXPECT_FALSE(std::equal(samples.begin(), samples.end(), other.begin(), other.end()));
        seen.push_back(samples);
    }
    EXPECT_FALSE(audio->FindClip("tap").IsValid());
}

TEST(GameSounds, DefaultClipsRestoreAReplacedSound) {
    auto audio = Silent();
    ClipId tap = audio->FindClip("Tap");
    std::span<const int16_t> synthesised = audio->ClipSamples(tap);
    // The span owns nothing and the load below replaces the clip, so the original samples are
    // copied first.
    std::vector<int16_t> before(synthesised.begin(), synthesised.end());
    std::vector<float> silence(100, 0.0f);
    // Loading under a name in use must return the same id, so that handles held elsewhere reach
    // the new samples.
    ASSERT_EQ(audio->LoadClip("Tap", silence, 1000), tap);
    audio->LoadDefaultClips();
    EXPECT_EQ(audio->FindClip("Tap"), tap);
    std::span<const int16_t> after = audio->ClipSamples(tap);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin(), before.end()));
}

}  // namespace
}  // namespace pf
