// WAV files: the 16-bit PCM data of a RIFF/WAVE file, mono or stereo, plain or extensible.
//
// Reading is strict and total: every chunk must lie inside the file, the format must be
// 16-bit integer PCM with one or two channels and a sample rate in (0, maxRate], and the
// data must hold at least one whole frame. Anything else is refused with a reason that
// names what was found, and the output is left untouched. Chunks other than the format and
// the data (lists, cue points) are skipped, their pad bytes included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

struct WavData {
    std::vector<int16_t> samples;  // interleaved
    int channels = 0;
    int sampleRate = 0;  // Hz
};

// The reason the bytes are not a usable WAV file, or nothing when `out` holds the sound.
std::optional<std::string> ParseWav(std::string_view bytes, int maxRate, WavData* out);

}  // namespace pf
