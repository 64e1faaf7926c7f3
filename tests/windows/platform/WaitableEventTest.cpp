// The Windows form of the transport's wake event: one end of a loopback socket pair, so that it
// goes into the same select() as the transfer's sockets.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <thread>

#include "webapi/WaitableEvent.h"

namespace {

using ToolsInterface::WaitableEvent;

// Whether the event's descriptor is readable, asked of select() as the transport asks it.
bool readableInSelect(const WaitableEvent& event) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(static_cast<SOCKET>(event.Fd()), &readSet);
    timeval poll{0, 0};
    return select(0, &readSet, nullptr, nullptr, &poll) == 1 &&
           FD_ISSET(static_cast<SOCKET>(event.Fd()), &readSet);
}

TEST(WaitableEvent, IsValidAndSelectable) {
    WaitableEvent event;
    ASSERT_TRUE(event.IsValid());
    EXPECT_TRUE(event.IsSelectable());
    EXPECT_FALSE(readableInSelect(event));
}

TEST(WaitableEvent, ASignalFromAnotherThreadWakesAWait) {
    WaitableEvent event;
    ASSERT_TRUE(event.IsValid());
    std::thread signaller([&event] { event.Signal(); });
    // Without a limit: only the signal can end this wait.
    EXPECT_TRUE(event.Wait(-1));
    signaller.join();
    EXPECT_FALSE(event.Wait(0)) << "the wait consumed the signal";
}

TEST(WaitableEvent, SeveralSignalsCountAsOne) {
    WaitableEvent event;
    ASSERT_TRUE(event.IsValid());
    for (int i = 0; i < 5; ++i) {
        event.Signal();
    }
    EXPECT_TRUE(event.Wait(1000));
    EXPECT_FALSE(event.Wait(0));
    EXPECT_FALSE(readableInSelect(event));
}

TEST(WaitableEvent, AWaitWithoutASignalEndsUnsignalled) {
    WaitableEvent event;
    ASSERT_TRUE(event.IsValid());
    EXPECT_FALSE(event.Wait(0));
    EXPECT_FALSE(event.Wait(50));
}

// Blocks until the event's descriptor is readable, as the transport's select() does.
void waitUntilReadable(const WaitableEvent& event) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(static_cast<SOCKET>(event.Fd()), &readSet);
    ASSERT_EQ(select(0, &readSet, nullptr, nullptr, nullptr), 1);
}

TEST(WaitableEvent, ResetConsumesAPendingSignal) {
    WaitableEvent event;
    ASSERT_TRUE(event.IsValid());
    event.Signal();
    event.Signal();
    waitUntilReadable(event);
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
    EXPECT_FALSE(readableInSelect(event));
}

TEST(WaitableEvent, TheDescriptorIsReadableInSelectWhileSignalled) {
    WaitableEvent event;
    ASSERT_TRUE(event.IsValid());
    std::thread signaller([&event] { event.Signal(); });
    waitUntilReadable(event);
    signaller.join();
    EXPECT_TRUE(readableInSelect(event)) << "select() does not consume the signal";
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(readableInSelect(event));
}

TEST(WaitableEvent, EventsAreIndependent) {
    WaitableEvent first;
    WaitableEvent second;
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    EXPECT_NE(first.Fd(), second.Fd());
    first.Signal();
    EXPECT_FALSE(second.Wait(0));
    EXPECT_TRUE(first.Wait(-1));
}

}  // namespace
