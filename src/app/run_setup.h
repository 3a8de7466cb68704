// What a run of the program sets up before its first frame and takes down after its last, the
// same for the headless loop and the window: the process-wide services (stored settings,
// audio, the input script), the scene loaded from the named or the default file with its seed
// and input, the built-in player of --autoplay, and the summary both print at the end.
//
// The services open before the scene is made and close only after it is gone, since the
// scene's components play through the audio service and store through the settings while
// they are torn down.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/command_line.h"

namespace pf {
class Input;
class InputScript;
class Scene;
}  // namespace pf

namespace app {

class FileWatch;
class InputRecorder;

class RunSetup {
public:
    RunSetup();
    ~RunSetup();
    RunSetup(const RunSetup&) = delete;
    RunSetup& operator=(const RunSetup&) = delete;

    // Opens the services (sound on the device when window is set, else silent unless a wave
    // file is asked for) and loads the scene. False with a message when a file named on the
    // command line cannot be used; whatever was opened closes with this object.
    bool Start(const Options& options, bool window, std::string* error);

    pf::Scene& Scene() { return *scene_; }
    const pf::Scene& Scene() const { return *scene_; }

    // The input script's events due by unscaled time t; nothing without a script. Start makes
    // it the scene's input feed; a front-end with input of its own calls it from its feed.
    void FeedScript(pf::Input& input, double t);
    // The built-in player's pointer, while it is on; Start makes it part of the input feed.
    void FeedAutoplay(pf::Input& input);
    // With --record: keeps what the frame's feed left in the snapshot. The feed Start installs
    // calls it; a front-end's own feed calls it last.
    void Record(const pf::Input& input);
    // At the end of the run: the state dump (when dumpPath is set) and the recording (with
    // --record). Each that cannot be written prints its message to err and makes it false;
    // a failed dump does not stop the recording.
    bool WriteOutputs(const std::string& dumpPath, std::ostream& err);

    // Between frames: when the scene file changed since the last look and still loads, the
    // scene reloads from it after the next frame (the stored settings stay, as on any
    // reload, and the clock runs on) and this says Reloading; when it no longer loads, the
    // running scene stays, *error names the file and the JSON path and this says Refused.
    enum class Reload { None, Reloading, Refused };
    Reload ReloadOnChange(std::string* error);

    // The frame times of the input script (a recorded run's), which a headless run steps
    // by; empty without them.
    const std::vector<float>& ScriptFrameTimes() const;

    // The built-in player: while on, it steers the joystick before each frame. --autoplay
    // starts it on; turning it off lets go of the joystick.
    bool AutoplayOn() const { return autoplayOn_; }
    void ToggleAutoplay();
    void BeforeFrame();

private:
    struct Services {
        bool open = false;
        ~Services();
    };
    Services services_;
    std::unique_ptr<pf::InputScript> script_;
    std::unique_ptr<InputRecorder> recorder_;
    std::unique_ptr<FileWatch> sceneWatch_;
    std::string recordPath_;
    AutoplayDriver autoplay_;
    bool autoplayOn_ = false;
    std::unique_ptr<pf::Scene> scene_;  // last, so it goes before the services close
};

// The one-screen summary at the end of a run: time and frames, wall time, objects, the lines
// the game's subsystems contribute (platform/scene/summary.h), class-wide values and the
// number of stored settings.
void PrintSummary(const pf::Scene& scene, double wallSeconds, std::ostream& out);

}  // namespace app
