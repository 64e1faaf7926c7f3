#pragma once

#include <windows.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Backend.h"

namespace avengine::devices {

/// One WASAPI endpoint in shared mode, recorded or played on a thread of its own
/// (`avengine-wasapi`), in the library's sound format: 48 kHz mono signed 16-bit. The endpoint
/// converts where it can (automatic conversion); where it cannot, its mix format is taken
/// (float or integer samples, any channels, at 48 kHz) and converted here. Recorded sound goes
/// to the sink in fragments of exactly 20 ms; played sound is what the mixer adds to silence,
/// with 80 ms in the endpoint's buffer.
///
/// The thread opens the endpoint (COM, multithreaded apartment) and the open waits for it to
/// say whether that worked. The destructor sets the stop event, joins the thread (which stops
/// and releases the endpoint) and then closes the events: no sink or mixer call runs or
/// follows once it has returned. A thread that ended by itself on an endpoint error is joined
/// the same way.
class WasapiStream final : public Stream {
public:
    /// Null, with `failure` saying why, when the endpoint cannot be opened.
    static std::unique_ptr<WasapiStream> record(const std::wstring& endpointId, SampleSink sink,
                                                std::string& failure);
    static std::unique_ptr<WasapiStream> play(const std::wstring& endpointId, PlaybackMixer mixer,
                                              std::string& failure);
    ~WasapiStream() override;

    WasapiStream(const WasapiStream&) = delete;
    WasapiStream& operator=(const WasapiStream&) = delete;

private:
    WasapiStream(std::wstring endpointId, SampleSink sink, PlaybackMixer mixer);
    /// Starts the thread and waits for its verdict on opening; empty when it opened.
    std::string start();
    void run();

    const std::wstring m_endpointId;
    const SampleSink m_sink;
    const PlaybackMixer m_mixer;
    const HANDLE m_stop;
    /// The thread's verdict on opening: empty when it opened, else why not.
    std::promise<std::string> m_opened;
    std::thread m_thread;
};

}  // namespace avengine::devices
