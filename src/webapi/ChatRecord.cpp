#include "webapi/ChatRecord.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>

#include "settings/ConfigFile.h"

ChatRecord::ChatRecord() : token(ConfigFile::defaultChatToken) {
    using namespace std::chrono;
    // The platform reads the tick count as a signed 32-bit number, which turns negative after
    // about 24.8 days of uptime; it is sent that way.
    const auto ticks = static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    sendTime = std::to_string(static_cast<std::int32_t>(ticks));
    // A local generator keeps the process-wide rand() sequence untouched.
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    random = std::to_string(generator());
}
