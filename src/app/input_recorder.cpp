// Events are kept as JSON from the start, since a recording is written once at the end and
// a person's input makes a handful of events a second; the frame times, one a frame, go
// into a reserved list.
#include "app/input_recorder.h"

#include <fstream>

#include "platform/base/log.h"

namespace app {
namespace {

using Json = nlohmann::json;

constexpr size_t kReservedFrames = size_t(1) << 16;  // about 18 minutes at 60 frames a second

Json Pair(pf::Vector2 v) { return Json::array({v.x, v.y}); }

}  // namespace

InputRecorder::InputRecorder() { frames_.reserve(kReservedFrames); }

void InputRecorder::AddPointer(double t, const char* action, const pf::Vector2* at) {
    Json e = {{"t", t}, {"pointer", action}};
    if (at) e["at"] = Pair(*at);
    events_.push_back(std::move(e));
}

void InputRecorder::Capture(const pf::Input& input, double t, float dt) {
    frames_.push_back(dt);
    for (size_t k = 1; k < size_t(pf::KeyCode::Count); ++k) {
        const auto key = pf::KeyCode(k);
        if (input.GetKeyDown(key))
            events_.push_back({{"t", t}, {"key", std::string(pf::KeyName(key))}});
    }
    const pf::Vector2 stick = input.Joystick();
    if (stick.x != joystick_.x || stick.y != joystick_.y) {
        events_.push_back({{"t", t}, {"joystick", Pair(stick)}});
        joystick_ = stick;
    }
    const pf::Vector2 at = input.PointerPosition();
    const bool moved = at.x != pointer_.x || at.y != pointer_.y;
    pointer_ = at;
    if (input.PointerDown()) {
        AddPointer(t, "down", &at);
    } else if (moved && !input.PointerUp()) {
        AddPointer(t, "move", &at);
    }
    if (input.PointerUp()) AddPointer(t, "up", moved && !input.PointerDown() ? &at : nullptr);
}

Json InputRecorder::Script() const {
    Json script = Json::array();
    script.push_back({{"t", 0}, {"frames", frames_}});
    for (const Json& e : events_) script.push_back(e);
    return script;
}

bool InputRecorder::Write(const std::string& path, std::string* error) const {
    std::ofstream out(path, std::ios::trunc);
    out << Script().dump() << "\n";
    out.close();
    if (!out) {
        if (error) *error = pf::OneLine("cannot write the input record " + path);
        return false;
    }
    return true;
}

}  // namespace app
