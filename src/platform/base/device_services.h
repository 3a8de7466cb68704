// Device services the game reaches outside the scene: haptic presets, the device's
// vibration and the publisher services set-up.
//
// The shipped versions drive no hardware: each records the request in a list that tests
// read and writes a debug line to the log, so a headless run shows what a phone would have
// felt. The lists keep the most recent requests only (at least kKeptDeviceRequests; the
// oldest are dropped in blocks), so a long run does not grow without end. The services are
// process-wide, like the device itself; ResetDeviceServices() starts a test afresh.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace pf {

inline constexpr size_t kKeptDeviceRequests = 1024;

// ---- Haptics ------------------------------------------------------------------------------

struct HapticPreset {
    int number;
    const char* name;  // lower case, as written in log lines: "light impact"
};
// Presets by number: 0 selection, 1 success, 2 warning, 3 failure, 4 light impact,
// 5 medium impact, 6 heavy impact, 7 rigid impact, 8 soft impact, 9 none.
std::span<const HapticPreset> HapticPresets();
// The preset's name, or null when no preset has that number.
const char* HapticPresetName(int preset);

enum class HapticOutcome {
    Played,   // a known preset, played
    Unknown,  // no preset has that number; nothing played
    Skipped,  // haptics are off and the request was not forced
};

struct HapticRequest {
    int preset = 0;
    bool forced = false;
    HapticOutcome outcome = HapticOutcome::Played;
};

class Haptics {
public:
    bool enabled = true;  // off: requests that are not forced are skipped

    // Logs "Haptic preset 4 (light impact)"; "Haptic preset 12 (unknown)" for a number no
    // preset has; "Haptic preset 4 (light impact) skipped: haptics off" when skipped.
    void Play(int preset, bool force = false);

    const std::vector<HapticRequest>& Requests() const { return requests_; }
    void Clear() { requests_.clear(); }

private:
    std::vector<HapticRequest> requests_;
};

// ---- Vibration ----------------------------------------------------------------------------

class Vibration {
public:
    // Logs "Vibrate 10 ms" and records the duration. A negative duration is refused with
    // an error line and not recorded.
    void Vibrate(int milliseconds);

    const std::vector<int>& Requests() const { return requests_; }  // milliseconds each
    void Clear() { requests_.clear(); }

private:
    std::vector<int> requests_;
};

// ---- Publisher services -------------------------------------------------------------------

struct PublisherRequest {
    bool performed = false;  // false: set-up had already happened, nothing done
};

class PublisherServices {
public:
    // Sets the services up on the first call ("Publisher services initialised"); later
    // calls change nothing ("Publisher services already initialised"). Every call is
    // recorded.
    void Initialize();
    bool IsInitialized() const { return initialized_; }

    const std::vector<PublisherRequest>& Requests() const { return requests_; }
    void Clear() { requests_.clear(); }  // keeps the set-up state

private:
    bool initialized_ = false;
    std::vector<PublisherRequest> requests_;
};

// ---- Process-wide instances ---------------------------------------------------------------

Haptics& HapticsService();
Vibration& VibrationService();
PublisherServices& Services();
// Every service back to its start state: haptics on, no set-up done, no requests.
void ResetDeviceServices();

}  // namespace pf
