// The chunk walk checks each chunk's size against what is left of the file before looking
// inside it, so a size field that lies cannot make the reader step past the end. The last
// data chunk wins, as does the last format chunk; an odd frame left over at the end of the
// data is dropped.
#include "platform/audio/wav.h"

#include <cstring>

namespace pf {

namespace {

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

std::optional<std::string> ParseWav(std::string_view bytes, int maxRate, WavData* out) {
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t length = bytes.size();
    if (length < 12 || std::memcmp(raw, "RIFF", 4) != 0 || std::memcmp(raw + 8, "WAVE", 4) != 0)
        return "not a RIFF/WAVE file";
    const uint8_t* fmt = nullptr;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    for (size_t at = 12; at + 8 <= length;) {
        const uint8_t* chunk = raw + at;
        size_t size = ReadU32(chunk + 4);
        if (size > length - at - 8)
            return "chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                   "' runs past the end of the file";
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return "format chunk too short";
            fmt = chunk + 8;
            if (ReadU16(fmt) == 0xFFFE && size < 40) return "extensible format chunk too short";
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = size;
        }
        at += 8 + size + (size & 1);
    }
    if (!fmt) return "no format chunk";
    if (!data) return "no data chunk";
    uint16_t tag = ReadU16(fmt);
    if (tag == 0xFFFE) tag = ReadU16(fmt + 24);  // the sub-format's leading code
    int channels = ReadU16(fmt + 2);
    uint32_t rate = ReadU32(fmt + 4);
    int bits = ReadU16(fmt + 14);
    if (tag != 1) return "sample format " + std::to_string(tag) + ", expected PCM (1)";
    if (bits != 16) return std::to_string(bits) + "-bit samples, expected 16-bit";
    if (channels != 1 && channels != 2)
        return std::to_string(channels) + " channels, expected mono or stereo";
    if (rate == 0 || rate > uint32_t(maxRate))
        return "sample rate " + std::to_string(rate) + " Hz out of range";
    size_t frames = dataSize / (2 * channels);
    if (frames == 0) return "no samples";
    out->channels = channels;
    out->sampleRate = int(rate);
    out->samples.resize(frames * channels);
    for (size_t i = 0; i < out->samples.size(); ++i)
        out->samples[i] = int16_t(ReadU16(data + 2 * i));
    return std::nullopt;
}

}  // namespace pf
