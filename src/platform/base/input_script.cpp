// Input script parsing and feeding.
//
// Parsing checks every event completely up front, so a bad script stops before the run
// starts. Feeding walks the events in order with one cursor: each frame first releases the
// keys the script pressed in the frame before, then applies every event due by the frame's
// time. A small tolerance lets frame times summed in floating point meet the script's round
// times. Feeding allocates nothing.
#include "platform/base/input_script.h"

#include <cfloat>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/base/json_text.h"
#include "platform/base/log.h"

namespace pf {

namespace {

using Json = nlohmann::json;

// Far below any frame time, far above the drift of summed frame times.
constexpr double kTimeTolerance = 1e-6;

// Carries a refusal from any depth of parsing to the catch in Parse(), which puts the file name in
// front of it.
struct ScriptError {
    std::string message;
};

// The index counts from 0, so a fault in the third event is reported as "[2]: ...".
[[noreturn]] void Reject(size_t index, const std::string& what) {
    throw ScriptError{"[" + std::to_string(index) + "]: " + what};
}

// Compares as double before anything is narrowed to float: 1e39 is a valid JSON number but lies
// beyond FLT_MAX.
bool FitsFloat(const Json& j) { return j.is_number() && std::fabs(j.get<double>()) <= FLT_MAX; }

bool ReadPair(const Json& j, Vector2* out) {
    if (!j.is_array() || j.size() != 2 || !FitsFloat(j[0]) || !FitsFloat(j[1])) return false;
    *out = {j[0].get<float>(), j[1].get<float>()};
    return true;
}

// Frame times must be positive and finite, as the scene's clock takes them.
void ReadFrameTimes(size_t index, const Json& j, std::vector<float>* out) {
    if (!j.is_array()) Reject(index, "expected a list of frame times, got " + j.dump());
    for (size_t f = 0; f < j.size(); ++f) {
        // The sign is tested after narrowing, because a tiny positive double such as 1e-60 becomes
        // 0 as a float. Writing it as !(x > 0) would refuse a NaN too.
        if (!FitsFloat(j[f]) || !(j[f].get<float>() > 0)) {
            Reject(index, "frame " + std::to_string(f) + ": expected a time above 0 seconds, got " +
                              j[f].dump());
        }
        // Appends, so the lists of several "frames" events join into one sequence in script order.
        out->push_back(j[f].get<float>());
    }
}

}  // namespace

std::unique_ptr<InputScript> InputScript::Load(const std::string& path, std::string* error) {
    std::string text;
    if (!ReadTextFile(path, &text)) {
        if (error) *error = OneLine("cannot read " + path);
        return nullptr;
    }
    return Parse(text, path, error);
}

std::unique_ptr<InputScript> InputScript::Parse(const std::string& text,
                                                const std::string& fileName, std::string* error) {
    // Filled in place as events are read; a ScriptError drops the half-built script, so callers
    // get a complete one or null.
    auto script = std::unique_ptr<InputScript>(new InputScript());
    try {
        Json j;
        std::string parseError;
        if (!ParseJsonText(text, &j, &parseError)) throw ScriptError{parseError};
        if (!j.is_array()) throw ScriptError{"expected a list of timed events"};
        double previous = 0;
        for (size_t i = 0; i < j.size(); ++i) {
            const Json& e = j[i];
            if (!e.is_object() || !e.contains("t")) Reject(i, "unknown event shape");
            if (!e["t"].is_number() || e["t"].get<double>() < 0) {
                Reject(i, "expected a time \"t\" of 0 or more seconds, got " + e["t"].dump());
            }
            TimedEvent ev;
            ev.t = e["t"].get<double>();
            // Equal times are allowed and keep their script order. Feed() depends on this sorting,
            // since its cursor stops at the first event that is not yet due.
            if (ev.t < previous) {
                Reject(i, "time " + e["t"].dump() + " is earlier than the event before");
            }
            previous = ev.t;
            // The exact field count makes a stray or misspelt field an error: "t", "key" and "at"
            // together make 3 fields, match no branch and end as an unknown event shape.
            const size_t keys = e.size();
            if (keys == 2 && e.contains("frames")) {
                ReadFrameTimes(i, e["frames"], &script->frames_);
                // Frame times go to frames_ and never reach Feed(), though their "t" has already
                // taken part in the order check.
                continue;
            }
            if (keys == 2 && e.contains("key") && e["key"].is_string()) {
                auto key = KeyFromName(e["key"].get<std::string>());
                if (!key || *key == KeyCode::None) Reject(i, "unknown key " + e["key"].dump());
                ev.kind = Kind::Key;
                ev.key = *key;
            } else if (keys == 2 && e.contains("joystick")) {
                if (!ReadPair(e["joystick"], &ev.at)) {
                    Reject(i, "expected a joystick direction [x, y], got " + e["joystick"].dump());
                }
                ev.kind = Kind::Joystick;
            } else if (e.contains("pointer") && e["pointer"].is_string() &&
                       keys == (e.contains("at") ? 3u : 2u)) {
                const std::string action = e["pointer"].get<std::string>();
                if (action == "down") {
                    ev.kind = Kind::PointerDown;
                } else if (action == "move") {
                    ev.kind = Kind::PointerMove;
                } else if (action == "up") {
                    ev.kind = Kind::PointerUp;
                } else {
                    Reject(i, "unknown pointer action " + e["pointer"].dump());
                }
                ev.hasAt = e.contains("at");
                if (ev.hasAt && !ReadPair(e["at"], &ev.at)) {
                    Reject(i, "expected a pointer position [x, y], got " + e["at"].dump());
                }
                // Only "up" may leave out the position; the pointer is then released where it last
                // was.
                if (!ev.hasAt && ev.kind != Kind::PointerUp) {
                    Reject(i, "pointer " + action + " needs a position \"at\": [x, y]");
                }
            } else {
                Reject(i, "unknown event shape");
            }
            script->events_.push_back(ev);
        }
    } catch (const ScriptError& e) {
        if (error) *error = OneLine(fileName + ": " + e.message);
        return nullptr;
    }
    return script;
}

// Forgets pending releases without sending them. No Input is touched, so a key this script still
// holds there stays held until the caller resets that Input.
void InputScript::Rewind() {
    next_ = 0;
    releaseNext_.fill(false);
}

// Allows each key and the pointer one edge per call. An event that would add a second one returns
// early with the cursor still on it, so it and all later events wait for the next call and keep
// their order. Clearing the previous frame's edges with BeginFrame() is left to the caller.
void InputScript::Feed(Input& input, double unscaledTime) {
    edgeNow_.fill(false);
    bool pointerEdge = false;
    for (size_t k = 0; k < kKeys; ++k) {
        if (!releaseNext_[k]) continue;
        input.ReleaseKey(KeyCode(k));
        releaseNext_[k] = false;
        // A release counts as the key's edge too. With two presses of A at t = 0, the first call
        // presses, the second releases and holds the other press back, and the third presses
        // again.
        edgeNow_[k] = true;
    }
    // Ten steps of 0.1 add up to slightly less than 1 in doubles; the tolerance still lets an
    // event at t = 1 fire on that frame.
    for (; next_ < events_.size() && events_[next_].t <= unscaledTime + kTimeTolerance; ++next_) {
        const TimedEvent& e = events_[next_];
        switch (e.kind) {
            case Kind::Key:
                if (edgeNow_[size_t(e.key)]) return;
                input.PressKey(e.key);
                releaseNext_[size_t(e.key)] = edgeNow_[size_t(e.key)] = true;
                break;
            case Kind::Joystick:
                // Joystick and pointer moves make no edge, so several may be applied in one call
                // and the last one wins.
                input.SetJoystick(e.at);
                break;
            case Kind::PointerDown:
                if (pointerEdge) return;
                input.PointerPress(e.at);
                pointerEdge = true;
                break;
            case Kind::PointerMove:
                input.PointerMove(e.at);
                break;
            case Kind::PointerUp:
                // A down and an up both at t = 0.5 land in successive calls, so the game sees the
                // pointer held for a frame in between.
                if (pointerEdge) return;
                // Moves first, so the frame that reports the release already has the release
                // position.
                if (e.hasAt) input.PointerMove(e.at);
                input.PointerRelease();
                pointerEdge = true;
                break;
        }
    }
}

}  // namespace pf
