#include "WasapiStream.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>

#include "ComApartment.h"
#include "CrashReport.h"

namespace avengine::devices {
namespace {

using Microsoft::WRL::ComPtr;

constexpr DWORD kRate = 48000;
constexpr size_t kFragmentSamples = kRate / 50;
/// 80 ms, in the 100 ns units of REFERENCE_TIME.
constexpr REFERENCE_TIME kBufferDuration = 80 * 10000;
/// How long the thread sleeps when the endpoint signals nothing: event callbacks are the
/// rule, this only keeps a driver that never signals from stopping the sound.
constexpr DWORD kWakeMs = 20;

enum class SampleKind { Int16, Int32, Float32, Unsupported };

/// The endpoint's side of the conversion.
struct EndpointFormat {
    SampleKind kind = SampleKind::Unsupported;
    int channels = 0;
};

EndpointFormat describe(const WAVEFORMATEX& format) {
    WORD tag = format.wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        tag = IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
                  ? WAVE_FORMAT_IEEE_FLOAT
              : IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_PCM) ? WAVE_FORMAT_PCM
                                                                            : 0;
    }
    EndpointFormat described;
    described.channels = format.nChannels;
    if (tag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32) {
        described.kind = SampleKind::Float32;
    } else if (tag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16) {
        described.kind = SampleKind::Int16;
    } else if (tag == WAVE_FORMAT_PCM && format.wBitsPerSample == 32) {
        described.kind = SampleKind::Int32;
    }
    return described;
}

/// One sample of the endpoint's format as a value in [-1, 1].
float sampleAt(const BYTE* data, size_t index, SampleKind kind) {
    switch (kind) {
        case SampleKind::Float32: {
            float value = 0;
            std::memcpy(&value, data + index * 4, 4);
            return value;
        }
        case SampleKind::Int32: {
            int32_t value = 0;
            std::memcpy(&value, data + index * 4, 4);
            return static_cast<float>(value) / 2147483648.0f;
        }
        case SampleKind::Int16: {
            int16_t value = 0;
            std::memcpy(&value, data + index * 2, 2);
            return static_cast<float>(value) / 32768.0f;
        }
        case SampleKind::Unsupported:
            break;
    }
    return 0;
}

int16_t toInt16(float value) {
    return static_cast<int16_t>(std::clamp(std::lround(value * 32768.0f), -32768L, 32767L));
}

/// Recorded frames to mono: the channels' average.
void toMono(const BYTE* data, UINT32 frames, const EndpointFormat& format,
            std::vector<int16_t>& mono) {
    mono.resize(frames);
    for (UINT32 frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < format.channels; ++channel) {
            sum +=
                sampleAt(data, static_cast<size_t>(frame) * format.channels + channel, format.kind);
        }
        mono[frame] = toInt16(sum / static_cast<float>(format.channels));
    }
}

/// Mono samples to frames to play: the same sample on every channel.
void fromMono(const int16_t* mono, UINT32 frames, const EndpointFormat& format, BYTE* data) {
    for (UINT32 frame = 0; frame < frames; ++frame) {
        const float value = static_cast<float>(mono[frame]) / 32768.0f;
        for (int channel = 0; channel < format.channels; ++channel) {
            const size_t index = static_cast<size_t>(frame) * format.channels + channel;
            if (format.kind == SampleKind::Float32) {
                std::memcpy(data + index * 4, &value, 4);
            } else if (format.kind == SampleKind::Int32) {
                const int32_t sample = static_cast<int32_t>(mono[frame]) << 16;
                std::memcpy(data + index * 4, &sample, 4);
            } else {
                std::memcpy(data + index * 2, &mono[frame], 2);
            }
        }
    }
}

std::string failureText(const char* call, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s answered 0x%08lx", call,
                  static_cast<unsigned long>(result));
    return text;
}

/// An endpoint initialised in shared mode, with the service that moves its sound.
struct OpenEndpoint {
    ComPtr<IAudioClient> client;
    ComPtr<IAudioCaptureClient> capture;
    ComPtr<IAudioRenderClient> render;
    EndpointFormat format;
    UINT32 bufferFrames = 0;
};

