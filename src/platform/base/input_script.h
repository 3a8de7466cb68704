// The headless input script: a JSON list of timed events, in order of "t" (seconds of
// unscaled time since start):
//   {"t": 0.5, "key": "S"}                       down on the first frame at or after t, up
//                                                on the next
//   {"t": 1, "joystick": [0, 1]}                 held from t on; [0, 0] releases
//   {"t": 4, "pointer": "down", "at": [360, 640]} pixels from the bottom left
//   {"t": 4.1, "pointer": "move", "at": [400, 640]}
//   {"t": 4.2, "pointer": "up"}                  "at" optional
//   {"t": 0, "frames": [0.016, 0.017]}           unscaled seconds of each frame, in order:
//                                                a headless run steps by these instead of
//                                                1/fps (a window recording carries them)
// Parsing is strict: an event of unknown shape, an unknown key name or a time earlier than
// the event before is an error naming the file and the event's index.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/input.h"

namespace pf {

class InputScript {
public:
    // Null with one message in *error when the file cannot be read or is not a valid script.
    static std::unique_ptr<InputScript> Load(const std::string& path, std::string* error);
    static std::unique_ptr<InputScript> Parse(const std::string& text, const std::string& fileName,
                                              std::string* error);

    // Applies the events due at `unscaledTime` (an InputFeed). An event that would undo an
    // edge made in this frame (a second press of a key, a pointer release right after its
    // press) waits for the next frame, so every edge shows for at least one frame.
    void Feed(Input& input, double unscaledTime);
    // Back to the first event, for a scene reload.
    void Rewind();
    bool Finished() const { return next_ == events_.size(); }
    // The frame times of the "frames" entries in order; empty when the script has none.
    const std::vector<float>& FrameTimes() const { return frames_; }

private:
    enum class Kind : uint8_t { Key, Joystick, PointerDown, PointerMove, PointerUp };
    struct TimedEvent {
        double t = 0;
        Kind kind = Kind::Key;
        KeyCode key = KeyCode::None;
        Vector2 at;  // joystick direction or pointer position
        bool hasAt = false;
    };
    static constexpr size_t kKeys = size_t(KeyCode::Count);

    std::vector<TimedEvent> events_;
    std::vector<float> frames_;
    size_t next_ = 0;
    std::array<bool, kKeys> releaseNext_{};  // pressed by the script last frame
    std::array<bool, kKeys> edgeNow_{};      // pressed or released in this frame
};

}  // namespace pf
