// The log's capture and echo, the escaping of outside text into one line, and the seeded
// random generator.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/random.h"

namespace {

// Checks the captured log, its echo to stderr and the text escaping, then the random generator.
// The log's lines and settings are global, so this fixture puts them into a known state around
// each log test: nothing captured, echo and verbose off, no clock. The random tests need no
// fixture, as each makes its own generators from fixed seeds and so sees the same draws on each
// run.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ClearLog();
        pf::SetLogEcho(false);
        pf::SetLogVerbose(false);
        pf::SetLogClock(nullptr);
    }
    // The same steps serve as clean-up. They also drop the clock, which is a pointer and may point
    // at a local variable of the test that has just ended.
    void TearDown() override { SetUp(); }
};

TEST_F(LogTest, CaptureHoldsExactTextAndLevel) {
    pf::Log("Pool With tage Bullet doen't exist");
    pf::LogDebug("collector: stacked Ammo");
    pf::Log("Pool With tage Bullet doen't exist");
    // An empty text still makes a line of its own, the fourth.
    pf::Log("");

    const auto& lines = pf::CapturedLog();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "Pool With tage Bullet doen't exist");
    EXPECT_EQ(lines[0].level, pf::LogLevel::Info);
    EXPECT_EQ(lines[1].level, pf::LogLevel::Debug);
    EXPECT_EQ(pf::LogCount("Pool With tage Bullet doen't exist"), 2);
    EXPECT_EQ(pf::LogCount("Pool With tage"), 0);  // whole lines only
    EXPECT_TRUE(pf::LogContains("collector: stacked Ammo"));
    EXPECT_FALSE(pf::LogContains("collector: stacked Ammo "));
    EXPECT_TRUE(pf::LogContains(""));

    pf::ClearLog();
    EXPECT_TRUE(pf::CapturedLog().empty());
}

TEST_F(LogTest, EchoStampsTheClockAndShowsDebugOnlyWhenVerbose) {
    // The log is given the address of this variable and reads it at each echo, so the change to
    // 0.25 below shows in the next stamp. Stamps have three decimals: 12.3456 prints as 12.346.
    double now = 12.3456;
    pf::SetLogEcho(true);
    pf::SetLogClock(&now);
    ::testing::internal::CaptureStderr();
    pf::Log("first");
    // Not echoed, as verbose is still off, but captured all the same.
    pf::LogDebug("quiet");
    pf::SetLogVerbose(true);
    now = 0.25;
    pf::LogDebug("loud");
    pf::SetLogClock(nullptr);
    pf::Log("no clock");
    pf::SetLogEcho(false);
    pf::Log("captured only");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[12.346] first\n[0.250] loud\n[0.000] no clock\n");
    // Echo and verbose decide only what is printed. All five lines are captured, including the
    // quiet one and the one logged after the echo was switched off.
    EXPECT_EQ(pf::CapturedLog().size(), 5u);
}

TEST_F(LogTest, CaptureStaysBoundedAndKeepsTheNewestLines) {
    // More than twice the limit, so old lines must be dropped along the way. Each line is its own
    // number, which lets the checks below tell which lines were kept.
    const int total = static_cast<int>(pf::kLogKeptLines) * 2 + 123;
    for (int i = 0; i < total; ++i) pf::Log(std::to_string(i));
    const auto& lines = pf::CapturedLog();
    EXPECT_GE(lines.size(), pf::kLogKeptLines);
    // The log may run up to a tenth over its limit before it is cut back.
    EXPECT_LE(lines.size(), pf::kLogKeptLines * 11 / 10);
    EXPECT_EQ(lines.back().text, std::to_string(total - 1));
    // Consecutive: nothing newer than the oldest kept line was dropped.
    int oldest = std::stoi(lines.front().text);
    EXPECT_EQ(oldest + static_cast<int>(lines.size()), total);
}