/// Initialises the client in the library's format (the endpoint converting), else in its own
/// mix format at 48 kHz; empty on success, else why not.
std::string initialise(IMMDevice& device, OpenEndpoint& endpoint) {
    HRESULT result = device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                     reinterpret_cast<void**>(endpoint.client.GetAddressOf()));
    if (FAILED(result)) {
        return failureText("IMMDevice::Activate", result);
    }
    WAVEFORMATEX wanted{};
    wanted.wFormatTag = WAVE_FORMAT_PCM;
    wanted.nChannels = 1;
    wanted.nSamplesPerSec = kRate;
    wanted.wBitsPerSample = 16;
    wanted.nBlockAlign = 2;
    wanted.nAvgBytesPerSec = kRate * 2;
    result = endpoint.client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                         AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                                             AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                             AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                         kBufferDuration, 0, &wanted, nullptr);
    if (SUCCEEDED(result)) {
        endpoint.format = {SampleKind::Int16, 1};
        return {};
    }
    // A client whose initialisation failed cannot be initialised again: a new one takes the
    // endpoint's own format.
    result = device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                             reinterpret_cast<void**>(endpoint.client.ReleaseAndGetAddressOf()));
    if (FAILED(result)) {
        return failureText("IMMDevice::Activate", result);
    }
    WAVEFORMATEX* mix = nullptr;
    result = endpoint.client->GetMixFormat(&mix);
    if (FAILED(result)) {
        return failureText("IAudioClient::GetMixFormat", result);
    }
    endpoint.format = describe(*mix);
    std::string failure;
    if (mix->nSamplesPerSec != kRate || endpoint.format.kind == SampleKind::Unsupported ||
        endpoint.format.channels < 1) {
        failure = "the endpoint converts no format and mixes at " +
                  std::to_string(mix->nSamplesPerSec) + " Hz in a format not read here";
    } else {
        result =
            endpoint.client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                        kBufferDuration, 0, mix, nullptr);
        if (FAILED(result)) {
            failure = failureText("IAudioClient::Initialize", result);
        }
    }
    CoTaskMemFree(mix);
    return failure;
}

std::string openEndpoint(const std::wstring& id, bool record, HANDLE ready,
                         OpenEndpoint& endpoint) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                      __uuidof(IMMDeviceEnumerator),
                                      reinterpret_cast<void**>(enumerator.GetAddressOf()));
    if (FAILED(result)) {
        return failureText("CoCreateInstance(MMDeviceEnumerator)", result);
    }
    ComPtr<IMMDevice> device;
    result = enumerator->GetDevice(id.c_str(), &device);
    if (FAILED(result)) {
        return failureText("IMMDeviceEnumerator::GetDevice", result);
    }
    const std::string failure = initialise(*device.Get(), endpoint);
    if (!failure.empty()) {
        return failure;
    }
    if (FAILED(result = endpoint.client->SetEventHandle(ready)) ||
        FAILED(result = endpoint.client->GetBufferSize(&endpoint.bufferFrames))) {
        return failureText("IAudioClient::SetEventHandle/GetBufferSize", result);
    }
    result =
        record
            ? endpoint.client->GetService(__uuidof(IAudioCaptureClient),
                                          reinterpret_cast<void**>(endpoint.capture.GetAddressOf()))
            : endpoint.client->GetService(__uuidof(IAudioRenderClient),
                                          reinterpret_cast<void**>(endpoint.render.GetAddressOf()));
    if (FAILED(result)) {
        return failureText("IAudioClient::GetService", result);
    }
    return {};
}

/// Hands recorded sound to the sink in 20 ms fragments until stopped; empty when stopped, else
/// why the endpoint failed.
std::string recordLoop(OpenEndpoint& endpoint, HANDLE ready, HANDLE stop, const SampleSink& sink) {
    std::vector<int16_t> fragment;
    fragment.reserve(kFragmentSamples);
    std::vector<int16_t> mono;
    const HANDLE events[2] = {stop, ready};
    while (WaitForMultipleObjects(2, events, FALSE, kWakeMs) != WAIT_OBJECT_0) {
        UINT32 packet = 0;
        HRESULT result = S_OK;
        while (SUCCEEDED(result = endpoint.capture->GetNextPacketSize(&packet)) && packet > 0) {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            result = endpoint.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
            if (FAILED(result)) {
                return failureText("IAudioCaptureClient::GetBuffer", result);
            }
            if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
                mono.assign(frames, 0);
            } else {
                toMono(data, frames, endpoint.format, mono);
            }
            endpoint.capture->ReleaseBuffer(frames);
            for (const int16_t sample : mono) {
                fragment.push_back(sample);
                if (fragment.size() == kFragmentSamples) {
                    sink(fragment.data(), fragment.size());
                    fragment.clear();
                }
            }
        }
        if (FAILED(result)) {
            return failureText("IAudioCaptureClient::GetNextPacketSize", result);
        }
    }
    return {};
}

