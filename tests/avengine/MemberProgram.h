#pragma once
// What the tests' member programs (a library user each, in a process of its own) share: one
// line per event on standard output, waiting for the completion a step expects, the started
// library and its camera.

#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "avengine/avengine.h"

namespace memberprogram {

/// Writes `line` and a line break to standard output at once; any thread (the library's
/// callbacks print from theirs).
inline void print(const std::string& line) {
    static std::mutex outputMutex;
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

/// Waits for the one completion a step expects; done() comes from a library thread.
class Completion {
public:
    void done(int result) {
        // Notified under the lock: the waiter may destroy the completion as soon as it sees
        // m_done, which must not happen while the notification is still running.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_result = result;
        m_done = true;
        m_changed.notify_all();
    }
    int wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
        m_done = false;
        return m_result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    int m_result = 0;
};

/// The library, loaded by absolute path, with one started context for `identifier`; the user
/// signature is read from the first line of standard input, never from the command line. The
/// context is destroyed and the library unloaded with the object.
class StartedContext {
public:
    explicit StartedContext(const char* identifier) {
        std::string userSig;
        std::getline(std::cin, userSig);
        m_library = dlopen(AVENGINE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!m_library) {
            std::fprintf(stderr, "%s\n", dlerror());
            return;
        }
        auto create = reinterpret_cast<avengine::CreateContextFn>(
            dlsym(m_library, avengine::kCreateContextName));
        m_destroy = reinterpret_cast<avengine::DestroyContextFn>(
            dlsym(m_library, avengine::kDestroyContextName));
        avengine::AVContext::Config config;
        config.identifier = identifier;
        config.userSig = userSig;
        m_context = create(&config);
        Completion started;
        m_context->start(
            [](int result, void* data) { static_cast<Completion*>(data)->done(result); }, &started);
        started.wait();
    }
    ~StartedContext() {
        if (m_context) {
            m_destroy(m_context);
        }
        if (m_library) {
            dlclose(m_library);
        }
    }
    StartedContext(const StartedContext&) = delete;
    StartedContext& operator=(const StartedContext&) = delete;

    /// Null when the library could not be loaded (the reason went to standard error).
    avengine::AVContext* context() const { return m_context; }

private:
    void* m_library = nullptr;
    avengine::DestroyContextFn m_destroy = nullptr;
    avengine::AVContext* m_context = nullptr;
};

/// Opens the test-pattern camera in the entered room; the open's result.
inline int openTestPatternCamera(avengine::AVContext* context) {
    avengine::AVDeviceMgr* video = context->getVideoDeviceMgr();
    Completion opened;
    video->setDeviceOperationCallback(
        [](avengine::AVDeviceMgr*, avengine::AVDevice::DeviceOperation, const std::string&,
           int result, void* data) { static_cast<Completion*>(data)->done(result); },
        &opened);
    video->selectInputDevice("test-pattern:0", true);
    const int result = opened.wait();
    // The completion lives on this stack only.
    video->setDeviceOperationCallback(nullptr, nullptr);
    return result;
}

}  // namespace memberprogram
