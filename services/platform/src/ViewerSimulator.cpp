/*
 * Keeps simulated audiences busy on a background thread that wakes at jittered intervals derived
 * from the configured rate. On each wake it takes one step over every broadcast in state LIVING. A
 * Room per live id tracks the simulated viewers present and an event counter. Rooms of broadcasts
 * that stopped living are dropped, and each remaining room then performs one event. An event picks
 * a present viewer and rolls for chat, arrival, departure, gift, red packet or question. Each
 * changes the shared PlatformState through read and modify and, when a relay and group exist,
 * sends a custom IM message about it. m_rooms is used only on the simulator thread; m_mutex guards
 * only m_stopping.
 */
#include "ViewerSimulator.h"

#include "RouteSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace platform {

namespace {

/// Never more people in a simulated room than this; arrivals turn into departures beyond it.
constexpr size_t kMaxPresent = 60;

}  // namespace

// Named rates map to fixed values, and other text must be a whole number in 1..6000; "45" gives
// 45, while "0", "7000" or "abc" give 0.
double ViewerSimulator::parseRate(const std::string& text) {
    if (text == "slow") {
        return 6;
    }
    if (text == "normal") {
        return 30;
    }
    if (text == "fast") {
        return 120;
    }
    if (text == "busy") {
        return 3600;  // a room of hundreds of viewers: about 50 messages a second
    }
    int64_t perMinute = 0;
    if (parseInteger(text, perMinute) && perMinute >= 1 && perMinute <= 6000) {
        return static_cast<double>(perMinute);
    }
    return 0;
}

ViewerSimulator::ViewerSimulator(PlatformState& state, ImRelay* relay, std::string baseUrl,
                                 double perMinute)
    : m_state(state),
      m_relay(relay),
      m_perMinute(perMinute),
      m_random(std::random_device{}()),
      m_cast(m_random, std::move(baseUrl)) {}

ViewerSimulator::~ViewerSimulator() {
    stop();
}

void ViewerSimulator::start() {
    // Starts a thread only when none is running; after stop() m_stopping stays true, so a new
    // thread would leave run() without a single step.
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { run(); });
    }
}

void ViewerSimulator::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The joinable check makes a second stop(), including the one from the destructor, do nothing
    // further.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ViewerSimulator::run() {
    // At 30 per minute the mean is 2000 ms and each pause falls between 1400 and 2600 ms; at
    // "busy" (3600) the mean is about 16.7 ms, and pauses are truncated to whole milliseconds.
    const double meanMs = 60000.0 / m_perMinute;
    // Some jitter, so that rooms do not tick like clocks.
    std::uniform_real_distribution<double> jitter(0.7, 1.3);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        // step() runs without m_mutex, so stop() never waits for a whole step to finish before
        // setting the flag.
        lock.unlock();
        step();
        lock.lock();
        const auto pause =
            std::chrono::milliseconds(static_cast<int64_t>(meanMs * jitter(m_random)));
        // Waking through the predicate ends the pause as soon as stop() sets the flag and ignores
        // spurious wakeups.
        m_wake.wait_for(lock, pause, [this] { return m_stopping; });
    }
}

void ViewerSimulator::step() {
    // One read takes a snapshot of live id to group id, and the rest of the step works on that
    // copy.
    const auto living = m_state.read([](const PlatformData& data) {
        std::map<std::string, std::string> out;  // live id -> group id
        for (const Live& live : data.lives) {
            if (live.state == kStateLiving) {
                out[live.liveId] = live.groupId;
            }
        }
        return out;
    });
    // A room whose broadcast is no longer living is forgotten together with its viewers and
    // counter; if the broadcast lives again, it starts over with an arrival.
    for (auto it = m_rooms.begin(); it != m_rooms.end();) {
        it = living.count(it->first) > 0 ? std::next(it) : m_rooms.erase(it);
    }
    for (const auto& [liveId, groupId] : living) {
        // operator[] creates an empty Room for a broadcast that has just started living.
        Room& room = m_rooms[liveId];
        room.groupId = groupId;  // the teacher may have made the group meanwhile
        act(liveId, room);
    }
}

