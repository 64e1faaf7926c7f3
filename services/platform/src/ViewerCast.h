#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace platform {

/// A made-up viewer of the demo's busy rooms.
struct SimulatedViewer {
    std::string userId;
    std::string nickName;
    std::string sex;  ///< "0" male, "1" female, as the platform sends it
    std::string avatar;
};

/// A gift as the chat panel shows it: "送了" + name + " * " + count.
struct SimulatedGift {
    std::string giftId;
    std::string name;
    int count = 1;
    int64_t coinsEach = 1;
};

/// The demo's cast and script: names (Chinese and Latin, some long, some with emoji), chat lines
/// and questions of a stock-chart class, gifts and red-packet sums, drawn at random.
///
/// Threading: not thread-safe; the simulator's thread owns it. Draws from the generator it is
/// given, which must outlive it.
class ViewerCast {
public:
    ViewerCast(std::mt19937& random, std::string baseUrl);

    /// A new viewer with an id of its own (ids of 8xxxxx, unlike the platform's accounts) and an
    /// avatar served by the stand-in.
    SimulatedViewer newViewer();
    const char* chatLine();
    const char* question();
    SimulatedGift gift();
    /// Coins in a red packet.
    int64_t redPacketCoins();

private:
    size_t pick(size_t count);

    std::mt19937& m_random;
    std::string m_baseUrl;
    uint64_t m_nextViewer = 0;
};

}  // namespace platform
