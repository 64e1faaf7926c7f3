#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pa_simple;

namespace avtest {

/// Sets an environment variable for the scope and restores the old value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::string m_old;
    bool m_hadOld = false;
};

/// True when the program is on the PATH.
bool onPath(const char* program);

/// A PulseAudio daemon of its own in a private runtime folder, with the given modules loaded
/// at start. While it exists, XDG_RUNTIME_DIR and PULSE_SERVER point at it, so the library,
/// pactl and the recorder below all talk to it.
class PulseServer {
public:
    explicit PulseServer(const std::vector<std::string>& modules = {"module-null-sink",
                                                                    "module-null-source"});
    ~PulseServer();

    bool started() const { return m_started; }
    /// The server's private folder (for FIFOs of pipe sources, say).
    const std::string& folder() const { return m_runtimeDir; }
    /// Runs `pactl <arguments>` against the server; true when it succeeded.
    bool pactl(const std::string& arguments) const;
    /// Loads a module; its index, or -1.
    int loadModule(const std::string& moduleAndArguments) const;

private:
    std::string m_runtimeDir;
    bool m_started = false;
    std::unique_ptr<ScopedEnv> m_runtimeEnv;
    std::unique_ptr<ScopedEnv> m_serverEnv;
};

/// Records 48 kHz mono S16 from a source of the server (a sink's monitor, say), from the
/// moment it is made.
class SoundRecorder {
public:
    explicit SoundRecorder(const std::string& source);
    ~SoundRecorder();

    bool connected() const { return m_connection != nullptr; }
    /// Blocks until count more samples have been recorded; false on an error.
    bool read(std::vector<int16_t>& samples, size_t count);

private:
    pa_simple* m_connection = nullptr;
};

}  // namespace avtest