void ViewerSimulator::act(const std::string& liveId, Room& room) {
    // A room starts with an arrival and a chat line, so that both show at once; after that the
    // mix below.
    const int event = room.events++;
    // An empty room always gets an arrival, which also covers event 0.
    if (room.present.empty() || event == 0) {
        arrive(liveId, room);
        return;
    }
    const size_t index =
        std::uniform_int_distribution<size_t>(0, room.present.size() - 1)(m_random);
    // The viewer is copied because arrive() and erase() below can reallocate room.present.
    const SimulatedViewer viewer = room.present[index];
    const auto [present, muted] = m_state.read([&](const PlatformData& data) {
        const bool here =
            std::any_of(data.viewers.begin(), data.viewers.end(), [&](const Viewer& v) {
                return v.liveId == liveId && v.userId == viewer.userId && v.present;
            });
        auto mutes = data.mutes.find(liveId);
        return std::make_pair(here,
                              mutes != data.mutes.end() && mutes->second.count(viewer.userId) > 0);
    });
    if (!present) {
        // Expelled by the teacher: gone for good, and someone new comes in instead.
        room.present.erase(room.present.begin() + static_cast<std::ptrdiff_t>(index));
        arrive(liveId, room);
        return;
    }
    // Event 1 forces roll 0, which makes it a chat line, or a gift for a muted viewer. The bands
    // are: 0–44 chat (45%), 45–64 arrival, or a departure at the cap (20%), 65–79 gift (15%),
    // 80–84 red packet (5%), 85–92 question (8%) and 93–99 departure (7%).
    const int roll = event == 1 ? 0 : std::uniform_int_distribution<int>(0, 99)(m_random);
    // A muted viewer's share of chat turns into gifts.
    if (roll < 45 && muted) {
        sendGift(liveId, room, viewer);  // a muted viewer can still give
    } else if (roll < 45) {
        chat(liveId, room, viewer);
    } else if (roll < 65) {
        room.present.size() < kMaxPresent ? arrive(liveId, room) : leave(liveId, room);
    } else if (roll < 80) {
        sendGift(liveId, room, viewer);
    } else if (roll < 85) {
        sendRedPacket(liveId, room, viewer);
    } else if (roll < 93) {
        ask(liveId, viewer);
    } else {
        leave(liveId, room);
    }
}

Json::Value ViewerSimulator::viewerData(const SimulatedViewer& viewer, const std::string& content) {
    Json::Value data(Json::objectValue);
    data["userId"] = viewer.userId;
    data["userNick"] = viewer.nickName;
    data["sex"] = viewer.sex;
    data["userPic"] = viewer.avatar;
    data["content"] = content;
    return data;
}

void ViewerSimulator::send(const std::string& liveId, const Room& room, const char* desc,
                           const Json::Value& data) {
    // Without a relay or a group nothing is sent, but any state change the caller already made
    // through spend() or leave() stands.
    if (m_relay == nullptr || room.groupId.empty()) {
        return;
    }
    imcore::IMMessage message;
    // Styled text, as the platform's other messages carry it.
    message.AddElem(imcore::IMCustomElem(data.toStyledString(), desc));
    m_relay->enqueue("simulator", liveId, room.groupId, message);
}

void ViewerSimulator::arrive(const std::string& liveId, Room& room) {
    SimulatedViewer viewer = m_cast.newViewer();
    // Spending 0 coins adds the viewer to the audience, marked present, before the arrival is
    // announced.
    spend(liveId, viewer, 0);
    room.present.push_back(viewer);
    // The chat panel greets an arrival whose second "&" piece is "2", with the third as name.
    send(liveId, room, "room", viewerData(viewer, viewer.userId + "&2&" + viewer.nickName));
}

