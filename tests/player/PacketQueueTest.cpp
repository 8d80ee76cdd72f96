#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "player/Player.h"

namespace {

using Queue = CPlayer::PacketQueue;

AVPacket* DataPacket(int size) {
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, size);
    return packet;
}

void PutData(Queue& queue, int size) {
    AVPacket* packet = DataPacket(size);
    queue.Put(packet);
    av_packet_free(&packet);  // the queue took the references
    queue.m_notEmpty.notify_all();
}

TEST(PacketQueueTest, HandsOutItemsInOrderWithTheirSerials) {
    Queue queue;
    queue.name = "vq";
    PutData(queue, 10);
    queue.Flush();
    queue.PutFlush();
    PutData(queue, 20);
    queue.Put(nullptr);

    CPlayer::QueuedPacket flush = queue.Get();
    EXPECT_EQ(flush.type, CPlayer::PACKET_FLUSH);
    EXPECT_EQ(flush.serial, 1);
    EXPECT_EQ(flush.packet.data, nullptr);
    CPlayer::QueuedPacket data = queue.Get();
    EXPECT_EQ(data.type, CPlayer::PACKET_DATA);
    EXPECT_EQ(data.serial, 1);
    EXPECT_EQ(data.packet.size, 20);
    av_packet_unref(&data.packet);
    CPlayer::QueuedPacket empty = queue.Get();
    EXPECT_EQ(empty.type, CPlayer::PACKET_DATA);
    EXPECT_EQ(empty.packet.data, nullptr);
    EXPECT_EQ(empty.packet.size, 0);
}

TEST(PacketQueueTest, AbortWakesAWaitingConsumerAndEmptiesTheQueue) {
    Queue queue;
    auto waiting = std::async(std::launch::async, [&] { return queue.Get(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    queue.Abort();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get().type, CPlayer::PACKET_ABORT);

    // Items put after the abort are not handed out; the abort item carries the serial.
    queue.PutFlush();
    PutData(queue, 8);
    CPlayer::QueuedPacket item = queue.Get();
    EXPECT_EQ(item.type, CPlayer::PACKET_ABORT);
    EXPECT_EQ(item.serial, 1);
    EXPECT_EQ(item.packet.data, nullptr);
    queue.Abort();
    EXPECT_EQ(queue.Size(), 0u);
}

// A seek's marker reaches a decoder that waits on the empty queue by itself: no
// packet needs to follow it (a seek to the end of the file reads none).
TEST(PacketQueueTest, AFlushMarkerWakesAWaitingConsumer) {
    Queue queue;
    auto waiting = std::async(std::launch::async, [&] { return queue.Get(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    queue.PutFlush();
    const bool woke = waiting.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!woke) queue.Abort();  // lets the consumer go, so that a failure does not hang
    ASSERT_TRUE(woke);
    CPlayer::QueuedPacket flush = waiting.get();
    EXPECT_EQ(flush.type, CPlayer::PACKET_FLUSH);
    EXPECT_EQ(flush.serial, 1);
}

}  // namespace
