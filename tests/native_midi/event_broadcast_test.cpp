#include "native_midi/event_broadcast.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tessaloom {
namespace {

using std::chrono::milliseconds;

std::vector<int> drain(EventBroadcast<int>::Receiver& receiver) {
    std::vector<int> values;
    while (auto value = receiver.receive_for(milliseconds(0))) values.push_back(*value);
    return values;
}

TEST(EventBroadcast, AStalledReceiverKeepsTheNewest256) {
    EventBroadcast<int> channel(256);
    auto stalled = channel.subscribe();
    auto reading = channel.subscribe();
    std::vector<int> read;
    for (int i = 1; i <= 300; ++i) {
        EXPECT_TRUE(channel.send(i));
        read.push_back(*reading->receive_for(milliseconds(0)));
    }
    auto held = drain(*stalled);
    ASSERT_EQ(held.size(), 256u);
    EXPECT_EQ(held.front(), 45);
    EXPECT_EQ(held.back(), 300);
    EXPECT_EQ(read.size(), 300u) << "the other receiver loses nothing";
}

TEST(EventBroadcast, ReceiversGetOnlyWhatWasSentAfterThemAndLeaveWhenDestroyed) {
    EventBroadcast<int> channel(256);
    EXPECT_FALSE(channel.send(1)) << "nobody listens";
    auto first = channel.subscribe();
    channel.send(2);
    auto second = channel.subscribe();
    channel.send(3);
    EXPECT_EQ(drain(*first), (std::vector<int>{2, 3}));
    EXPECT_EQ(drain(*second), (std::vector<int>{3}));
    first.reset();
    EXPECT_EQ(channel.receiver_count(), 1u);
    EXPECT_TRUE(channel.send(4));
    EXPECT_EQ(drain(*second), (std::vector<int>{4}));
}

TEST(EventBroadcast, SubscriptionsStopAtTheLimitAndFreeUpAgain) {
    EventBroadcast<int> channel(256);
    std::vector<std::unique_ptr<EventBroadcast<int>::Receiver>> open;
    for (int i = 0; i < 32; ++i) open.push_back(channel.subscribe(32));
    EXPECT_EQ(channel.subscribe(32), nullptr);
    open.pop_back();
    EXPECT_NE(channel.subscribe(32), nullptr);
}

TEST(EventBroadcast, AWaitingReceiverWakesOnSend) {
    EventBroadcast<int> channel(256);
    auto receiver = channel.subscribe();
    std::thread sender([&] {
        std::this_thread::sleep_for(milliseconds(50));
        channel.send(9);
    });
    auto value = receiver->receive_for(milliseconds(5000));
    sender.join();
    EXPECT_EQ(value, 9);
    EXPECT_EQ(receiver->receive_for(milliseconds(20)), std::nullopt);
}

}  // namespace
}  // namespace tessaloom
