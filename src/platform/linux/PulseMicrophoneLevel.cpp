/*
 * Sets a microphone's volume through PulseAudio and its "Mic Boost" gain through the ALSA mixer of
 * the card behind it. MicrophoneLevel::forDevice builds a PulseMicrophoneLevel, whose
 * PulseConnection connects on the calling thread and waits up to 1.5 seconds. The constructor then
 * asks the server for the source named by the device id, and collectSource records that source's
 * name, channel count and ALSA card number. The card number opens an AlsaBoost, and each later
 * volume change is one more server operation that finish drives to completion.
 */
#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/MicrophoneLevel.h"

namespace platform {
namespace {

constexpr char kPulseSourcePrefix[] = "pulse:source:";
constexpr char kBoostElement[] = "Mic Boost";
constexpr std::chrono::milliseconds kServerWait{1500};

/// A private connection to the PulseAudio server, driven synchronously on the calling thread.
class PulseConnection {
public:
    PulseConnection() {
        m_loop = pa_mainloop_new();
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "vantrel-microphone-level");
        // PA_CONTEXT_NOAUTOSPAWN starts no server when none is running; a failed connect leaves
        // m_ready false, so every later request is refused.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kServerWait;
        // Polls the state between loop iterations until it reaches READY, a failed or terminated
        // state, or the deadline, whichever comes first.
        while (std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY) {
                m_ready = true;
                return;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                return;
            }
            iterate();
        }
    }
    ~PulseConnection() {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Checks the live state too, so a server that goes away after construction makes hasVolume
    // false and ends the waits in finish.
    bool ready() const { return m_ready && pa_context_get_state(m_context) == PA_CONTEXT_READY; }
    pa_context* context() const { return m_context; }

    /// Runs the loop until `operation` is done or the wait is over; consumes the operation.
    bool finish(pa_operation* operation) {
        if (operation == nullptr) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kServerWait;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
               std::chrono::steady_clock::now() < deadline && ready()) {
            iterate();
        }
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        // Cancelling keeps an operation that timed out from running its callback during a later
        // iteration.
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done;
    }

private:
    void iterate() {
        // Blocks until the server answers or 100 ms pass, so a dead server cannot hang us.
        pa_mainloop_prepare(m_loop, 100 * 1000);
        pa_mainloop_poll(m_loop);
        pa_mainloop_dispatch(m_loop);
    }

    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
};

// What the source lookup yields; alsaCard stays -1 when the source has no alsa.card property.
struct SourceFacts {
    bool found = false;
    std::string name;
    uint8_t channels = 0;
    int alsaCard = -1;
};

void collectSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* facts = static_cast<SourceFacts*>(data);
    // The server calls this once for each result and once more with eol set; only the first result
    // is kept.
    if (eol != 0 || info == nullptr || facts->found) {
        return;
    }
    facts->found = true;
    facts->name = info->name;
    facts->channels = info->channel_map.channels;
    if (const char* card = pa_proplist_gets(info->proplist, "alsa.card")) {
        facts->alsaCard = std::atoi(card);
    }
}

/// The "Mic Boost" capture element of one ALSA card, when the card has one.
class AlsaBoost {
public:
    explicit AlsaBoost(int card) {
        // A negative card or any mixer failure leaves m_element null, so exists() is false and
        // setDecibels returns false.
        if (card < 0 || snd_mixer_open(&m_mixer, 0) < 0) {
            return;
        }
        const std::string device = "hw:" + std::to_string(card);
        if (snd_mixer_attach(m_mixer, device.c_str()) < 0 ||
            snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 || snd_mixer_load(m_mixer) < 0) {
            return;
        }
        snd_mixer_selem_id_t* id = nullptr;
        // The id lives on this constructor's stack and is needed only for the lookup.
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_name(id, kBoostElement);
        m_element = snd_mixer_find_selem(m_mixer, id);
    }
    ~AlsaBoost() {
        if (m_mixer != nullptr) {
            snd_mixer_close(m_mixer);
        }
    }
    AlsaBoost(const AlsaBoost&) = delete;
    AlsaBoost& operator=(const AlsaBoost&) = delete;

    bool exists() const { return m_element != nullptr; }
    bool setDecibels(float decibels) {
        if (m_element == nullptr) {
            return false;
        }
        // ALSA takes hundredths of a decibel, so 20 dB becomes 2000.
        const long centiBels = std::lround(decibels * 100.0f);
        // Capture volume is preferred; an element with only a playback control is set through that
        // instead, and one with neither fails.
        if (snd_mixer_selem_has_capture_volume(m_element)) {
            return snd_mixer_selem_set_capture_dB_all(m_element, centiBels, 0) == 0;
        }
        return snd_mixer_selem_has_playback_volume(m_element) &&
               snd_mixer_selem_set_playback_dB_all(m_element, centiBels, 0) == 0;
    }

private:
    snd_mixer_t* m_mixer = nullptr;
    snd_mixer_elem_t* m_element = nullptr;
};

class PulseMicrophoneLevel final : public MicrophoneLevel {
public:
    explicit PulseMicrophoneLevel(const std::string& deviceId) {
        if (!m_pulse.ready()) {
            return;
        }
        const std::string prefix = kPulseSourcePrefix;
        // A device id without the pulse:source: prefix selects PulseAudio's default source by its
        // special name.
        const std::string wanted = deviceId.compare(0, prefix.size(), prefix) == 0
                                       ? deviceId.substr(prefix.size())
                                       : std::string("@DEFAULT_SOURCE@");
        // The result of finish is not checked; m_source.found alone tells whether the lookup
        // answered.
        m_pulse.finish(pa_context_get_source_info_by_name(m_pulse.context(), wanted.c_str(),
                                                          collectSource, &m_source));
        if (m_source.found) {
            m_boost = std::make_unique<AlsaBoost>(m_source.alsaCard);
        }
    }

    bool hasVolume() const override { return m_source.found && m_pulse.ready(); }
    bool hasBoost() const override { return m_boost != nullptr && m_boost->exists(); }

    bool setVolumeScalar(float scalar) override {
        if (!hasVolume()) {
            return false;
        }
        pa_cvolume volume;
        // Every channel gets the same level, scaled linearly from PA_VOLUME_NORM: 1.0 gives the
        // norm and 0.5 half of it in volume units.
        pa_cvolume_set(&volume, m_source.channels,
                       static_cast<pa_volume_t>(std::lround(scalar * PA_VOLUME_NORM)));
        return m_pulse.finish(pa_context_set_source_volume_by_name(
            m_pulse.context(), m_source.name.c_str(), &volume, nullptr, nullptr));
    }

    bool setBoostDecibels(float decibels) override {
        return hasBoost() && m_boost->setDecibels(decibels);
    }

private:
    // Declared first, so the connection exists before the constructor body uses it and is torn
    // down last, after m_boost.
    PulseConnection m_pulse;
    SourceFacts m_source;
    std::unique_ptr<AlsaBoost> m_boost;
};

}  // namespace

std::unique_ptr<MicrophoneLevel> MicrophoneLevel::forDevice(const std::string& deviceId) {
    // Always returns an object, even when the server or the source is missing; callers find out
    // through hasVolume and hasBoost.
    return std::make_unique<PulseMicrophoneLevel>(deviceId);
}

}  // namespace platform
