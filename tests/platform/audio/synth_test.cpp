// Synthesis: each waveform sounds at its frequency and glides where asked, layers start at
// their time, the clip is scaled to its peak and fades out, and noise follows the seed and
// the low-pass cut-off.
#include "platform/audio/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace pf {
namespace {

// Upward zero crossings per second over a stretch of samples.
double CrossingRate(std::span<const float> samples) {
    // Compares each sample with the one before it: 44 crossings in a tenth of a second make 440
    // Hz. The stretch must not be empty, as the count is divided by its size.
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    return crossings * double(kSynthRate) / double(samples.size());
}

float Peak(std::span<const float> samples) {
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::abs(v));
    return peak;
}

TEST(Synth, TonesSoundAtTheirFrequencyAndGlideToTheNext) {
    struct Case {
        Waveform wave;
        float freq0, freq1;
    };
    using enum Waveform;
    for (Case c : {Case{Sine, 440, 440}, Case{Triangle, 660, 660}, Case{Square, 330, 330},
                   Case{Sine, 400, 1600}}) {
        SCOPED_TRACE(testing::Message() << int(c.wave) << " " << c.freq0 << "->" << c.freq1);
        // The layer starts at 0.1 s and lasts 1 s, and the recipe's peak is 0.5, the level the
        // whole clip must reach.
        SynthRecipe recipe{0.5f, {{0.1f, 1.0f, c.freq0, c.freq1, 1, 0.002f, 0, c.wave}}};
        std::vector<float> out = Synthesise(recipe, 1);
        // Asserted because the stretches below are cut by position and would run outside a shorter
        // clip.
        ASSERT_EQ(out.size(), size_t(std::ceil(1.1f * kSynthRate)) + 1);
        const size_t start = size_t(0.1f * kSynthRate), tenth = kSynthRate / 10;
        std::span<const float> all(out);
        EXPECT_EQ(Peak(all.first(start)), 0.0f) << "sound before the layer starts";
        EXPECT_FLOAT_EQ(Peak(all), 0.5f);
        // The 12% leaves room for a glide, whose pitch already moves within the tenth of a second
        // measured, and for a crossing lost at the edge, worth 10 Hz.
        EXPECT_NEAR(CrossingRate(all.subspan(start, tenth)), c.freq0, c.freq0 * 0.12);
        EXPECT_NEAR(CrossingRate(all.subspan(out.size() - tenth, tenth)), c.freq1, c.freq1 * 0.12);
        EXPECT_LT(std::abs(out[out.size() - 2]), 0.01f) << "ends with a click";
    }
}

TEST(Synth, DecayFallsByOneOverEPerTimeConstant) {
    SynthRecipe recipe{1.0f, {{0, 1.0f, 1000, 1000, 1, 0, 0.2f, Waveform::Sine}}};
    std::vector<float> out = Synthesise(recipe, 1);
    std::span<const float> all(out);
    const size_t window = kSynthRate / 100;  // ten cycles
    float early = Peak(all.first(window));
    // Begins one time constant, 0.2 s, after the first window. Both windows cover ten cycles, so
    // each contains full crests.
    float later = Peak(all.subspan(size_t(0.2f * kSynthRate), window));
    // Expects about 0.368. Dividing the peaks cancels the scaling of the clip.
    EXPECT_NEAR(later / early, std::exp(-1.0f), 0.05f);
}

TEST(Synth, NoiseFollowsTheSeedAndTheCutOff) {
    auto noise = [](float cutOff, uint32_t seed) {
        // The cut-off fills both frequency fields, so it stays constant through the clip.
        SynthRecipe recipe{0.8f, {{0, 0.5f, cutOff, cutOff, 1, 0, 0, Waveform::Noise}}};
        return Synthesise(recipe, seed);
    };
    EXPECT_EQ(noise(4000, 7), noise(4000, 7));
    EXPECT_NE(noise(4000, 7), noise(4000, 8));
    // The same seed for both leaves the cut-off as the only difference.
    std::vector<float> dull = noise(300, 7), bright = noise(8000, 7);
    // Duller noise changes sign less often. The cut-offs differ about 27 times, yet a factor above
    // 4 is enough.
    EXPECT_LT(CrossingRate(dull) * 4, CrossingRate(bright));
}

}  // namespace
}  // namespace pf
