// Sound synthesis: a recipe of layered tones and noise bursts turned into mono samples.
//
// A recipe is data: each layer is a waveform with a frequency glide, an attack and an
// exponential decay, placed at a start time; the layers are summed and the clip scaled so
// that its loudest sample is the recipe's peak. The result depends only on the recipe and
// the seed (noise comes from a seeded generator), so a program that synthesises its clips
// at start gets the same samples on every run and every machine with the same float maths.
#pragma once

#include <cstdint>
#include <vector>

namespace pf {

constexpr int kSynthRate = 44100;  // Hz, of every synthesised clip

enum class Waveform { Sine, Triangle, Square, Noise };

// One sound in a clip. Tones glide from freq0 to freq1 (Hz); for noise the two are the
// cut-off of a low-pass filter. The envelope rises over `attack` and decays with time
// constant `decay` (0: held), both in seconds.
struct SynthLayer {
    float start, duration;  // seconds
    float freq0, freq1;
    float amplitude;
    float attack, decay;
    Waveform wave;
};

struct SynthRecipe {
    float peak;  // of the finished clip, 0..1
    std::vector<SynthLayer> layers;
};

// Mono samples at kSynthRate, long enough for the last layer to end, in [-peak, peak].
std::vector<float> Synthesise(const SynthRecipe& recipe, uint32_t seed);

}  // namespace pf
