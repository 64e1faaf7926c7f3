#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace avengine::devices {

/// A record stream (microphone) or a playback stream (speaker) of 48 kHz mono S16, with a
/// connection and a threaded main loop of its own. The loop's thread ("avengine-pulse") runs
/// the stream's callbacks: recorded sound goes to the sink in fragments of exactly 20 ms; a
/// playback request is answered with silence plus whatever the mixer adds. Both ask the server
/// for 20 ms of latency, so levels and tones follow the sound closely.
///
/// The destructor stops the loop (pa_threaded_mainloop_stop signals and joins its thread),
/// then releases the stream, the connection and the loop: stopping never waits for the server
/// to deliver or take sound, and a stream that failed by itself (its device went away, the
/// server stopped) just has nothing more to do when it is destroyed.
class PulseStream final : public Stream {
public:
    /// Connects to the named source (record: sink set) or sink (playback: mixer, if any);
    /// returns 0 and the stream, or kErrDeviceFailed.
    static int open(const std::string& serverDevice, bool record, SampleSink sink,
                    PlaybackMixer mixer, std::unique_ptr<Stream>& stream);
    ~PulseStream() override;

    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

private:
    PulseStream(bool record, SampleSink sink, PlaybackMixer mixer);
    /// Connects and waits (on the calling thread) until the stream is ready or failed.
    bool connect(const std::string& serverDevice);
    /// Hands recorded samples on in 20 ms fragments (loop thread).
    void gather(const int16_t* samples, size_t count);

    static void onContextState(pa_context* context, void* data);
    static void onStreamState(pa_stream* stream, void* data);
    static void onReadable(pa_stream* stream, size_t length, void* data);
    static void onWritable(pa_stream* stream, size_t length, void* data);

    const bool m_record;
    const SampleSink m_sink;
    const PlaybackMixer m_mixer;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    /// The recorded fragment being filled (loop thread).
    std::vector<int16_t> m_fragment;
    size_t m_filled = 0;
};

}  // namespace avengine::devices