void ViewerSimulator::chat(const std::string& liveId, Room& room, const SimulatedViewer& viewer) {
    send(liveId, room, "chat", viewerData(viewer, m_cast.chatLine()));
}

void ViewerSimulator::sendGift(const std::string& liveId, Room& room,
                               const SimulatedViewer& viewer) {
    const SimulatedGift gift = m_cast.gift();
    // The total cost is the price times the count, for example 5 coins * 66 = 330.
    spend(liveId, viewer, gift.coinsEach * gift.count);
    Json::Value data =
        viewerData(viewer, gift.giftId + "#" + gift.name + "#" + std::to_string(gift.count) + "#" +
                               std::to_string(gift.coinsEach));
    data["giftName"] = gift.name;
    data["count"] = std::to_string(gift.count);
    send(liveId, room, "newGift", data);
}

void ViewerSimulator::sendRedPacket(const std::string& liveId, Room& room,
                                    const SimulatedViewer& viewer) {
    const int64_t coins = m_cast.redPacketCoins();
    spend(liveId, viewer, coins);
    // The content is the coin amount as decimal text, for example "88".
    Json::Value data = viewerData(viewer, std::to_string(coins));
    data["sendUserId"] = viewer.userId;
    data["sendUserNick"] = viewer.nickName;
    data["sendUserPic"] = viewer.avatar;
    data["sendUserSex"] = viewer.sex;
    send(liveId, room, "sendRedpack", data);
}

void ViewerSimulator::ask(const std::string& liveId, const SimulatedViewer& viewer) {
    Question question;
    question.liveId = liveId;
    question.accountId = viewer.userId;
    question.acountName = viewer.nickName;
    question.avatar = viewer.avatar;
    question.content = m_cast.question();
    question.askDate = formatLocalTime(nowSeconds());
    // The question is added only while the broadcast still exists in the state; orderSum is set to
    // -1 before addQuestion.
    m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) {
        if (data.liveById(liveId) == nullptr) {
            return std::make_pair(0, false);
        }
        question.orderSum = -1;
        data.addQuestion(question);
        return std::make_pair(0, true);
    });
}

void ViewerSimulator::leave(const std::string& liveId, Room& room) {
    // With fewer than two present viewers nothing happens, so a room never empties through
    // departures.
    if (room.present.size() < 2) {
        return;  // the last one stays, so that someone is left to talk
    }
    const size_t index =
        std::uniform_int_distribution<size_t>(0, room.present.size() - 1)(m_random);
    const std::string userId = room.present[index].userId;
    room.present.erase(room.present.begin() + static_cast<std::ptrdiff_t>(index));
    // The viewer record is marked absent rather than removed, so it stays in the list with the
    // coins it spent.
    m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) {
        for (Viewer& viewer : data.viewers) {
            if (viewer.liveId == liveId && viewer.userId == userId) {
                viewer.present = false;
            }
        }
        return std::make_pair(0, true);
    });
}

void ViewerSimulator::spend(const std::string& liveId, const SimulatedViewer& viewer,
                            int64_t coins) {
    // Finds or creates the viewer record for this broadcast and marks it present even when coins
    // is 0; nothing is recorded once the broadcast is gone from the state.
    m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) {
        if (data.liveById(liveId) == nullptr) {
            return std::make_pair(0, false);
        }
        auto it = std::find_if(data.viewers.begin(), data.viewers.end(), [&](const Viewer& v) {
            return v.liveId == liveId && v.userId == viewer.userId;
        });
        if (it == data.viewers.end()) {
            Viewer added;
            added.liveId = liveId;
            added.userId = viewer.userId;
            added.nickName = viewer.nickName;
            added.userAvatar = viewer.avatar;
            added.sex = viewer.sex;
            data.viewers.push_back(added);
            it = std::prev(data.viewers.end());
        }
        it->present = true;
        it->thisCostCount += coins;
        return std::make_pair(0, true);
    });
}

}  // namespace platform
