// Frame pacing: counted frames, waits at the refresh rate unless pacing is off.

#include <gtest/gtest.h>

#include <chrono>

#include "TempFolder.h"
#include "common/SimHeadset.h"

namespace {

double SecondsFor(sim::CPacer& pacer, int waits, std::int64_t& last) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < waits; ++i) last = pacer.Wait();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SimPacer, UnpacedCountsWithoutWaiting) {
    ScopedEnv off("LUMAVIEW_SIM_PACING", "0");
    sim::CPacer pacer;
    EXPECT_FALSE(pacer.Paced());
    std::int64_t last = -1;
    EXPECT_EQ(0, pacer.Wait());
    // Paced, 900 frames could not take less than 10 s.
    EXPECT_LT(SecondsFor(pacer, 900, last), 900 / 90.0);
    EXPECT_EQ(900, last);
}

TEST(SimPacer, PacedWaitsForEachRefresh) {
    ScopedEnv on("LUMAVIEW_SIM_PACING", "1");
    sim::CPacer pacer(90.0);
    EXPECT_TRUE(pacer.Paced());
    EXPECT_EQ(90.0, pacer.RefreshHz());
    std::int64_t last = -1;
    EXPECT_GE(SecondsFor(pacer, 10, last), 9.0 / 90.0);
    EXPECT_EQ(9, last);
    EXPECT_GE(pacer.Now(), 10.0 / 90.0);
}

}  // namespace
