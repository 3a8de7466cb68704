// Layers are rendered one after another into one buffer. Each layer ends with a 5 ms fade
// (shorter for very short layers) so no clip ends with a click; glide and decay are
// exponential, one factor per sample. Every noise layer takes its own seed, derived from the
// clip's, so layers of one clip do not repeat each other's noise.
#include "platform/audio/synth.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace pf {

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Triangle and square are their first three odd harmonics, which keeps them from aliasing
// at the pitches game sounds use.
float Oscillator(Waveform wave, float phase) {  // phase in turns, [0, 1)
    float x = kTwoPi * phase;
    switch (wave) {
        case Waveform::Triangle:
            return std::sin(x) - std::sin(3 * x) / 9 + std::sin(5 * x) / 25;
        case Waveform::Square:
            return std::sin(x) + std::sin(3 * x) / 3 + std::sin(5 * x) / 5;
        default:
            return std::sin(x);
    }
}

void Render(const SynthLayer& layer, uint32_t seed, std::vector<float>& out) {
    int first = int(layer.start * kSynthRate);
    int count = int(layer.duration * kSynthRate);
    int fade = std::max(1, std::min(count / 4, kSynthRate / 200));
    double freq = layer.freq0;
    double glide = std::pow(double(layer.freq1) / layer.freq0, 1.0 / count);
    double decay = 1, decayStep = layer.decay > 0 ? std::exp(-1.0 / (layer.decay * kSynthRate)) : 1;
    float phase = 0, lowPass = 0;
    uint32_t noise = seed;
    for (int i = 0; i < count; ++i, freq *= glide, decay *= decayStep) {
        float value;
        if (layer.wave == Waveform::Noise) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            float white = float(noise) / float(UINT32_MAX) * 2 - 1;
            lowPass += float(1 - std::exp(-kTwoPi * freq / kSynthRate)) * (white - lowPass);
            value = lowPass;
        } else {
            value = Oscillator(layer.wave, phase);
            phase += float(freq / kSynthRate);
            phase -= std::floor(phase);
        }
        float attack =
            layer.attack > 0 ? std::min(1.0f, float(i) / (layer.attack * kSynthRate)) : 1;
        float release = std::min(1.0f, float(count - i) / fade);
        out[first + i] += layer.amplitude * attack * float(decay) * release * value;
    }
}

}  // namespace

std::vector<float> Synthesise(const SynthRecipe& recipe, uint32_t seed) {
    float end = 0;
    for (const SynthLayer& layer : recipe.layers) {
        assert(layer.start >= 0 && layer.duration >= 0 && "a layer lies before the clip starts");
        assert(layer.freq0 > 0 && layer.freq1 > 0 && "a glide needs two positive frequencies");
        end = std::max(end, layer.start + layer.duration);
    }
    std::vector<float> out(size_t(std::ceil(end * kSynthRate)) + 1, 0.0f);
    for (const SynthLayer& layer : recipe.layers) Render(layer, seed += 0x9E3779B9u, out);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::abs(v));
    if (peak > 0)
        for (float& v : out) v *= recipe.peak / peak;
    return out;
}

}  // namespace pf
