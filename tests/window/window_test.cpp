// The built program in a real window: under a virtual X display (xvfb-run) when there is
// one, else on SDL's off-screen driver, which draws the same pixels through EGL.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <stb_image.h>

namespace {

const std::string kProgram = std::string(BINARY_DIR) + "/idle-defence";
const std::string kScene = std::string(FIXTURES_DIR) + "/window_scene.json";

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Exit status of the command, or -1 when it did not exit normally.
int Shell(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string WindowCommand(const std::string& arguments) {
    const bool xvfb = Shell("command -v xvfb-run >/dev/null 2>&1") == 0;
    const std::string display =
        xvfb ? "env -u SDL_VIDEODRIVER xvfb-run -a -s '-screen 0 720x1280x24' "
             : "SDL_VIDEODRIVER=offscreen ";
    // The system's GL and bus libraries keep memory to the end, which the leak checker of a
    // sanitizer build would report as ours.
    return "ASAN_OPTIONS=detect_leaks=0 " + display + Quoted(kProgram) + " " + arguments;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Rgb {
    int r, g, b;
};

TEST(Window, ScreenshotShowsTheSceneAndItsWidgets) {
    const std::string shot = std::string(BINARY_DIR) + "/window_test_shot.png";
    const std::string settings = std::string(BINARY_DIR) + "/window_test_shot.db";
    std::filesystem::remove(shot);
    ASSERT_EQ(
        Shell(WindowCommand("--scene " + Quoted(kScene) + " --seconds 1 --screenshot " +
                            Quoted(shot) + " --settings " + Quoted(settings) + " >/dev/null 2>&1")),
        0);

    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr) << "no readable PNG at " << shot;
    EXPECT_EQ(width, 540);
    EXPECT_EQ(height, 960);

    // What the fixture holds, each as a family of colours that lighting leaves recognisable:
    // red enemies, the blue player, the green button and the white labels.
    const struct {
        const char* what;
        bool (*matches)(Rgb);
    } families[] = {
        {"enemy red", [](Rgb c) { return c.r > 140 && c.g < 90 && c.b < 90; }},
        {"player blue", [](Rgb c) { return c.b > 150 && c.r < 90 && c.g < 170; }},
        {"button green", [](Rgb c) { return c.g > 150 && c.r < 90 && c.b < 120; }},
        {"label white", [](Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; }},
    };
    int counts[std::size(families)] = {};
    bool seen[32 * 32 * 32] = {};
    int distinct = 0;
    for (int i = 0; i < width * height; ++i) {
        const Rgb c{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]};
        const int key = (c.r >> 3) * 1024 + (c.g >> 3) * 32 + (c.b >> 3);
        distinct += seen[key] ? 0 : 1;
        seen[key] = true;
        for (size_t f = 0; f < std::size(families); ++f) counts[f] += families[f].matches(c);
    }
    stbi_image_free(pixels);
    EXPECT_GT(distinct, 100) << "the picture is nearly blank";
    for (size_t f = 0; f < std::size(families); ++f) {
        EXPECT_GT(counts[f], 200) << "hardly any " << families[f].what << " pixels";
    }
}

TEST(Window, WithoutADisplayRunsHeadlessAndSaysSo) {
    const std::string log = std::string(BINARY_DIR) + "/window_test_headless.log";
    const std::string settings = std::string(BINARY_DIR) + "/window_test_headless.db";
    EXPECT_EQ(Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER " +
                    Quoted(kProgram) + " --scene " + Quoted(kScene) + " --seconds 0.2 --settings " +
                    Quoted(settings) + " >/dev/null 2>" + Quoted(log)),
              0);
    // The one line is all: no library probing for a display adds its own.
    EXPECT_EQ(ReadFile(log),
              "idle-defence: no display to open a window on; running headless with --autoplay\n");
}

// Opening the sound device (which fails without a sound card) leaves only the game's own
// lines on standard error: its log lines start with the time in brackets.
TEST(Window, StandardErrorHoldsOnlyTheGamesOwnLines) {
    const std::string log = std::string(BINARY_DIR) + "/window_test_stderr.log";
    const std::string settings = std::string(BINARY_DIR) + "/window_test_stderr.db";
    std::filesystem::remove(settings);
    ASSERT_EQ(Shell("env -u ALSOFT_LOGLEVEL " +
                    WindowCommand("--scene " + Quoted(kScene) + " --seconds 0.3 --settings " +
                                  Quoted(settings)) +
                    " >/dev/null 2>" + Quoted(log)),
              0);
    std::istringstream lines(ReadFile(log));
    int audioLines = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("[", 0), 0u) << line;
        audioLines += line.find("] audio: ") != std::string::npos;
    }
    EXPECT_EQ(audioLines, 1) << ReadFile(log);
}

}  // namespace
