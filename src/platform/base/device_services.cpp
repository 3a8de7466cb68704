// The recording device services. Each request is appended to its service's list and logged
// at debug level with a fixed text; refused input (a negative vibration) is logged as an
// error instead. A list that reaches twice kKeptDeviceRequests drops its oldest half, so
// the newest kKeptDeviceRequests requests are always there.
#include "platform/base/device_services.h"

#include <string>

#include "platform/base/log.h"
#include "platform/base/static_reset.h"

namespace pf {

namespace {

constexpr HapticPreset kPresets[] = {
    {0, "selection"},    {1, "success"},       {2, "warning"},      {3, "failure"},
    {4, "light impact"}, {5, "medium impact"}, {6, "heavy impact"}, {7, "rigid impact"},
    {8, "soft impact"},  {9, "none"},
};

template <class T>
void Record(std::vector<T>& list, const T& request) {
    if (list.size() >= 2 * kKeptDeviceRequests) {
        list.erase(list.begin(), list.begin() + std::ptrdiff_t(list.size() - kKeptDeviceRequests));
    }
    list.push_back(request);
}

Haptics gHaptics;
Vibration gVibration;
PublisherServices gServices;

}  // namespace

std::span<const HapticPreset> HapticPresets() { return kPresets; }

const char* HapticPresetName(int preset) {
    for (const HapticPreset& p : kPresets) {
        if (p.number == preset) return p.name;
    }
    return nullptr;
}

void Haptics::Play(int preset, bool force) {
    const char* name = HapticPresetName(preset);
    HapticRequest request{preset, force, HapticOutcome::Played};
    if (!enabled && !force) {
        request.outcome = HapticOutcome::Skipped;
    } else if (!name) {
        request.outcome = HapticOutcome::Unknown;
    }
    Record(requests_, request);

    std::string line =
        "Haptic preset " + std::to_string(preset) + " (" + (name ? name : "unknown") + ")";
    if (request.outcome == HapticOutcome::Skipped) line += " skipped: haptics off";
    LogDebug(line);
}

void Vibration::Vibrate(int milliseconds) {
    if (milliseconds < 0) {
        Log("Vibrate " + std::to_string(milliseconds) +
            " ms refused: the duration must not be negative");
        return;
    }
    Record(requests_, milliseconds);
    LogDebug("Vibrate " + std::to_string(milliseconds) + " ms");
}

void PublisherServices::Initialize() {
    const bool first = !initialized_;
    initialized_ = true;
    Record(requests_, PublisherRequest{first});
    LogDebug(first ? "Publisher services initialised" : "Publisher services already initialised");
}

Haptics& HapticsService() { return gHaptics; }
Vibration& VibrationService() { return gVibration; }
PublisherServices& Services() { return gServices; }

void ResetDeviceServices() {
    gHaptics = Haptics{};
    gVibration = Vibration{};
    gServices = PublisherServices{};
}

[[maybe_unused]] static const bool kDeviceReset = (AddStaticReset(ResetDeviceServices), true);

}  // namespace pf
