#pragma once

#include <random>

namespace imcore {

/// The pauses between reconnection attempts: the first is `baseMs`, each further one doubles up
/// to `maxMs`, and each is spread by up to a quarter either way so that many clients cut off by
/// the same failure do not all come back at the same instant. Not thread-safe; the loop thread
/// owns it.
class ReconnectBackoff {
public:
    ReconnectBackoff(int baseMs, int maxMs);

    /// The pause before the next attempt; every call counts as one more failed attempt.
    int nextDelayMs();
    /// Starts again from the base pause (after a successful reconnection).
    void reset() { m_failures = 0; }

private:
    int m_baseMs;
    int m_maxMs;
    int m_failures = 0;
    std::mt19937 m_random{std::random_device{}()};
};

}  // namespace imcore