/// Fills `frames` of the endpoint's buffer with what the mixer adds to silence.
std::string playSome(OpenEndpoint& endpoint, UINT32 frames, const PlaybackMixer& mixer,
                     std::vector<int16_t>& mono) {
    BYTE* data = nullptr;
    const HRESULT result = endpoint.render->GetBuffer(frames, &data);
    if (FAILED(result)) {
        return failureText("IAudioRenderClient::GetBuffer", result);
    }
    mono.assign(frames, 0);
    mixer(mono.data(), frames);
    fromMono(mono.data(), frames, endpoint.format, data);
    endpoint.render->ReleaseBuffer(frames, 0);
    return {};
}

/// Keeps the endpoint's buffer full until stopped; empty when stopped, else why it failed.
std::string playLoop(OpenEndpoint& endpoint, HANDLE ready, HANDLE stop,
                     const PlaybackMixer& mixer) {
    std::vector<int16_t> mono;
    const HANDLE events[2] = {stop, ready};
    while (WaitForMultipleObjects(2, events, FALSE, kWakeMs) != WAIT_OBJECT_0) {
        UINT32 padding = 0;
        const HRESULT result = endpoint.client->GetCurrentPadding(&padding);
        if (FAILED(result)) {
            return failureText("IAudioClient::GetCurrentPadding", result);
        }
        if (padding < endpoint.bufferFrames) {
            const std::string failure =
                playSome(endpoint, endpoint.bufferFrames - padding, mixer, mono);
            if (!failure.empty()) {
                return failure;
            }
        }
    }
    return {};
}

}  // namespace

std::unique_ptr<WasapiStream> WasapiStream::record(const std::wstring& endpointId, SampleSink sink,
                                                   std::string& failure) {
    std::unique_ptr<WasapiStream> stream(new WasapiStream(endpointId, std::move(sink), nullptr));
    failure = stream->start();
    return failure.empty() ? std::move(stream) : nullptr;
}

std::unique_ptr<WasapiStream> WasapiStream::play(const std::wstring& endpointId,
                                                 PlaybackMixer mixer, std::string& failure) {
    std::unique_ptr<WasapiStream> stream(new WasapiStream(endpointId, nullptr, std::move(mixer)));
    failure = stream->start();
    return failure.empty() ? std::move(stream) : nullptr;
}

WasapiStream::WasapiStream(std::wstring endpointId, SampleSink sink, PlaybackMixer mixer)
    : m_endpointId(std::move(endpointId)),
      m_sink(std::move(sink)),
      m_mixer(std::move(mixer)),
      m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WasapiStream::~WasapiStream() {
    SetEvent(m_stop);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    CloseHandle(m_stop);
}

std::string WasapiStream::start() {
    std::future<std::string> opened = m_opened.get_future();
    m_thread = std::thread([this] { run(); });
    return opened.get();
}

void WasapiStream::run() {
    runGuarded("avengine-wasapi", [this] {
        ComApartment apartment;
        const HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        OpenEndpoint endpoint;
        std::string failure =
            openEndpoint(m_endpointId, static_cast<bool>(m_sink), ready, endpoint);
        if (failure.empty() && m_mixer) {
            // The buffer starts full, so that the endpoint has sound from the first moment.
            std::vector<int16_t> mono;
            failure = playSome(endpoint, endpoint.bufferFrames, m_mixer, mono);
        }
        if (failure.empty()) {
            const HRESULT started = endpoint.client->Start();
            if (FAILED(started)) {
                failure = failureText("IAudioClient::Start", started);
            }
        }
        const bool opened = failure.empty();
        m_opened.set_value(std::move(failure));
        if (opened) {
            const std::string ended = m_sink ? recordLoop(endpoint, ready, m_stop, m_sink)
                                             : playLoop(endpoint, ready, m_stop, m_mixer);
            if (!ended.empty()) {
                std::fprintf(stderr, "avengine: wasapi: the endpoint stopped: %s\n", ended.c_str());
            }
            endpoint.client->Stop();
        }
        CloseHandle(ready);
    });
}

}  // namespace avengine::devices
