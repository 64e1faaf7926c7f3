#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "media/InterruptDeadline.h"
#include "media/StreamKeyClient.h"
#include "media/UplinkMeasurement.h"

namespace avengine::media {

/// One test of the upload to the media server, on a thread of its own (`avengine-uplink`): it
/// fetches the room's stream key (StreamKeyClient), publishes to `<probeUrl>/<streamName>?key=`
/// `<key>` (the media server's link-test application, where nothing is played, recorded or
/// relayed) an FLV stream of filler pictures as fast as the connection takes them for the
/// test's duration, and works out what the server took (UplinkMeter).
///
/// `finished` is called once, on the probe thread, when the test ended by itself: with 0 and the
/// rate in kbit/s, or with kErrMediaKeyRefused / kErrMediaServiceFailed (no key),
/// kErrMediaServerUnreachable, kErrMediaServerRefused (the connection or the stream was refused)
/// or kErrMediaConnectionLost (it broke, or a write made no progress for 5 s) and 0
/// (kErrMediaEncoderFailed when FFmpeg cannot even make the stream). A test the destructor
/// stops is not reported, unless it had just ended by itself; nothing is called after the
/// destructor returned. The destructor signals the thread (a key request, a connection or a
/// write in progress ends within about 0.1 s), joins it and closes the connection. Neither the
/// key nor the user signature is logged.
class UplinkProbe final : public UplinkMeasurement {
public:
    UplinkProbe(Settings settings, FinishedCallback finished);
    ~UplinkProbe() override;

    UplinkProbe(const UplinkProbe&) = delete;
    UplinkProbe& operator=(const UplinkProbe&) = delete;

private:
    void run();
    /// Publishes with the key and measures; 0 or an AVError code. measuredKbps is set on 0.
    int measure(const StreamKey& key, int& measuredKbps);

    const Settings m_settings;
    const StreamKeyClient m_keyClient;
    const FinishedCallback m_finished;
    std::atomic<bool> m_stopping{false};
    InterruptDeadline m_interrupt{m_stopping};
    std::thread m_thread;
};

}  // namespace avengine::media
