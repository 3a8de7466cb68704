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

#include "app/autoplay.h"
#include "app/command_line.h"

namespace pf {
class Input;
class InputScript;
class Scene;
}  // namespace pf

namespace app {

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
    AutoplayDriver autoplay_;
    bool autoplayOn_ = false;
    std::unique_ptr<pf::Scene> scene_;  // last, so it goes before the services close
};

// The one-screen summary at the end of a run: time and frames, wall time, objects, the lines
// the game's subsystems contribute (platform/scene/summary.h), class-wide values and the
// number of stored settings.
void PrintSummary(const pf::Scene& scene, double wallSeconds, std::ostream& out);

}  // namespace app
