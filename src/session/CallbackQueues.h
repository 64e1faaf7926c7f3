#pragma once

#include <imcore/IMMessage.h>
#include <list>
#include <memory>
#include <mutex>
#include <string>

/// A room-member event from the audio/video room: the event id and the member's identifier.
struct RoomEvent {
    int eventId = 0;
    std::string identifier;
};

/// The two queues through which library threads hand viewers' messages and room events to the
/// controller: the IM message listener appends custom elements, the audio/video wrapper appends
/// room events, and the controller's talk timer drains both once a second.
///
/// One lock guards both queues; take it for every access, on every thread. The drain holds it only
/// to swap both queues out, so a library thread never waits for the screen. Elements are owned by
/// the queue until the drain takes them.
struct CallbackQueues {
    std::mutex lock;
    std::list<std::unique_ptr<imcore::IMCustomElem>> imMessages;
    std::list<RoomEvent> roomEvents;
};

/// The process-wide queues; they exist before main() and for the whole process.
extern CallbackQueues g_callbackQueues;
