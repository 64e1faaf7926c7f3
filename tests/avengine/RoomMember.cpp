// A second member for the room tests, in a process of its own: loads the library by absolute
// path, enters a room that must already exist, opens the test-pattern camera and stays until
// its standard input closes. Prints one line per event on standard output:
//   enter <result> | endpoints <event id> <identifiers...> | camera <result> | exit
// and, for each line "stats" it reads, "stats <publishing 0|1> <last error code>".
// Usage: avengine_room_member WORKING_FOLDER IDENTIFIER RELATION_ID
// The user signature comes on the first line of standard input, never on the command line.

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "avengine/avengine.h"

using namespace avengine;

namespace {

std::mutex g_outputMutex;

void print(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

/// Waits for the one completion a step of the walk-through expects.
class Completion {
public:
    void done(int result) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_result = result;
            m_done = true;
        }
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

class PrintingDelegate final : public AVRoomMulti::Delegate {
public:
    Completion entered;
    Completion exited;

    void onEnterRoomComplete(int result) override {
        print("enter " + std::to_string(result));
        entered.done(result);
    }
    void onExitRoomComplete() override {
        print("exit");
        exited.done(0);
    }
    void onEndpointsUpdated(int eventId, const std::vector<std::string>& identifiers) override {
        std::string line = "endpoints " + std::to_string(eventId);
        for (const std::string& identifier : identifiers) {
            line += " " + identifier;
        }
        print(line);
    }
    void onCameraVideoAvailable(const std::vector<std::string>&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WORKING_FOLDER IDENTIFIER RELATION_ID\n", argv[0]);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::perror("chdir");
        return 2;
    }
    std::string userSig;
    std::getline(std::cin, userSig);

    void* library = dlopen(AVENGINE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto create = reinterpret_cast<CreateContextFn>(dlsym(library, kCreateContextName));
    auto destroy = reinterpret_cast<DestroyContextFn>(dlsym(library, kDestroyContextName));

    AVContext::Config config;
    config.identifier = argv[2];
    config.userSig = userSig;
    AVContext* context = create(&config);
    Completion started;
    context->start([](int result, void* data) { static_cast<Completion*>(data)->done(result); },
                   &started);
    started.wait();

    PrintingDelegate delegate;
    AVRoomMulti::EnterParam param;
    param.relationId = static_cast<uint32_t>(std::stoul(argv[3]));
    param.createRoom = false;
    context->enterRoom(&delegate, param);
    if (delegate.entered.wait() == 0) {
        AVDeviceMgr* video = context->getVideoDeviceMgr();
        Completion opened;
        video->setDeviceOperationCallback(
            [](AVDeviceMgr*, AVDevice::DeviceOperation, const std::string&, int result,
               void* data) { static_cast<Completion*>(data)->done(result); },
            &opened);
        video->selectInputDevice("test-pattern:0", true);
        print("camera " + std::to_string(opened.wait()));

        // Stays in the room until the test closes standard input.
        std::string line;
        while (std::getline(std::cin, line)) {
            AVStreamStats stats;
            if (line == "stats" && context->getVideoCtrl()->getStreamStats(stats) == 0) {
                print("stats " + std::to_string(stats.publishing ? 1 : 0) + " " +
                      std::to_string(stats.lastError));
            }
        }
        context->exitRoom();
        delegate.exited.wait();
    }
    destroy(context);
    dlclose(library);
    return 0;
}
