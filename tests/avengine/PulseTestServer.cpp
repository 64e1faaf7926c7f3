#include "PulseTestServer.h"

#include <pulse/simple.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace avtest {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
        m_old = old;
        m_hadOld = true;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadOld) {
        setenv(m_name, m_old.c_str(), 1);
    } else {
        unsetenv(m_name);
    }
}

bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

namespace {

/// True while the process exists and is not a zombie waiting to be reaped.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    // pid, (name), state: the name has no spaces here.
    return stat >> field >> field >> field && field != "Z";
}

}  // namespace

PulseServer::PulseServer(const std::vector<std::string>& modules) {
    char pattern[] = "/tmp/avengine-pulse-XXXXXX";
    if (!mkdtemp(pattern)) {
        return;
    }
    m_runtimeDir = pattern;
    chmod(pattern, 0700);
    // -D returns once the daemon is ready.
    std::string command = "env XDG_RUNTIME_DIR=" + m_runtimeDir + " HOME=" + m_runtimeDir +
                          " pulseaudio -D -n --exit-idle-time=-1 --use-pid-file=yes"
                          " --load='module-native-protocol-unix auth-anonymous=1'";
    for (const std::string& module : modules) {
        command += " --load='" + module + "'";
    }
    command += " >/dev/null 2>&1";
    m_started = std::system(command.c_str()) == 0;
    m_runtimeEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", m_runtimeDir);
    m_serverEnv =
        std::make_unique<ScopedEnv>("PULSE_SERVER", "unix:" + m_runtimeDir + "/pulse/native");
}

PulseServer::~PulseServer() {
    m_serverEnv.reset();
    m_runtimeEnv.reset();
    std::ifstream pidFile(m_runtimeDir + "/pulse/pid");
    pid_t pid = 0;
    if (pidFile >> pid && pid > 0) {
        // Killed outright: asked politely it takes two seconds to wind down, and nothing of
        // it is kept. Its folder goes once it can no longer write there.
        kill(pid, SIGKILL);
        for (int i = 0; i < 200 && alive(pid); ++i) {
            usleep(10000);
        }
    }
    if (!m_runtimeDir.empty()) {
        std::system(("rm -rf " + m_runtimeDir).c_str());
    }
}

bool PulseServer::pactl(const std::string& arguments) const {
    return std::system(("pactl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

int PulseServer::loadModule(const std::string& moduleAndArguments) const {
    FILE* output = popen(("pactl load-module " + moduleAndArguments + " 2>/dev/null").c_str(), "r");
    if (!output) {
        return -1;
    }
    int index = -1;
    if (std::fscanf(output, "%d", &index) != 1) {
        index = -1;
    }
    return pclose(output) == 0 ? index : -1;
}

SoundRecorder::SoundRecorder(const std::string& source) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, 48000, 1};
    // Small fragments, so that what is read is close to what was just played.
    const pa_buffer_attr attributes{static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                    static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                    48000 / 100 * 2};
    int error = 0;
    m_connection = pa_simple_new(nullptr, "avengine-test", PA_STREAM_RECORD, source.c_str(),
                                 "recorder", &format, nullptr, &attributes, &error);
}

SoundRecorder::~SoundRecorder() {
    if (m_connection) {
        pa_simple_free(m_connection);
    }
}

bool SoundRecorder::read(std::vector<int16_t>& samples, size_t count) {
    const size_t start = samples.size();
    samples.resize(start + count);
    int error = 0;
    return pa_simple_read(m_connection, samples.data() + start, count * sizeof(int16_t), &error) ==
           0;
}

}  // namespace avtest
