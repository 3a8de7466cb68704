// The game's own sounds: the clips it plays by name ("Tap", "Key", "Collect", "Shoot",
// "Pop", "Drop", "Money", "Build", "Upgrade", "Hit", "Explosion", "Win", "Lose"),
// synthesised from recipes when an audio service starts.
//
// Every audio service of the program loads them when it is created (they are added to the
// service's default clips at start), so the sound player and anything that asks the service
// for one of these names finds it, in the window, headless and in tests alike. The samples
// are the same on every run: each sound has a fixed seed for its noise.
#pragma once

#include "platform/audio/audio.h"

// Loads (or restores) the game's sounds into `audio`, replacing clips of the same names.
void LoadGameSounds(pf::AudioService& audio);
