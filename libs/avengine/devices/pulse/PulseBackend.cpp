/*
 * Offers PulseAudio sources as microphones and sinks as speakers. PulseLister makes one connection
 * on a private main loop, runs the server-info, source-list and sink-list queries one after
 * another, and marks the default devices. PulseBackend checks the device kind and the id prefix,
 * strips the prefix, and hands the bare name to PulseStream with a sample sink for recording or a
 * mixer for playback.
 */
#include <pulse/pulseaudio.h>

#include <vector>

#include "Backend.h"
#include "PulseStream.h"
#include "PulseWatch.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

constexpr char kSourcePrefix[] = "pulse:source:";
constexpr char kSinkPrefix[] = "pulse:sink:";

/// Lists sources and sinks with one short-lived connection, marking the server's default
/// source and sink. Autospawn is off: without a running server there are simply no audio
/// devices.
class PulseLister {
public:
    std::vector<DeviceEntry> list() {
        pa_mainloop* loop = pa_mainloop_new();
        pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "avengine");
        // When the connection or the wait fails, no query runs, and the teardown below still frees
        // the context and the loop.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
            waitReady(loop, context)) {
            run(loop, pa_context_get_server_info(context, &PulseLister::onServer, this));
            run(loop, pa_context_get_source_info_list(context, &PulseLister::onSource, this));
            run(loop, pa_context_get_sink_info_list(context, &PulseLister::onSink, this));
        }
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_mainloop_free(loop);
        for (DeviceEntry& entry : m_entries) {
            // Whole ids are compared, so a default source named "mic1" marks only
            // "pulse:source:mic1", never a sink of that name. A default name the server did not
            // give stays empty and marks nothing.
            entry.isDefault = entry.id == kSourcePrefix + m_defaultSource ||
                              entry.id == kSinkPrefix + m_defaultSink;
        }
        // The entries are moved out of the lister, which is a temporary in enumerate.
        return std::move(m_entries);
    }

private:
    static bool waitReady(pa_mainloop* loop, pa_context* context) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                return true;
            }
            // Failed and terminated states end the wait with false.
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
        // A null operation means the request was not sent, so there is nothing to wait for.
        if (!operation) {
            return;
        }
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            // A main-loop error stops the wait, and the operation is still released.
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) {
                break;
            }
        }
        pa_operation_unref(operation);
    }

    static void onServer(pa_context*, const pa_server_info* info, void* data) {
        auto* self = static_cast<PulseLister*>(data);
        // Either name can be null, and then its default stays unset.
        if (info && info->default_source_name) {
            self->m_defaultSource = info->default_source_name;
        }
        if (info && info->default_sink_name) {
            self->m_defaultSink = info->default_sink_name;
        }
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
    std::string m_defaultSource;
    std::string m_defaultSink;
};

/// PulseAudio sources (microphones) and sinks (speakers) of a running server.
class PulseBackend final : public Backend {
public:
    const char* name() const override { return "pulse"; }
    bool providesAudio() const override { return true; }

    std::vector<DeviceEntry> enumerate() override { return PulseLister().list(); }

    int open(const DeviceEntry& device, const CaptureSettings&, FrameSink,
             std::unique_ptr<Stream>& stream) override {
        // The generic open ignores the settings and the frame sink and passes neither a sample
        // sink nor a mixer. openStream decides the direction from the device kind alone.
        return openStream(device, nullptr, nullptr, stream);
    }

    int openMicrophone(const DeviceEntry& device, SampleSink sink,
                       std::unique_ptr<Stream>& stream) override {
        if (device.kind != DeviceKind::Microphone) {
            // Kinds are checked before the id, so a wrong kind gives kErrDeviceNotSupported rather
            // than kErrDeviceNotFound.
            return kErrDeviceNotSupported;
        }
        return openStream(device, std::move(sink), nullptr, stream);
    }

    int openSpeaker(const DeviceEntry& device, PlaybackMixer mixer,
                    std::unique_ptr<Stream>& stream) override {
        if (device.kind != DeviceKind::Speaker) {
            return kErrDeviceNotSupported;
        }
        return openStream(device, nullptr, std::move(mixer), stream);
    }

    std::unique_ptr<Watch> watch(ChangeNotifier notify) override {
        return std::make_unique<PulseWatch>(std::move(notify));
    }

private:
    static int openStream(const DeviceEntry& device, SampleSink sink, PlaybackMixer mixer,
                          std::unique_ptr<Stream>& stream) {
        const bool record = device.kind == DeviceKind::Microphone;
        // Any kind other than Microphone is checked against the sink prefix and opened for
        // playback.
        const std::string prefix = record ? kSourcePrefix : kSinkPrefix;
        // An id without the matching prefix gives kErrDeviceNotFound. Otherwise the prefix is cut,
        // and "pulse:sink:out" passes "out".
        if (device.id.compare(0, prefix.size(), prefix) != 0) {
            return kErrDeviceNotFound;
        }
        return PulseStream::open(device.id.substr(prefix.size()), record, std::move(sink),
                                 std::move(mixer), stream);
    }
};

}  // namespace

std::unique_ptr<Backend> createPulseBackend(const BackendOptions&) {
    return std::make_unique<PulseBackend>();
}

}  // namespace avengine::devices
