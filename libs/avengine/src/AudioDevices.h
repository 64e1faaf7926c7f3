#pragma once

#include <memory>

#include "DeviceNode.h"

namespace avengine {

/// A microphone or speaker of the audio backend; Interface is AVMicDevice or AVPlayerDevice.
/// Opening starts the backend's record or playback stream.
template <class Interface>
class AudioDevice final : public DeviceBase<Interface> {
public:
    AudioDevice(devices::Backend& backend, devices::DeviceEntry entry, const char* type, bool input)
        : DeviceBase<Interface>(entry.id, type, {entry.name, backend.name()}, input),
          m_backend(backend),
          m_entry(std::move(entry)) {}
    ~AudioDevice() override { close(); }

    int open() override {
        if (m_stream) {
            return 0;
        }
        const int result = m_backend.open(m_entry, {}, nullptr, m_stream);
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
    std::unique_ptr<devices::Stream> m_stream;
};

}  // namespace avengine
