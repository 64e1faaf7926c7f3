#pragma once

#include <memory>

#include "DeviceNode.h"

namespace avengine {

/// A microphone or speaker of the audio backend; Interface is AVMicDevice or AVPlayerDevice.
/// Opening starts the backend's record or playback stream; a microphone's samples go to the
/// sink given (the published stream's sound), on the backend's capture thread.
template <class Interface>
class AudioDevice final : public DeviceBase<Interface> {
public:
    AudioDevice(devices::Backend& backend, devices::DeviceEntry entry, const char* type, bool input,
                devices::SampleSink samples = nullptr)
        : DeviceBase<Interface>(entry.id, type, {entry.name, backend.name()}, input),
          m_backend(backend),
          m_entry(std::move(entry)),
          m_samples(std::move(samples)) {}
    ~AudioDevice() override { close(); }

    int open() override {
        if (m_stream) {
            return 0;
        }
        const int result = m_samples ? m_backend.openMicrophone(m_entry, m_samples, m_stream)
                                     : m_backend.open(m_entry, {}, nullptr, m_stream);
        this->m_open = result == 0;
        return result;
    }

    void close() override {
        m_stream.reset();
        this->m_open = false;
    }

private:
    devices::Backend& m_backend;
    const devices::DeviceEntry m_entry;
    const devices::SampleSink m_samples;
    std::unique_ptr<devices::Stream> m_stream;
};

}  // namespace avengine
