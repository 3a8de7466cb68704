// The recording device services: what each request leaves in its list and in the log.
#include "platform/base/device_services.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/log.h"

namespace {

// Checks what the haptics, vibration and publisher services leave behind for each request: an
// entry in their list and a line in the captured log. The services and the log are reached through
// global functions, so state would carry over from one test to the next. The fixture therefore
// clears the log and resets the services before each test, and resets the services again
// afterwards.
class DeviceServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        pf::ClearLog();
        pf::ResetDeviceServices();
    }
    void TearDown() override { pf::ResetDeviceServices(); }
};

// One call to Play with the switch setting it runs under, and the outcome and exact log line it
// must produce.
struct PresetCase {
    int preset;
    bool enabled;
    bool force;
    pf::HapticOutcome outcome;
    const char* line;
};

TEST_F(DeviceServicesTest, HapticsRecordsPresetsByNameAndSkipsUnforcedWhenOff) {
    // The forced -1 shows that force does not make an unknown preset play. The last two rows
    // differ in force as well as preset: with haptics off, only the forced request is played.
    const PresetCase cases[] = {
        {0, true, false, pf::HapticOutcome::Played, "Haptic preset 0 (selection)"},
        {4, true, false, pf::HapticOutcome::Played, "Haptic preset 4 (light impact)"},
        {7, true, true, pf::HapticOutcome::Played, "Haptic preset 7 (rigid impact)"},
        {8, true, false, pf::HapticOutcome::Played, "Haptic preset 8 (soft impact)"},
        {12, true, false, pf::HapticOutcome::Unknown, "Haptic preset 12 (unknown)"},
        {-1, true, true, pf::HapticOutcome::Unknown, "Haptic preset -1 (unknown)"},
        {4, false, false, pf::HapticOutcome::Skipped,
         "Haptic preset 4 (light impact) skipped: haptics off"},
        {8, false, true, pf::HapticOutcome::Played, "Haptic preset 8 (soft impact)"},
    };
    pf::Haptics& haptics = pf::HapticsService();
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Both the log and the list are emptied for each case, so that exactly one entry can be
        // expected in each.
        pf::ClearLog();
        haptics.Clear();
        haptics.enabled = c.enabled;
        haptics.Play(c.preset, c.force);

        // A fatal check, because the next line reads the first element.
        ASSERT_EQ(haptics.Requests().size(), 1u);
        const pf::HapticRequest& r = haptics.Requests()[0];
        EXPECT_EQ(r.preset, c.preset);
        EXPECT_EQ(r.forced, c.force);
        EXPECT_EQ(r.outcome, c.outcome);
        ASSERT_EQ(pf::CapturedLog().size(), 1u);
        EXPECT_EQ(pf::CapturedLog()[0].text, c.line);
        EXPECT_EQ(pf::CapturedLog()[0].level, pf::LogLevel::Debug);
    }
}

TEST_F(DeviceServicesTest, VibrationRecordsMillisecondsAndRefusesNegativeDurations) {
    pf::Vibration& vibration = pf::VibrationService();
    vibration.Vibrate(10);
    vibration.Vibrate(0);
    vibration.Vibrate(-5);
    vibration.Vibrate(250);

    // Zero is a valid duration and is kept. The refused -5 leaves a log line but no entry.
    EXPECT_EQ(vibration.Requests(), (std::vector<int>{10, 0, 250}));
    EXPECT_TRUE(pf::LogContains("Vibrate 10 ms"));
    EXPECT_TRUE(pf::LogContains("Vibrate 250 ms"));
    EXPECT_TRUE(pf::LogContains("Vibrate -5 ms refused: the duration must not be negative"));
}

TEST_F(DeviceServicesTest, PublisherServicesSetUpOnceAndResetStartsAfresh) {
    pf::PublisherServices& services = pf::Services();
    EXPECT_FALSE(services.IsInitialized());
    services.Initialize();
    services.Initialize();
    services.Initialize();

    EXPECT_TRUE(services.IsInitialized());
    // Repeated calls are still recorded, but only the first is marked as performed and logged.
    ASSERT_EQ(services.Requests().size(), 3u);
    EXPECT_TRUE(services.Requests()[0].performed);
    EXPECT_FALSE(services.Requests()[1].performed);
    EXPECT_FALSE(services.Requests()[2].performed);
    EXPECT_EQ(pf::LogCount("Publisher services initialised"), 1);

    // Clear empties the list but does not undo the set-up, so the next call becomes entry 0 and is
    // still not performed.
    services.Clear();
    services.Initialize();
    EXPECT_FALSE(services.Requests()[0].performed);

    // A reset does undo the set-up. It leaves the log alone, which is why the message count below
    // reaches 2.
    pf::ResetDeviceServices();
    EXPECT_FALSE(pf::Services().IsInitialized());
    pf::Services().Initialize();
    EXPECT_TRUE(pf::Services().Requests()[0].performed);
    EXPECT_EQ(pf::LogCount("Publisher services initialised"), 2);
}

TEST_F(DeviceServicesTest, LongRunsKeepOnlyTheNewestRequests) {
    pf::Vibration& vibration = pf::VibrationService();
    // Far more requests than the list may hold, so older ones must be dropped. Each duration
    // equals its position in the run, so a kept value tells which request it was.
    const int total = int(5 * pf::kKeptDeviceRequests + 7);
    for (int i = 0; i < total; ++i) vibration.Vibrate(i);

    const auto& kept = vibration.Requests();
    EXPECT_GE(kept.size(), pf::kKeptDeviceRequests);
    EXPECT_LT(kept.size(), 2 * pf::kKeptDeviceRequests);
    for (size_t i = 0; i < kept.size(); ++i) {
        // The kept values must be the last ones, without gaps. If the limit were 100, total would
        // be 507; with 150 entries kept, they would run from 357 to 506.
        ASSERT_EQ(kept[i], total - int(kept.size()) + int(i));
    }
}

}  // namespace
