#pragma once

#include "ImRelay.h"
#include "PlatformState.h"
#include "ViewerCast.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace platform {

/// Keeps the demo's live rooms busy: for every broadcast in state LIVING, viewers arrive
/// ("room"), chat ("chat"), send gifts ("newGift") and red packets ("sendRedpack"), ask
/// questions and leave; the audience, the coins and the question list move with them. Messages go
/// into the broadcast's IM group through the relay (when the IM side is on); a broadcast without
/// a group still gets its audience and questions.
///
/// Threading: start() and stop() from one thread; the simulation runs on its own thread and
/// changes the state through PlatformState. Ownership: refers to the state and the relay (may be
/// null), which outlive it.
class ViewerSimulator {
public:
    /// Events per minute and broadcast for "slow", "normal", "fast", "busy" or a number (1 to
    /// 6000); 0 when `text` is none of these.
    static double parseRate(const std::string& text);

    ViewerSimulator(PlatformState& state, ImRelay* relay, std::string baseUrl, double perMinute);
    ~ViewerSimulator();
    ViewerSimulator(const ViewerSimulator&) = delete;
    ViewerSimulator& operator=(const ViewerSimulator&) = delete;

    void start();
    /// Ends the thread at once, also in the middle of a wait. Idempotent.
    void stop();

private:
    /// What the simulator knows of one live broadcast.
    struct Room {
        std::string groupId;
        std::vector<SimulatedViewer> present;
        int events = 0;
    };

    void run();
    void step();
    void act(const std::string& liveId, Room& room);
    void arrive(const std::string& liveId, Room& room);
    void chat(const std::string& liveId, Room& room, const SimulatedViewer& viewer);
    void sendGift(const std::string& liveId, Room& room, const SimulatedViewer& viewer);
    void sendRedPacket(const std::string& liveId, Room& room, const SimulatedViewer& viewer);
    void ask(const std::string& liveId, const SimulatedViewer& viewer);
    void leave(const std::string& liveId, Room& room);
    /// Adds `coins` to what `viewer` spent in the broadcast (adding him to the audience).
    void spend(const std::string& liveId, const SimulatedViewer& viewer, int64_t coins);
    /// The viewer members every message carries, with `content`.
    static Json::Value viewerData(const SimulatedViewer& viewer, const std::string& content);
    void send(const std::string& liveId, const Room& room, const char* desc,
              const Json::Value& data);

    PlatformState& m_state;
    ImRelay* m_relay;
    const double m_perMinute;
    std::mt19937 m_random;
    ViewerCast m_cast;
    std::map<std::string, Room> m_rooms;  ///< by live id; simulator thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace platform
