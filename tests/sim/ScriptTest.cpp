// The head script: orientations between looks, tracking lost and found, the recentre
// and the Enter button's spans, and lines that are skipped.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>

#include "TempFolder.h"
#include "common/SimHeadset.h"

namespace {

using Vec = std::array<double, 3>;

// v rotated by the unit quaternion q.
Vec Rotate(const sim::Orientation& q, const Vec& v) {
    const Vec u{q.x, q.y, q.z};
    auto cross = [](const Vec& a, const Vec& b) {
        return Vec{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const Vec t = cross(u, v);
    const Vec t2{2 * t[0], 2 * t[1], 2 * t[2]};
    const Vec c = cross(u, t2);
    return {v[0] + q.w * t2[0] + c[0], v[1] + q.w * t2[1] + c[1], v[2] + q.w * t2[2] + c[2]};
}

// Where the head looks after turning yaw degrees left and pitch up.
Vec Looking(double yawDeg, double pitchDeg) {
    const double yaw = yawDeg * std::numbers::pi / 180, pitch = pitchDeg * std::numbers::pi / 180;
    return {-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

void ExpectNear(const Vec& expected, const Vec& actual, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-4) << what << " [" << i << "]";
}

TEST(SimScript, LooksTurnEvenlyFromOneToTheNext) {
    const sim::CScript script = sim::CScript::FromText(
        "2 look 90 0\n"  // from straight ahead at 0
        "4 look 90 30\n"
        "# a comment\n"
        "\n"
        "6 look -90 0  # back across straight ahead\n");
    struct Case {
        double seconds;
        double yaw, pitch;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 45, 0}, Case{2, 90, 0}, Case{3, 90, 15},
                          Case{5, 0, 15}, Case{6, -90, 0}, Case{100, -90, 0}}) {
        const sim::HeadState head = script.HeadAt(c.seconds);
        EXPECT_TRUE(head.tracked);
        ExpectNear(Looking(c.yaw, c.pitch), Rotate(head.orientation, {0, 0, -1}),
                   "forward at " + std::to_string(c.seconds));
    }
}

TEST(SimScript, RollTiltsTheHeadToTheLeftAndTheEmptyScriptLooksAhead) {
    const sim::CScript rolled = sim::CScript::FromText("0 look 0 0 90\n");
    ExpectNear({0, 0, -1}, Rotate(rolled.HeadAt(1).orientation, {0, 0, -1}), "forward");
    ExpectNear({-1, 0, 0}, Rotate(rolled.HeadAt(1).orientation, {0, 1, 0}), "up");

    const sim::HeadState ahead = sim::CScript::FromText("").HeadAt(3);
    EXPECT_TRUE(ahead.tracked);
    ExpectNear({0, 0, -1}, Rotate(ahead.orientation, {0, 0, -1}), "forward");
}

TEST(SimScript, TrackingIsLostAndFound) {
    const sim::CScript script = sim::CScript::FromText("1 lost\n3 found\n5 lost\n");
    for (auto [seconds, tracked] : {std::pair{0.5, true},
                                    {1.0, false},
                                    {2.9, false},
                                    {3.0, true},
                                    {4.9, true},
                                    {5.0, false},
                                    {50.0, false}}) {
        EXPECT_EQ(tracked, script.HeadAt(seconds).tracked) << seconds;
    }
}

TEST(SimScript, RecenterFallsInOneFrameAndEnterIsHeldForItsSpan) {
    const sim::CScript script = sim::CScript::FromText("2 recenter\n1 enter 0.5\n");
    // Frames of 1/90 s from 0: exactly one of them holds the recentre.
    int frames = 0;
    for (int i = 0; i < 400; ++i) frames += script.RecenterBetween(i / 90.0, (i + 1) / 90.0);
    EXPECT_EQ(1, frames);
    EXPECT_TRUE(script.RecenterBetween(1.5, 2.0));
    EXPECT_FALSE(script.RecenterBetween(2.0, 2.5));

    EXPECT_FALSE(script.EnterHeldAt(0.99));
    EXPECT_TRUE(script.EnterHeldAt(1.0));
    EXPECT_TRUE(script.EnterHeldAt(1.49));
    EXPECT_FALSE(script.EnterHeldAt(1.5));
}

TEST(SimScript, AScriptInFramesCountsFramesWhateverTheSeconds) {
    const sim::CScript script =
        sim::CScript::FromText("2f enter 3f\n4f lost\n0f look 0 0\n10f look 90 0\n");
    struct Case {
        std::int64_t frame;
        bool enter, tracked;
        double yaw;
    };
    for (const Case& c :
         {Case{1, false, true, 9}, Case{2, true, true, 18}, Case{4, true, false, 36},
          Case{5, false, false, 45}, Case{10, false, false, 90}}) {
        // Seconds far past every time in the script change nothing.
        const double time = script.At({1000.0, c.frame});
        EXPECT_EQ(c.enter, script.EnterHeldAt(time)) << c.frame;
        EXPECT_EQ(c.tracked, script.HeadAt(time).tracked) << c.frame;
        ExpectNear(Looking(c.yaw, 0), Rotate(script.HeadAt(time).orientation, {0, 0, -1}),
                   "forward in frame " + std::to_string(c.frame));
    }
    // A script in seconds reads the seconds.
    EXPECT_EQ(2.5, sim::CScript::FromText("1 lost\n").At({2.5, 7}));
}

// Lines appended to the file while the session runs: "+t" counts from the frame (or
// second) they are read in, a line still being written waits for its end, and a line
// on the other clock than the script's first is skipped.
TEST(SimScript, FollowsLinesAppendedToItsFile) {
    TempFolder folder;
    const auto path = folder / "remote.txt";
    std::ofstream(path) << "";
    ScopedEnv env("LUMAVIEW_SIM_SCRIPT", path.string());
    sim::CScript script = sim::CScript::FromEnvironment();
    script.Follow({0.1, 10});
    EXPECT_FALSE(script.EnterHeldAt(script.At({0.1, 10})));

    std::ofstream(path, std::ios::app) << "+2f enter 3f\n+0f lo";
    script.Follow({0.2, 20});
    for (auto [frame, held] : {std::pair{21, false}, {22, true}, {24, true}, {25, false}}) {
        EXPECT_EQ(held, script.EnterHeldAt(script.At({9.0, frame}))) << frame;
    }
    EXPECT_TRUE(script.HeadAt(script.At({0.3, 30})).tracked);

    testing::internal::CaptureStderr();
    std::ofstream(path, std::ios::app) << "st\n1 found\n";
    script.Follow({0.4, 40});
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ("sim: script line 3 skipped: 1 found\n", messages);
    EXPECT_TRUE(script.HeadAt(script.At({0.4, 39})).tracked);
    EXPECT_FALSE(script.HeadAt(script.At({0.4, 40})).tracked);
}

TEST(SimScript, MalformedLinesAreReportedAndSkipped) {
    testing::internal::CaptureStderr();
    const sim::CScript script = sim::CScript::FromText(
        "1 look 90 0\n"
        "2 look 90\n"       // 2: too few angles
        "x lost\n"          // 3: no time
        "3 jump\n"          // 4: no such command
        "-1 lost\n"         // 5: before the session
        "4 enter\n"         // 6: no length
        "5 look 1 2 3 4\n"  // 7: too many angles
        "6 lost now\n"      // 8: an argument too many
        "7 look nan 0\n"    // 9: not a number
        "8 found\n"
        "9f lost\n"       // 11: frames in a script in seconds
        "9 enter 2f\n"    // 12: a length on another clock
        "9 enter +2\n");  // 13: a relative length
    const std::string messages = testing::internal::GetCapturedStderr();
    for (int line : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}) {
        EXPECT_NE(std::string::npos, messages.find("line " + std::to_string(line) + " "))
            << messages;
    }
    EXPECT_EQ(std::string::npos, messages.find("line 1 "));
    EXPECT_EQ(std::string::npos, messages.find("line 10 "));
    EXPECT_FALSE(script.EnterHeldAt(9.5));
    ExpectNear(Looking(90, 0), Rotate(script.HeadAt(20).orientation, {0, 0, -1}), "forward");
    EXPECT_TRUE(script.HeadAt(20).tracked);
    EXPECT_FALSE(script.EnterHeldAt(4.5));
}

TEST(SimScript, FromTheEnvironment) {
    TempFolder folder;
    const auto path = folder / "head.txt";
    std::ofstream(path) << "0 look 180 0\n0 lost\n";
    {
        ScopedEnv env("LUMAVIEW_SIM_SCRIPT", path.string());
        EXPECT_FALSE(sim::CScript::FromEnvironment().HeadAt(1).tracked);
    }
    {
        ScopedEnv env("LUMAVIEW_SIM_SCRIPT", (folder / "missing.txt").string());
        testing::internal::CaptureStderr();
        const sim::CScript script = sim::CScript::FromEnvironment();
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("missing.txt"));
        EXPECT_TRUE(script.HeadAt(1).tracked);
    }
}

}  // namespace
