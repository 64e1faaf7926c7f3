/*
 * Opens one PulseAudio stream, either recording or playback, of 48 kHz mono signed 16-bit
 * little-endian samples, on a threaded main loop and context of its own. open builds the object
 * and calls connect, which blocks the caller under the loop lock until the context and then the
 * stream are ready or have failed; the state callbacks only signal the loop to end that wait. From
 * then on the loop thread calls onReadable, which re-chunks recorded data through gather into
 * fixed fragments for the sink, or onWritable, which zeroes the server's buffer and lets the mixer
 * add to it. The destructor stops the loop before releasing anything the callbacks use.
 */
#include "PulseStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "CrashReport.h"
#include "avengine/AVError.h"

namespace avengine::devices {

namespace {

constexpr uint32_t kRate = 48000;
// 48000 / 50 = 960 samples, 20 ms of one channel.
constexpr size_t kFragmentSamples = kRate / 50;
// 960 samples of 2 bytes give 1920 bytes, the unit of the buffer attributes below.
constexpr uint32_t kFragmentBytes = kFragmentSamples * sizeof(int16_t);

/// Holds the loop's lock for a scope (callbacks cannot run meanwhile).
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop) {
        pa_threaded_mainloop_lock(loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }

    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* const m_loop;
};

}  // namespace

int PulseStream::open(const std::string& serverDevice, bool record, SampleSink sink,
                      PlaybackMixer mixer, std::unique_ptr<Stream>& stream) {
    // When connect fails, made is destroyed here, and the destructor releases whatever connect had
    // created so far, since it checks each handle; stream is only assigned on success.
    std::unique_ptr<PulseStream> made(new PulseStream(record, std::move(sink), std::move(mixer)));
    if (!made->connect(serverDevice)) {
        return kErrDeviceFailed;
    }
    stream = std::move(made);
    return kOk;
}

PulseStream::PulseStream(bool record, SampleSink sink, PlaybackMixer mixer)
    : m_record(record),
      m_sink(std::move(sink)),
      m_mixer(std::move(mixer)),
      m_fragment(kFragmentSamples) {}

PulseStream::~PulseStream() {
    // Stopping first joins the loop thread, so no callback can touch the stream or context while
    // they are disconnected and unreferenced below.
    if (m_loop) {
        pa_threaded_mainloop_stop(m_loop);
    }
    // The loop's thread has ended: nothing runs the callbacks any more.
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop) {
        pa_threaded_mainloop_free(m_loop);
    }
}

bool PulseStream::connect(const std::string& serverDevice) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        return false;
    }
    pa_threaded_mainloop_set_name(m_loop, "avengine-pulse");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "avengine");
    if (!m_context) {
        return false;
    }
    // Installed before pa_context_connect so the wait below is woken by every state change.
    pa_context_set_state_callback(m_context, &PulseStream::onContextState, this);
    // Autospawn is off: without a running server there is no device to open.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_loop) < 0) {
        return false;
    }
    // The lock is held from here to the end of connect; pa_threaded_mainloop_wait releases it
    // while waiting, so a state check and the following wait cannot miss a signal. Returning
    // releases the lock, and open's cleanup then stops the loop.
    LoopLock lock(m_loop);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY) {
            break;
        }
        // Failed or terminated: the server refused or went away, so waiting longer cannot help.
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    m_stream = pa_stream_new(m_context, m_record ? "microphone" : "speaker", &format, nullptr);
    if (!m_stream) {
        return false;
    }
    pa_stream_set_state_callback(m_stream, &PulseStream::onStreamState, this);
    // Record: 20 ms fragments. Playback: 80 ms in the server's buffer, topped up as it drains.
    const pa_buffer_attr attributes{static_cast<uint32_t>(-1), 4 * kFragmentBytes,
                                    static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                    kFragmentBytes};
    // With this flag the server sets the device's latency from tlength and fragsize rather than
    // only the stream's buffering.
    const auto flags = PA_STREAM_ADJUST_LATENCY;
    int result = 0;
    if (m_record) {
        pa_stream_set_read_callback(m_stream, &PulseStream::onReadable, this);
        result = pa_stream_connect_record(m_stream, serverDevice.c_str(), &attributes, flags);
    } else {
        pa_stream_set_write_callback(m_stream, &PulseStream::onWritable, this);
        result = pa_stream_connect_playback(m_stream, serverDevice.c_str(), &attributes, flags,
                                            nullptr, nullptr);
    }
    if (result < 0) {
        return false;
    }
    // Still under the same lock; the stream's state callback wakes this wait as the connection
    // progresses.
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) {
            return true;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
}

// Fills the fragment across calls and hands it on each time it is full. Example: with 900 held and
// 100 arriving, 60 complete the fragment, the sink gets 960 samples, and the other 40 start the
// next one. The sink sees m_fragment itself, which is overwritten by the following samples.
void PulseStream::gather(const int16_t* samples, size_t count) {
    while (count > 0) {
        const size_t taken = std::min(count, kFragmentSamples - m_filled);
        std::copy_n(samples, taken, m_fragment.data() + m_filled);
        m_filled += taken;
        samples += taken;
        count -= taken;
        if (m_filled == kFragmentSamples) {
            m_filled = 0;
            if (m_sink) {
                m_sink(m_fragment.data(), m_fragment.size());
            }
        }
    }
}

// Runs on the loop thread with the lock held; the signal only wakes connect's wait, which reads
// the state itself.
void PulseStream::onContextState(pa_context*, void* data) {
    pa_threaded_mainloop_signal(static_cast<PulseStream*>(data)->m_loop, 0);
}

void PulseStream::onStreamState(pa_stream*, void* data) {
    pa_threaded_mainloop_signal(static_cast<PulseStream*>(data)->m_loop, 0);
}

void PulseStream::onReadable(pa_stream* stream, size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    runGuarded("avengine-pulse", [self, stream] {
        // Drains everything readable in one callback; each peek is paired with a drop, including
        // for holes, or the read position would not advance.
        while (pa_stream_readable_size(stream) > 0) {
            const void* bytes = nullptr;
            size_t length = 0;
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) {
                return;
            }
            // A hole (no data) is sound that was lost; the stream's encoder fills it with
            // silence.
            if (bytes) {
                self->gather(static_cast<const int16_t*>(bytes), length / sizeof(int16_t));
            }
            pa_stream_drop(stream);
        }
    });
}

// length is the byte count the server asks for; pa_stream_begin_write may change bytes to what the
// buffer it provides holds.
void PulseStream::onWritable(pa_stream* stream, size_t length, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    runGuarded("avengine-pulse", [self, stream, length] {
        void* buffer = nullptr;
        size_t bytes = length;
        if (pa_stream_begin_write(stream, &buffer, &bytes) < 0 || !buffer) {
            return;
        }
        const size_t count = bytes / sizeof(int16_t);
        auto* samples = static_cast<int16_t*>(buffer);
        // Starting from silence means a missing mixer, or one that adds nothing, still plays
        // zeros.
        std::fill_n(samples, count, 0);
        if (self->m_mixer) {
            self->m_mixer(samples, count);
        }
        // Writes only whole samples: count * 2 bytes of the buffer that begin_write provided.
        pa_stream_write(stream, buffer, count * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE);
    });
}

}  // namespace avengine::devices
