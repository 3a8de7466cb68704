// The input script: the frame on which each key edge shows, joystick holds, pointer events,
// edges that would fall in one frame, and every kind of bad script.
#include "platform/base/input_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/scene.h"

namespace {

// Runs a scene fed by the script and records what `probe` reads after each frame.
template <class Probe>
std::vector<std::string> RunScript(const std::string& json, float dt, int frames, Probe probe) {
    std::string error;
    std::unique_ptr<pf::InputScript> script = pf::InputScript::Parse(json, "in.json", &error);
    EXPECT_TRUE(script) << error;
    // The fatal gtest checks work only in functions that return void, so a failed parse is caught
    // by hand here before the script is used.
    if (!script) return {};
    // The input state is global, so keys or a joystick direction left by an earlier run would show
    // up in this one.
    pf::Inputs().Reset();
    pf::Scene scene;
    // The feed holds a reference to the script, which is declared before the scene and so outlives
    // it.
    scene.SetInputFeed([&](pf::Input& input, double t) { script->Feed(input, t); });
    std::vector<std::string> seen;
    // Frames are counted from 1, so frame i ends at about i * dt, and that is the number the
    // expected lists show.
    for (int i = 1; i <= frames; ++i) {
        scene.Frame(dt);
        std::string s = probe(pf::Inputs());
        // Frames for which the probe returns nothing are left out, so a test lists only the frames
        // where something showed.
        if (!s.empty()) seen.push_back(std::to_string(i) + ":" + s);
    }
    return seen;
}

// Puts all three key states into one string, so that a press frame reads "down held " and a
// release frame "up ". An idle frame gives an empty string.
std::string KeyS(const pf::Input& in) {
    std::string s;
    if (in.GetKeyDown(pf::KeyCode::S)) s += "down ";
    if (in.GetKey(pf::KeyCode::S)) s += "held ";
    if (in.GetKeyUp(pf::KeyCode::S)) s += "up ";
    return s;
}

TEST(InputScript, KeyGoesDownOnTheFirstFrameAtOrAfterItsTimeAndUpOnTheNext) {
    // At 50 frames per second the summed frame times fall just short of 0.5; the key still
    // shows on frame 25, the frame that ends at t = 0.5.
    EXPECT_EQ(RunScript(R"([{"t": 0.5, "key": "S"}])", 1.0f / 50, 40, KeyS),
              (std::vector<std::string>{"25:down held ", "26:up "}));
    // The lower-case name stands for the same key. At 60 frames per second 0.51 s is 30.6 frames,
    // so the press shows on frame 31.
    EXPECT_EQ(RunScript(R"([{"t": 0.51, "key": "s"}])", 1.0f / 60, 40, KeyS),
              (std::vector<std::string>{"31:down held ", "32:up "}));
    // A second press that falls on the release frame waits one frame, so both presses show.
    EXPECT_EQ(
        RunScript(R"([{"t": 0.5, "key": "S"}, {"t": 0.51, "key": "S"}])", 1.0f / 60, 40, KeyS),
        (std::vector<std::string>{"30:down held ", "31:up ", "32:down held ", "33:up "}));
}

TEST(InputScript, JoystickHoldsUntilReleased) {
    // Scaled by ten and cut to whole numbers to give short exact text: -0.5 becomes -5. The text
    // is never empty, so each frame is recorded and the hold between events can be seen.
    auto joystick = [](const pf::Input& in) {
        pf::Vector2 j = in.Joystick();
        return std::to_string(int(j.x * 10)) + "," + std::to_string(int(j.y * 10));
    };
    // A frame lasts 0.025 s, so the three events land on frames 2, 4 and 6. Each direction stays
    // until the next event replaces it, and only the explicit [0, 0] brings it back to rest.
    auto seen = RunScript(R"([{"t": 0.05, "joystick": [0, 1]}, {"t": 0.1, "joystick": [-0.5, 0]},
                        {"t": 0.15, "joystick": [0, 0]}])",
                          1.0f / 40, 8, joystick);
    EXPECT_EQ(seen, (std::vector<std::string>{"1:0,0", "2:0,10", "3:0,10", "4:-5,0", "5:-5,0",
                                              "6:0,0", "7:0,0", "8:0,0"}));
}

