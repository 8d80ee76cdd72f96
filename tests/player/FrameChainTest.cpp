/*
 * Tests the player's frame ring and its buffers. A writer fills the slot at WriteIndex with SetPts
 * and publishes it with CommitWrite. A reader picks a slot with FindFrame and gives it back with
 * ReleaseRead. The tests check the counters, indexes, skip count and flags the ring keeps, and
 * that a writer or a Reset blocked on the reader's slot goes on after ReleaseRead, Reset or Abort.
 * They also check that same-size frame buffers are reused and how the row alignment is derived.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "player/Player.h"

namespace {

using Chain = CPlayer::FrameChain;

// Commits pictures with the given stamps as the writer does.
void Write(Chain& chain, std::initializer_list<int64_t> stamps) {
    for (int64_t stamp : stamps) {
        // The stamp goes into the slot before CommitWrite, because the commit advances the write
        // index past that slot.
        chain.SetPts(chain.WriteIndex(), stamp);
        chain.CommitWrite();
    }
}

TEST(FrameChainTest, AnEmptyRingPicksNothingAndChangesNothing) {
    Chain chain;
    unsigned flags = 99;
    EXPECT_EQ(chain.FindFrame(1000, &flags), -1);
    // Even when nothing is picked, FindFrame overwrites the flags with 2.
    EXPECT_EQ(flags, 2u);
    EXPECT_EQ(chain.m_readCounter, -1);
    EXPECT_EQ(chain.m_writeCounter, 0);
}

TEST(FrameChainTest, TheFirstPictureIsPickedWhateverItsStamp) {
    for (int64_t clock : {int64_t{0}, int64_t{5000000}}) {
        Chain chain;
        Write(chain, {3000000});
        unsigned flags = 0;
        EXPECT_EQ(chain.FindFrame(clock, &flags), 0);
        EXPECT_EQ(chain.m_skip, 1);
        EXPECT_EQ(flags, 2u);
        chain.ReleaseRead();
        EXPECT_EQ(chain.m_readCounter, 0);
    }
}

TEST(FrameChainTest, PicksTheDuePictureAndFlagsSkipsAndTheNewest) {
    struct Case {
        int64_t clock;
        int counter;
        int skip;
        unsigned flags;
    };
    const Case cases[] = {
        {120, 10, 0, 0}, {140, 11, 1, 0}, {180, 12, 2, 1}, {500, 13, 3, 3}, {50, 10, 0, 0}};
    for (const Case& c : cases) {
        Chain chain;
        chain.m_readCounter = 10;
        chain.m_readIndex = 0;
        chain.m_writeCounter = 14;
        chain.m_writeIndex = 4;
        // Slot 4, with stamp -1, is the writer's uncommitted slot.
        chain.m_pts = {100, 133, 166, 200, -1};
        unsigned flags = 99;
        // The test reads the slot index as the counter modulo the ring's five slots.
        EXPECT_EQ(chain.FindFrame(c.clock, &flags), c.counter % 5) << c.clock;
        EXPECT_EQ(chain.m_skip, c.skip) << c.clock;
        EXPECT_EQ(flags, c.flags) << c.clock;
        chain.ReleaseRead();
        EXPECT_EQ(chain.m_readCounter, c.counter);
    }
}

TEST(FrameChainTest, TheWriterWaitsForTheReaderUntilReleaseResetOrAbort) {
    enum Freed { kRelease, kReset, kAbort };
    for (Freed freed : {kRelease, kReset, kAbort}) {
        Chain chain;
        Write(chain, {0});
        ASSERT_EQ(chain.FindFrame(0, nullptr), 0);
        chain.ReleaseRead();  // the reader shows counter 0 in slot 0
        Write(chain, {40, 80, 120});
        EXPECT_EQ(chain.m_writeCounter, 4);
        // The picture in slot 4 cannot be committed: slot 0 after it is the reader's.
        chain.SetPts(chain.WriteIndex(), 160);
        auto writer = std::async(std::launch::async, [&] { chain.CommitWrite(); });
        // After 100 ms the commit must still be blocked on the reader's slot.
        EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        if (freed == kRelease) {
            ASSERT_EQ(chain.FindFrame(50, nullptr), 1);
            chain.ReleaseRead();
        } else if (freed == kReset) {
            chain.Reset();
        } else {
            chain.Abort();
        }
        ASSERT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        // ReleaseRead lets the commit through, giving 5. Reset zeroes the counter. Abort lets the
        // writer return without committing, leaving 4.
        const int expected[] = {5, 0, 4};
        EXPECT_EQ(chain.m_writeCounter, expected[freed]) << freed;
    }
}

TEST(FrameChainTest, ResetWaitsForTheReadersCopy) {
    Chain chain;
    Write(chain, {0, 40});
    ASSERT_EQ(chain.FindFrame(0, nullptr), 0);  // the reader copies slot 0
    // Reset must wait while slot 0, taken by FindFrame, is not yet released.
    auto reset = std::async(std::launch::async, [&] { chain.Reset(); });
    EXPECT_EQ(reset.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(chain.m_writeCounter, 2);
    chain.ReleaseRead();
    ASSERT_EQ(reset.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(chain.m_readCounter, -1);
    EXPECT_EQ(chain.m_writeCounter, 0);
}

TEST(FrameChainTest, BuffersOfTheSameSizeAreReused) {
    CPlayer player;
    player.m_videoWidth = 6;
    player.m_videoHeight = 4;
    g_FrameAlignment = CPlayer::ComputeAlignment(6);
    player.AllocateFrameBuffers(6, 4);
    ASSERT_EQ(player.m_frameBuffers.size(), 5u);
    // 6 by 4 luma plus two 3 by 2 chroma planes: 24 + 12 = 36 bytes.
    EXPECT_EQ(player.m_frameSize, 36);
    uint8_t* first = player.m_frameBuffers[0].data.get();
    first[0] = 77;
    // A second allocation at the same size keeps both the buffer pointer and its contents.
    player.AllocateFrameBuffers(6, 4);
    EXPECT_EQ(player.m_frameBuffers[0].data.get(), first);
    EXPECT_EQ(first[0], 77);
}

TEST(FrameChainTest, AlignmentIsTheLargestPowerOfTwoDividingTheWidth) {
    // 1920 is 128 times 15, 1080 is 8 times 135 and 3840 is 256 times 15. The odd widths give 1.
    const std::pair<int, int> cases[] = {{1920, 128}, {1080, 8}, {3840, 256}, {1279, 1}, {321, 1}};
    for (auto [width, alignment] : cases) {
        EXPECT_EQ(CPlayer::ComputeAlignment(width), alignment) << width;
        // ComputeAlignment also stores its result in the global.
        EXPECT_EQ(g_FrameAlignment, alignment);
    }
}

}  // namespace
