#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Backend.h"
#include "CrashReport.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

constexpr char kSourcePrefix[] = "pulse:source:";
constexpr char kSinkPrefix[] = "pulse:sink:";

/// Lists sources and sinks with one short-lived connection. Autospawn is off: without a
/// running server there are simply no audio devices.
class PulseLister {
public:
    std::vector<DeviceEntry> list() {
        pa_mainloop* loop = pa_mainloop_new();
        pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "avengine");
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
            waitReady(loop, context)) {
            run(loop, pa_context_get_source_info_list(context, &PulseLister::onSource, this));
            run(loop, pa_context_get_sink_info_list(context, &PulseLister::onSink, this));
        }
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_mainloop_free(loop);
        return std::move(m_entries);
    }

private:
    static bool waitReady(pa_mainloop* loop, pa_context* context) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                return true;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                return false;
            }
            // Blocks until the server answers or the connection fails.
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) {
                return false;
            }
        }
    }

    static void run(pa_mainloop* loop, pa_operation* operation) {
        if (!operation) {
            return;
        }
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) {
                break;
            }
        }
        pa_operation_unref(operation);
    }

    static void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
        // Monitors of sinks are not microphones.
        if (eol == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX) {
            static_cast<PulseLister*>(data)->m_entries.push_back(DeviceEntry{
                std::string(kSourcePrefix) + info->name,
                info->description ? info->description : info->name, DeviceKind::Microphone});
        }
    }

    static void onSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
        if (eol == 0 && info) {
            static_cast<PulseLister*>(data)->m_entries.push_back(DeviceEntry{
                std::string(kSinkPrefix) + info->name,
                info->description ? info->description : info->name, DeviceKind::Speaker});
        }
    }

    std::vector<DeviceEntry> m_entries;
};

/// A record stream (microphone) or a playback stream of silence (speaker) on its own thread.
/// Each read or write blocks for one 20 ms fragment at most, after which the stop flag is
/// looked at, so stopping takes at most one fragment before the join. Recorded fragments go to
/// the sink, if any.
class PulseStream final : public Stream {
public:
    PulseStream(pa_simple* connection, bool record, SampleSink sink)
        : m_connection(connection),
          m_record(record),
          m_sink(std::move(sink)),
          m_thread([this] { run(); }) {}

    ~PulseStream() override {
        m_stopping = true;
        m_thread.join();
        pa_simple_free(m_connection);
    }

private:
    void run() {
        runGuarded("avengine-pulse", [this] {
            std::vector<uint8_t> fragment(kFragmentBytes);
            int error = 0;
            while (!m_stopping) {
                const int result =
                    m_record
                        ? pa_simple_read(m_connection, fragment.data(), fragment.size(), &error)
                        : pa_simple_write(m_connection, fragment.data(), fragment.size(), &error);
                if (result < 0) {
                    return;
                }
                if (m_record && m_sink) {
                    m_sink(reinterpret_cast<const int16_t*>(fragment.data()),
                           fragment.size() / sizeof(int16_t));
                }
            }
        });
    }

    // 20 ms of 48 kHz mono 16-bit audio.
    static constexpr size_t kFragmentBytes = 48000 / 50 * 2;

    pa_simple* const m_connection;
    const bool m_record;
    const SampleSink m_sink;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

/// PulseAudio sources (microphones) and sinks (speakers) of a running server.
class PulseBackend final : public Backend {
public:
    const char* name() const override { return "pulse"; }
    bool providesAudio() const override { return true; }

    std::vector<DeviceEntry> enumerate() override { return PulseLister().list(); }

    int open(const DeviceEntry& device, const CaptureSettings&, FrameSink,
             std::unique_ptr<Stream>& stream) override {
        return openStream(device, nullptr, stream);
    }

    int openMicrophone(const DeviceEntry& device, SampleSink sink,
                       std::unique_ptr<Stream>& stream) override {
        if (device.kind != DeviceKind::Microphone) {
            return kErrDeviceNotSupported;
        }
        return openStream(device, std::move(sink), stream);
    }

private:
    static int openStream(const DeviceEntry& device, SampleSink sink,
                          std::unique_ptr<Stream>& stream) {
        const bool record = device.kind == DeviceKind::Microphone;
        const std::string prefix = record ? kSourcePrefix : kSinkPrefix;
        if (device.id.compare(0, prefix.size(), prefix) != 0) {
            return kErrDeviceNotFound;
        }
        const std::string serverDevice = device.id.substr(prefix.size());
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, 48000, 1};
        const pa_buffer_attr attributes{static_cast<uint32_t>(-1), 48000 / 50 * 2 * 4,
                                        static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                        48000 / 50 * 2};
        int error = 0;
        pa_simple* connection =
            pa_simple_new(nullptr, "avengine", record ? PA_STREAM_RECORD : PA_STREAM_PLAYBACK,
                          serverDevice.c_str(), record ? "microphone" : "speaker", &sampleFormat,
                          nullptr, &attributes, &error);
        if (!connection) {
            return kErrDeviceFailed;
        }
        stream = std::make_unique<PulseStream>(connection, record, std::move(sink));
        return kOk;
    }
};

}  // namespace

std::unique_ptr<Backend> createPulseBackend() {
    return std::make_unique<PulseBackend>();
}

}  // namespace avengine::devices
