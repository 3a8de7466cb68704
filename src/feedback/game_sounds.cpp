// Short, bright sounds for picking up, paying and buttons, low thumps for dropping and
// building, rising notes and chords for upgrades and winning. Seeds are handed out in list
// order, so a sound added at the end leaves the samples of the others as they were.
#include "feedback/game_sounds.h"

#include <vector>

#include "platform/audio/synth.h"

namespace {

// Turns a table of named recipes into clips for an audio service. GameSounds builds the table,
// LoadGameSounds synthesises each entry with its own seed and loads it under its name, and the
// static flag at the end registers that loader as the program starts. Nothing is kept between
// loads: the table is rebuilt and the seed starts again from the same value.
struct GameSound {
    // Points at a string literal, so it stays valid after the table is gone.
    const char* name;
    pf::SynthRecipe recipe;
};

// Equal-tempered notes.
constexpr float kC5 = 523.25f, kE5 = 659.26f, kG5 = 783.99f, kB5 = 987.77f, kC6 = 1046.5f,
                kE6 = 1318.5f, kG6 = 1568.0f, kB6 = 1975.5f, kC7 = 2093.0f, kE7 = 2637.0f;

std::vector<GameSound> GameSounds() {
    using enum pf::Waveform;
    // Pitches can be written as multiples of a note: 2 * kE6 in Key is 2637, one octave up and
    // equal to kE7, while 2.76 * kC7 in Money, about 5777, is no whole multiple and so lies off
    // the note's harmonics.
    std::vector<GameSound> sounds = {
        {"Tap",
         {0.45f,
          {{0, 0.035f, 2200, 1800, 1, 0.001f, 0.008f, Sine},
           {0, 0.02f, 6000, 3000, 0.3f, 0, 0.004f, Noise}}}},
        {"Key",
         {0.6f,
          {{0, 0.45f, kE6, kE6, 1, 0.002f, 0.15f, Sine},
           {0, 0.45f, 2 * kE6, 2 * kE6, 0.5f, 0.002f, 0.08f, Sine},
           {0.06f, 0.4f, kB6, kB6, 0.7f, 0.002f, 0.12f, Sine}}}},
        {"Collect",
         {0.55f,
          {{0, 0.07f, kB5, kB5, 1, 0.002f, 0.05f, Square},
           {0.07f, 0.3f, kE6, kE6, 1, 0.002f, 0.1f, Square}}}},
        {"Shoot",
         {0.8f,
          {{0, 0.16f, 8000, 1500, 1, 0.001f, 0.03f, Noise},
           {0, 0.12f, 160, 60, 0.8f, 0.001f, 0.03f, Sine}}}},
        {"Pop", {0.5f, {{0, 0.07f, 350, 1100, 1, 0.002f, 0.02f, Sine}}}},
        {"Drop",
         {0.6f,
          {{0, 0.22f, 150, 55, 1, 0.003f, 0.06f, Sine},
           {0, 0.08f, 900, 300, 0.25f, 0.002f, 0.02f, Noise}}}},
        {"Money",
         {0.6f,
          {{0, 0.04f, 9000, 5000, 0.5f, 0.001f, 0.01f, Noise},
           {0.03f, 0.55f, kC7, kC7, 1, 0.002f, 0.18f, Sine},
           {0.03f, 0.55f, kE7, kE7, 0.8f, 0.002f, 0.16f, Sine},
           {0.03f, 0.3f, 2.76f * kC7, 2.76f * kC7, 0.25f, 0.002f, 0.05f, Sine}}}},
        {"Build",
         {0.7f,
          {{0, 0.2f, 110, 70, 1, 0.002f, 0.05f, Square},
           {0, 0.07f, 2500, 600, 0.5f, 0.001f, 0.02f, Noise},
           {0.11f, 0.15f, 95, 60, 0.6f, 0.002f, 0.04f, Square},
           {0.11f, 0.05f, 2000, 500, 0.3f, 0.001f, 0.015f, Noise}}}},
        {"Upgrade",
         {0.6f,
          {{0, 0.12f, kC5, kC5, 1, 0.003f, 0.08f, Triangle},
           {0.07f, 0.12f, kE5, kE5, 1, 0.003f, 0.08f, Triangle},
           {0.14f, 0.12f, kG5, kG5, 1, 0.003f, 0.08f, Triangle},
           {0.21f, 0.35f, kC6, kC6, 1, 0.003f, 0.15f, Triangle}}}},
        {"Hit",
         {0.7f,
          {{0, 0.12f, 3000, 400, 1, 0.001f, 0.025f, Noise},
           {0, 0.1f, 220, 90, 0.9f, 0.001f, 0.03f, Sine}}}},
        {"Explosion",
         {0.85f,
          {{0, 1.0f, 2500, 150, 1, 0.003f, 0.25f, Noise},
           {0, 0.8f, 60, 35, 0.7f, 0.005f, 0.3f, Sine}}}},
        {"Win",
         {0.6f,
          {{0, 0.13f, kC5, kC5, 1, 0.004f, 0.2f, Square},
           {0.12f, 0.13f, kE5, kE5, 1, 0.004f, 0.2f, Square},
           {0.24f, 0.13f, kG5, kG5, 1, 0.004f, 0.2f, Square},
           {0.36f, 0.55f, kC6, kC6, 1, 0.004f, 0.35f, Square},
           {0.36f, 0.55f, kE6, kE6, 0.6f, 0.004f, 0.35f, Square},
           {0.36f, 0.55f, kG6, kG6, 0.5f, 0.004f, 0.35f, Square}}}},
        {"Lose",
         {0.55f,
          {{0, 0.8f, 440, 110, 1, 0.005f, 0.5f, Triangle},
           {0, 0.8f, 220, 55, 0.4f, 0.005f, 0.5f, Sine}}}},
    };
    return sounds;
}

}  // namespace

void LoadGameSounds(pf::AudioService& audio) {
    // Tap gets this value, Key 0x2545F492 and Lose, the thirteenth, 0x2545F49D. Moving or removing
    // an entry shifts the seed of those after it.
    uint32_t seed = 0x2545F491u;
    for (const GameSound& sound : GameSounds())
        audio.LoadClip(sound.name, pf::Synthesise(sound.recipe, seed++), pf::kSynthRate);
}

// The comma expression calls AddDefaultClips for its effect and yields true, which gives the call
// a variable to initialise. In a static library, an object file that nothing refers to may be left
// out by the linker, and this registration with it.
[[maybe_unused]] static const bool kGameSoundsAdded = (pf::AddDefaultClips(LoadGameSounds), true);