TEST(InputScript, PointerDownMoveUp) {
    auto pointer = [](const pf::Input& in) {
        std::string s;
        if (in.PointerDown()) s += "down ";
        if (in.PointerHeld()) s += "held ";
        if (in.PointerUp()) s += "up ";
        // Without a press, hold or release the position is not reported, and RunScript skips the
        // frame.
        if (s.empty()) return s;
        pf::Vector2 p = in.PointerPosition();
        return s + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    };
    // The release falls in the frame of the press: it waits a frame so the press is seen.
    auto seen = RunScript(R"([{"t": 0.05, "pointer": "down", "at": [360, 640]},
                        {"t": 0.07, "pointer": "move", "at": [400, 640]},
                        {"t": 0.09, "pointer": "up"},
                        {"t": 0.3, "pointer": "down", "at": [1, 2]},
                        {"t": 0.4, "pointer": "up", "at": [5, 6]}])",
                          0.1f, 5, pointer);
    // The first three events all lie within frame 1. The move is applied in the frame of the
    // press, so that frame already reads 400,640; the release, held back to frame 2, has no
    // position of its own and keeps that one. The last release gives a position, which replaces
    // 1,2 in the same frame.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:down held 400,640", "2:up 400,640",
                                              "3:down held 1,2", "4:up 5,6"}));
}

TEST(InputScript, BadScriptsNameTheEvent) {
    // Each script is paired with its whole message, in which [n] is the index of the faulty event
    // counted from 0. A missing time, two actions in one event or a key that is not a string all
    // count as an unknown shape. Two events may share a time, as the case with frames at t 0 gets
    // past the order check; only an earlier time is refused. The 1e39 cases are valid JSON numbers
    // but lie beyond the range of a float.
    const std::pair<std::string, std::string> cases[] = {
        {"[",
         "in.json: not JSON: line 1, column 2: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        {R"({"t": 1})", "in.json: expected a list of timed events"},
        {R"([{"t": 0, "key": "S"}, 3])", "in.json: [1]: unknown event shape"},
        {R"([{"key": "S"}])", "in.json: [0]: unknown event shape"},
        {R"([{"t": 1, "key": "S", "joystick": [0, 1]}])", "in.json: [0]: unknown event shape"},
        {R"([{"t": 1, "press": "S"}])", "in.json: [0]: unknown event shape"},
        {R"([{"t": 1, "key": 5}])", "in.json: [0]: unknown event shape"},
        {R"([{"t": "1", "key": "S"}])",
         "in.json: [0]: expected a time \"t\" of 0 or more seconds, got \"1\""},
        {R"([{"t": 1, "key": "Shift"}])", "in.json: [0]: unknown key \"Shift\""},
        {R"([{"t": 1, "key": "None"}])", "in.json: [0]: unknown key \"None\""},
        {R"([{"t": 1, "key": "S\u001b[2J\u0085"}])",
         R"(in.json: [0]: unknown key "S\u001b[2J\u0085")"},
        {R"([{"t": 1, "key": "S"}, {"t": 2, "key": "S"}, {"t": 1.5, "key": "S"}])",
         "in.json: [2]: time 1.5 is earlier than the event before"},
        {R"([{"t": 1, "joystick": [0]}])",
         "in.json: [0]: expected a joystick direction [x, y], got [0]"},
        {R"([{"t": 1, "joystick": [1e39, 0]}])",
         "in.json: [0]: expected a joystick direction [x, y], got [1e+39,0]"},
        {R"([{"t": 1, "pointer": "click", "at": [0, 0]}])",
         "in.json: [0]: unknown pointer action \"click\""},
        {R"([{"t": 1, "pointer": "down"}])",
         "in.json: [0]: pointer down needs a position \"at\": [x, y]"},
        {R"([{"t": 1, "pointer": "move", "at": "here"}])",
         "in.json: [0]: expected a pointer position [x, y], got \"here\""},
        {R"([{"t": 0, "frames": 0.016}])",
         "in.json: [0]: expected a list of frame times, got 0.016"},
        {R"([{"t": 0, "key": "S"}, {"t": 0, "frames": [0.016, 0]}])",
         "in.json: [1]: frame 1: expected a time above 0 seconds, got 0"},
        {R"([{"t": 0, "frames": [-1]}])",
         "in.json: [0]: frame 0: expected a time above 0 seconds, got -1"},
        {R"([{"t": 0, "frames": [1e39]}])",
         "in.json: [0]: frame 0: expected a time above 0 seconds, got 1e+39"},
    };
    for (const auto& [json, message] : cases) {
        // A fresh string for each case, so a message left from the case before cannot pass for
        // this one.
        std::string error;
        EXPECT_EQ(pf::InputScript::Parse(json, "in.json", &error), nullptr) << json;
        EXPECT_EQ(error, message);
    }
    std::string error;
    // A file that cannot be read is reported by its path alone, without the prefix that parse
    // errors carry.
    EXPECT_EQ(pf::InputScript::Load("/nonexistent/in.json", &error), nullptr);
    EXPECT_EQ(error, "cannot read /nonexistent/in.json");
}

}  // namespace
