// What the audio tests share: a silent service, clips of exact length, a temporary folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace pf {

inline std::unique_ptr<AudioService> Silent() {
    return AudioService::Create(AudioMode::Silent, "", nullptr);
}

// A clip of `seconds` at 1 kHz sampling, so lengths are exact in frames.
inline ClipId LoadTestClip(AudioService& audio, const std::string& name, float seconds) {
    std::vector<float> samples(size_t(seconds * 1000), 0.25f);
    return audio.LoadClip(name, samples, 1000);
}

inline std::filesystem::path TempDir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir =
        fs::temp_directory_path() / ("pf-audio-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace pf
