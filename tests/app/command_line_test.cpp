/*
 * Hands argument lists to the command-line parser and checks both of its outcomes: a full set of
 * options ends up in the fields of the returned options, and a bad argument gives back no options
 * but an exact message.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

// `args` holds the arguments alone, with no program name in front.
std::optional<app::Options> Parse(std::vector<std::string> args, std::string* error) {
    return app::ParseCommandLine(args, error);
}

TEST(CommandLine, ParsesEveryOption) {
    std::string error;
    // The flags --headless and --autoplay take no value, so the word after each of them is read as
    // the next option.
    auto o = Parse(
        {"--scene", "a.json", "--headless",   "--seconds", "2.5",          "--fps",      "30",
         "--seed",  "7",      "--input",      "i.json",    "--autoplay",   "--settings", "s.db",
         "--dump",  "d.json", "--screenshot", "p.png",     "--audio-wave", "w.wav"},
        &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->scene, "a.json");
    EXPECT_TRUE(o->headless);
    EXPECT_DOUBLE_EQ(*o->seconds, 2.5);
    EXPECT_EQ(o->fps, 30);
    EXPECT_EQ(o->seed, 7u);
    EXPECT_EQ(o->input, "i.json");
    EXPECT_TRUE(o->autoplay);
    EXPECT_EQ(o->settings, "s.db");
    EXPECT_EQ(o->dump, "d.json");
    EXPECT_EQ(o->screenshot, "p.png");
    EXPECT_EQ(o->audioWave, "w.wav");
}

TEST(CommandLine, RejectsBadArguments) {
    // A following option such as --headless does not count as the value of --scene, whereas "-1"
    // is taken as a value and then fails the range. "60x" shows that a number has to fill the
    // whole word.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"--scene"}, "--scene needs a value"},
        {{"--scene", "--headless"}, "--scene needs a value"},
        {{"--seconds", "abc"}, "--seconds takes a number of seconds ≥ 0, got \"abc\""},
        {{"--seconds", "-1"}, "--seconds takes a number of seconds ≥ 0, got \"-1\""},
        {{"--fps", "0"}, "--fps takes a whole number from 1 to 10000, got \"0\""},
        {{"--fps", "60x"}, "--fps takes a whole number from 1 to 10000, got \"60x\""},
        {{"--seed", "-3"}, "--seed takes a whole number ≥ 0, got \"-3\""},
        {{"headless"}, "unknown argument \"headless\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.args, &error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
