// Records what reached the input snapshot in a run, frame by frame, as an input script
// (platform/base/input_script.h) that a headless run replays to the same state: the key
// presses, every change of the joystick and the pointer's presses, moves and releases, each
// at the unscaled time of its frame, and a "frames" entry with every frame's unscaled time,
// so the replay steps exactly as the recorded run did.
//
// The recorder reads the snapshot after the frame's feed, so it sees the input whatever fed
// it (the window, a script, the built-in player's joystick) and needs no hook in any of them.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/input.h"

namespace app {

class InputRecorder {
public:
    InputRecorder();

    // Once per frame, after the feed: t is the frame's unscaled time since start, dt its
    // unscaled length.
    void Capture(const pf::Input& input, double t, float dt);

    // The script so far.
    nlohmann::json Script() const;
    // False with a message naming the file when it cannot be written.
    bool Write(const std::string& path, std::string* error) const;

private:
    void AddPointer(double t, const char* action, const pf::Vector2* at);

    std::vector<float> frames_;
    nlohmann::json events_ = nlohmann::json::array();
    pf::Vector2 joystick_;
    pf::Vector2 pointer_;
};

}  // namespace app
