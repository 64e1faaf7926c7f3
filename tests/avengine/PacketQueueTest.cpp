#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media/PacketQueue.h"

using avengine::media::EncodedPacket;
using avengine::media::PacketQueue;

namespace {

EncodedPacket picture(int64_t ms, bool key) {
    EncodedPacket packet;
    packet.kind = EncodedPacket::Kind::Video;
    packet.keyFrame = key;
    packet.ptsMs = packet.dtsMs = ms;
    return packet;
}

EncodedPacket sound(int64_t ms) {
    EncodedPacket packet;
    packet.kind = EncodedPacket::Kind::Audio;
    packet.keyFrame = true;
    packet.ptsMs = packet.dtsMs = ms;
    return packet;
}

/// What the sender would take, as "v<ms>", "K<ms>" (key frame) and "a<ms>".
std::vector<std::string> drain(PacketQueue& queue) {
    std::vector<std::string> taken;
    EncodedPacket packet;
    while (queue.depth() > 0 && queue.pop(packet)) {
        const bool video = packet.kind == EncodedPacket::Kind::Video;
        taken.push_back((video ? (packet.keyFrame ? "K" : "v") : "a") +
                        std::to_string(packet.ptsMs));
    }
    return taken;
}

}  // namespace

TEST(PacketQueue, AStalledLinkDropsWholeGroupsAndKeepsTheSound) {
    PacketQueue queue(6, 12);
    // The sender is in the middle of the group that started at 0.
    queue.push(picture(0, true));
    EncodedPacket taken;
    ASSERT_TRUE(queue.pop(taken));
    queue.push(picture(1, false));
    queue.push(sound(1));
    queue.push(picture(2, false));
    queue.push(picture(3, true));
    queue.push(sound(3));
    queue.push(picture(4, false));
    // Over the soft limit: the group from 3 goes, and so does the rest of it that follows.
    queue.push(picture(5, false));
    queue.push(sound(5));
    queue.push(picture(6, false));
    EXPECT_TRUE(queue.takeKeyFrameRequest());
    EXPECT_FALSE(queue.takeKeyFrameRequest());
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"v1", "a1", "v2", "a3", "a5"}));
    // The link moves again: the next group is taken whole.
    queue.push(picture(7, true));
    queue.push(picture(8, false));
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"K7", "v8"}));
    EXPECT_EQ(queue.droppedVideoFrames(), 4u);
}

TEST(PacketQueue, ANewConnectionStartsAtAKeyFrame) {
    PacketQueue queue;
    queue.push(picture(1, false));
    queue.push(sound(1));
    queue.push(picture(2, true));
    queue.push(sound(2));
    queue.restartAtKeyFrame();
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"K2", "a2"}));

    // Without a key frame queued, pictures wait for the next one, which is asked for.
    queue.push(picture(3, false));
    queue.restartAtKeyFrame();
    EXPECT_TRUE(queue.takeKeyFrameRequest());
    queue.push(picture(4, false));
    queue.push(sound(4));
    queue.push(picture(5, true));
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"a4", "K5"}));
}

TEST(PacketQueue, StopWakesAWaitingSender) {
    PacketQueue queue;
    std::thread sender([&] {
        EncodedPacket packet;
        EXPECT_FALSE(queue.pop(packet));
    });
    queue.stop();
    sender.join();
}

TEST(PacketQueue, AClosedQueueHandsOutWhatItHoldsAndTakesNoMore) {
    PacketQueue queue;
    queue.push(picture(1, true));
    queue.push(sound(1));
    EncodedPacket packet;
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    ASSERT_EQ(queue.popUntil(packet, soon), PacketQueue::Taken::Packet);
    EXPECT_EQ(packet.ptsMs, 1);

    // A consumer waiting with a far deadline is woken by the close once the queue is empty.
    std::thread consumer([&] {
        EncodedPacket taken;
        const auto far = std::chrono::steady_clock::now() + std::chrono::hours(1);
        EXPECT_EQ(queue.popUntil(taken, far), PacketQueue::Taken::Packet);
        EXPECT_EQ(taken.kind, EncodedPacket::Kind::Audio);
        EXPECT_EQ(queue.popUntil(taken, far), PacketQueue::Taken::Ended);
    });
    queue.close();
    queue.push(picture(2, false));
    consumer.join();
    EXPECT_FALSE(queue.pop(packet));
    EXPECT_EQ(queue.depth(), 0u);
}

TEST(PacketQueue, NothingArrivingByTheDeadlineIsATimeOut) {
    PacketQueue queue;
    EncodedPacket packet;
    EXPECT_EQ(queue.popUntil(packet, std::chrono::steady_clock::now()),
              PacketQueue::Taken::TimedOut);
}