TEST_F(LogTest, OutsideTextIsEscapedIntoOneLine) {
    const struct {
        std::string text, oneLine, quoted;
    } cases[] = {
        {"plain, é ≥ 😀", "plain, é ≥ 😀", "\"plain, é ≥ 😀\""},
        {"say \"hi\" \\", "say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
        {"two\nlines\r\tand\x01", "two\\nlines\\r\\tand\\u0001", "\"two\\nlines\\r\\tand\\u0001\""},
        {"\x1b[2Jred\x7f", "\\u001b[2Jred\\u007f", "\"\\u001b[2Jred\\u007f\""},
        {"c1 \xc2\x9b sep \xe2\x80\xa8", "c1 \\u009b sep \\u2028", "\"c1 \\u009b sep \\u2028\""},
        {"bad \xff \xc0\xaf \xe2\x82", "bad \\ufffd \\ufffd\\ufffd \\ufffd\\ufffd",
         "\"bad \\ufffd \\ufffd\\ufffd \\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pf::OneLine(c.text), c.oneLine);
        // Escaping a second time changes nothing, which holds because backslashes are left as they
        // are.
        EXPECT_EQ(pf::OneLine(c.oneLine), c.oneLine);
        EXPECT_EQ(pf::Quoted(c.text), c.quoted);
    }
    // Log escapes its text itself, so a caller cannot split a line or send control codes to the
    // terminal.
    pf::Log("key \"a\nb\" at \x1b[0m");
    ASSERT_EQ(pf::CapturedLog().size(), 1u);
    EXPECT_EQ(pf::CapturedLog()[0].text, "key \"a\\nb\" at \\u001b[0m");
}

TEST(Random, SameSeedGivesTheSameSequence) {
    // Mixes every kind of draw, so a kind that used up a varying share of the sequence would shift
    // all the values after it.
    auto draw = [](pf::Random& r) {
        std::vector<float> out;
        for (int i = 0; i < 50; ++i) {
            out.push_back(static_cast<float>(r.Range(-100, 100)));
            out.push_back(r.Range(-5.0f, 5.0f));
            out.push_back(r.Value());
            out.push_back(r.InsideUnitSphere().x);
            out.push_back(r.OnUnitSphere().z);
            out.push_back(r.InsideUnitCircle().y);
        }
        return out;
    };
    pf::Random a(12345), b(12345), c(12346);
    auto first = draw(a);
    EXPECT_EQ(first, draw(b));
    EXPECT_NE(first, draw(c));
    // Seeding again after 300 values have been taken must go back to the very start of the
    // sequence.
    c.Seed(12345);
    EXPECT_EQ(first, draw(c));
}

// Recorded runs replay only while the generator stays the same; these are its first draws.
TEST(Random, SequenceIsPinned) {
    pf::Random r(2024);
    std::vector<int> got;
    for (int i = 0; i < 8; ++i) got.push_back(r.Range(0, 1000));
    EXPECT_EQ(got, (std::vector<int>{576, 315, 901, 879, 707, 116, 327, 883}));
}

TEST(Random, IntegerRangeIncludesAAndExcludesB) {
    struct Case {
        int a, b;
        int lo, hi;  // every value in [lo, hi] must come up, nothing else
    };
    // The first argument can come up and the second cannot, whichever is larger: Range(3, 7) gives
    // 3 to 6, while Range(7, 3) gives 4 to 7. Equal arguments return that value.
    const Case cases[] = {
        {3, 7, 3, 6}, {7, 3, 4, 7},   {5, 5, 5, 5},   {0, 1, 0, 0},
        {1, 0, 1, 1}, {-2, 2, -2, 1}, {2, -2, -1, 2},
    };
    pf::Random r(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Range(" << c.a << ", " << c.b << ")");
        std::set<int> seen;
        // At most four values are possible, so 2000 draws leave practically no chance of missing
        // one.
        for (int i = 0; i < 2000; ++i) {
            int v = r.Range(c.a, c.b);
            ASSERT_GE(v, c.lo);
            ASSERT_LE(v, c.hi);
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), c.hi - c.lo + 1);
    }
    for (int i = 0; i < 1000; ++i) {
        // The distance between these ends does not fit in an int, so a plain b - a would overflow.
        // The excluded end must still never come up.
        int v = r.Range(INT_MIN, INT_MAX);
        ASSERT_NE(v, INT_MAX);
        v = r.Range(INT_MAX, INT_MIN);
        ASSERT_NE(v, INT_MIN);
    }
}

TEST(Random, IntegerDrawsAreEvenlySpread) {
    pf::Random r(99);
    int counts[10] = {};
    const int n = 100'000;
    for (int i = 0; i < n; ++i) ++counts[r.Range(0, 10)];
    // Each of the ten values is expected 10,000 times, give or take 1,000.
    for (int c : counts) EXPECT_NEAR(c, n / 10, n / 100);
}

// Both ends of [0, 1] come up: the float draw may take either end.
TEST(Random, ValueReachesBothEnds) {
    pf::Random r(1);
    bool zero = false, one = false;
    // The exact ends are rare, so the bound is very high; the loop stops as soon as both have been
    // seen.
    for (int i = 0; i < 200'000'000 && !(zero && one); ++i) {
        float v = r.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        zero |= v == 0.0f;
        one |= v == 1.0f;
    }
    EXPECT_TRUE(zero);
    EXPECT_TRUE(one);
}

TEST(Random, FloatRangeStaysBetweenTheEndsInEitherOrder) {
    struct Case {
        float a, b;
    };
    const Case cases[] = {{2.0f, 5.0f}, {5.0f, 2.0f}, {-1.0f, 1.0f}, {3.0f, 3.0f}, {0.1f, 0.3f}};
    pf::Random r(5);
    for (const Case& c : cases) {
        // min starts at the upper end and max at the lower, so the draws pull them apart towards
        // the real ends.
        float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b), min = hi, max = lo;
        for (int i = 0; i < 10'000; ++i) {
            float v = r.Range(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            min = std::min(min, v);
            max = std::max(max, v);
        }
        // The extremes must come within one percent of the span: for 2 to 5, within 0.03 of each
        // end. Where both ends are 3 the tolerance is 0 and the match must be exact.
        EXPECT_NEAR(min, lo, (hi - lo) * 0.01f);
        EXPECT_NEAR(max, hi, (hi - lo) * 0.01f);
    }
}

TEST(Random, PointsInAndOnTheUnitShapes) {
    pf::Random r(3);
    const int n = 40'000;
    int innerDisc = 0, innerBall = 0;
    pf::Vector3 sum;
    for (int i = 0; i < n; ++i) {
        pf::Vector2 p = r.InsideUnitCircle();
        ASSERT_LE(p.SqrLength(), 1.0f);
        // Compares squared lengths, so 0.25 stands for a radius of 1/2. The comparison adds 1 or 0
        // to the count.
        innerDisc += p.SqrLength() <= 0.25f;
        pf::Vector3 q = r.InsideUnitSphere();
        ASSERT_LE(q.SqrLength(), 1.0f);
        innerBall += q.SqrLength() <= 0.25f;
        pf::Vector3 s = r.OnUnitSphere();
        ASSERT_NEAR(s.Length(), 1.0f, 1e-5f);
        sum += s;
    }
    // Uniform over area and volume: radius 1/2 holds 1/4 of the disc and 1/8 of the ball.
    EXPECT_NEAR(innerDisc / double(n), 0.25, 0.01);
    EXPECT_NEAR(innerBall / double(n), 0.125, 0.01);
    // Evenly spread directions cancel out. The mean of 40,000 of them is typically about 1 / 200 =
    // 0.005 long, so 0.02 leaves room for chance but shows a lean to one side.
    EXPECT_LT((sum / n).Length(), 0.02f);
}

}  // namespace
