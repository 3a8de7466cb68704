/*
 * Checks that recorded input can stand in for the person who gave it. One test plays a scripted
 * person into a run with uneven frame times, then replays the record headless and compares the two
 * dumps. The others capture a few hand-made frames to pin down the exact script, and try a path
 * that cannot be written. The replay depends on the record holding the length of every frame as
 * well as the input.
 */
#include "app/input_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/headless.h"
#include "app/run_setup.h"
#include "platform/base/input.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"

namespace {

namespace fs = std::filesystem;

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        dir_ = fs::temp_directory_path() / ("recorder-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Read(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

// What a person at the window does on frame i: walks, stops, presses the money key, taps and
// drags the pointer. Frame times jitter as a window's do.
void PersonAt(int i, pf::Input& in) {
    // Each input is tied to a frame number rather than a time, so it falls on the same frame
    // however long the frames are.
    if (i == 10) in.SetJoystick({0.6f, 0.8f});
    if (i == 90) in.SetJoystick({-1, 0});
    if (i == 150) in.SetJoystick({0, 0});
    // Frame 41 presses S again with no release in between. The run ends with 20 money at 10 a
    // press, so frames 40 and 41 count as one press and frame 120 as the second.
    if (i == 40 || i == 41 || i == 120) in.PressKey(pf::KeyCode::S);
    if (i == 42 || i == 121) in.ReleaseKey(pf::KeyCode::S);
    if (i == 60) in.PointerPress({360, 200});
    // The pointer moves 7 right and 3 down in y per frame: frame 61 gives (367, 197) and frame 69
    // gives (423, 173).
    if (i > 60 && i < 70) in.PointerMove({360.0f + 7 * (i - 60), 200.0f - 3 * (i - 60)});
    if (i == 70) in.PointerRelease();
}

// Swings by up to 4 ms around 16.7 ms, so a frame is never zero or negative. It depends on the
// frame number alone, which makes the jitter the same on every run of the test.
float JitteredFrame(int i) { return 1.0f / 60 + 0.004f * float(std::sin(i * 1.7)); }

// A window run fed by a person replays headless, from its record alone, to the same dump.
TEST_F(Recording, ReplayOfAWindowRunReachesTheRecordedState) {
    app::Options window;
    window.scene = SOURCE_DIR "/scenes/defence.json";
    window.settings = (dir_ / "window.db").string();
    window.record = (dir_ / "record.json").string();
    window.dump = (dir_ / "window.json").string();
    {
        app::RunSetup run;
        std::string error;
        ASSERT_TRUE(run.Start(window, false, &error)) << error;
        int frame = 0;
        // The input is fed before it is recorded, within the same call; the other way round the
        // record would miss what this frame brought.
        run.Scene().SetInputFeed([&](pf::Input& in, double) {
            PersonAt(frame, in);
            run.Record(in);
        });
        // The feed reads this counter by reference, so it has to be the loop's own variable and
        // not a copy.
        for (; frame < 240; ++frame) {
            run.BeforeFrame();
            run.Scene().Frame(JitteredFrame(frame));
        }
        std::ostringstream err;
        ASSERT_TRUE(run.WriteOutputs(window.dump, err)) << err.str();
        // The feed refers to `frame`, which goes out of scope before `run` does, so it is taken
        // off first.
        run.Scene().SetInputFeed(nullptr);
    }
    // No length is given, so the 240 frames expected below have to come from the record. The
    // settings file is a new one, as the window run's already holds its money.
    app::Options replay;
    replay.headless = true;
    replay.scene = window.scene;
    replay.settings = (dir_ / "replay.db").string();
    replay.input = window.record;
    replay.dump = (dir_ / "replay.json").string();
    std::ostringstream sout, err;
    ASSERT_EQ(app::RunHeadless(replay, sout, err), 0) << err.str();
    const std::string out = sout.str();
    EXPECT_NE(out.find("in 240 frames"), std::string::npos) << out;
    EXPECT_NE(out.find("money             20 "), std::string::npos) << out;
    EXPECT_EQ(Read(dir_ / "window.json"), Read(dir_ / "replay.json"));
}

TEST(InputRecorder, WritesEdgesAndChangesOnly) {
    app::InputRecorder recorder;
    pf::Input in;
    // Goes through one input frame in the order a scene needs: begin, feed, capture. Quarter
    // seconds are exact in binary, so the times print without rounding noise.
    auto frame = [&](double t, auto&& feed) {
        in.BeginFrame();
        feed();
        recorder.Capture(in, t, 0.25f);
    };
    frame(0.25, [&] { in.PressKey(pf::KeyCode::F1); });
    frame(0.5, [&] { in.SetJoystick({1, 0}); });
    frame(0.75, [&] { in.PointerPress({1, 2}); });
    frame(1.0, [&] { in.PointerMove({3, 4}); });
    // A move and a release in one frame give a single "up" entry at the last position, (5, 6),
    // with no "move" entry before it.
    frame(1.25, [&] {
        in.PointerMove({5, 6});
        in.PointerRelease();
    });
    // A frame without input adds no entry, yet its length is the sixth in the list.
    frame(1.5, [] {});
    // The JSON library sorts the keys of an object by name, so the text can be compared as it
    // stands.
    EXPECT_EQ(
        recorder.Script().dump(),
        R"([{"frames":[0.25,0.25,0.25,0.25,0.25,0.25],"t":0},{"key":"F1","t":0.25},)"
        R"({"joystick":[1.0,0.0],"t":0.5},{"at":[1.0,2.0],"pointer":"down","t":0.75},)"
        R"({"at":[3.0,4.0],"pointer":"move","t":1.0},{"at":[5.0,6.0],"pointer":"up","t":1.25}])");
}

TEST(InputRecorder, AnUnwritableRecordIsNamed) {
    std::string error;
    EXPECT_FALSE(app::InputRecorder().Write("/nonexistent/record.json", &error));
    EXPECT_EQ(error, "cannot write the input record /nonexistent/record.json");
}

}  // namespace
