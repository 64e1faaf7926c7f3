// A second member for the room tests, in a process of its own: loads the library by absolute
// path, enters a room that must already exist, opens the test-pattern camera and stays until
// its standard input closes. Prints one line per event on standard output:
//   enter <result> | endpoints <event id> <identifiers...> | camera <result> | exit
// and, for each line "stats" it reads, "stats <publishing 0|1> <last error code>".
// Usage: avengine_room_member WORKING_FOLDER IDENTIFIER RELATION_ID
// The user signature comes on the first line of standard input, never on the command line.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "MemberProgram.h"
#include "avengine/avengine.h"

using namespace avengine;

namespace {

using memberprogram::Completion;
using memberprogram::print;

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
    memberprogram::StartedContext library(argv[2]);
    AVContext* context = library.context();
    if (!context) {
        return 2;
    }

    PrintingDelegate delegate;
    AVRoomMulti::EnterParam param;
    param.relationId = static_cast<uint32_t>(std::stoul(argv[3]));
    param.createRoom = false;
    context->enterRoom(&delegate, param);
    if (delegate.entered.wait() == 0) {
        print("camera " + std::to_string(memberprogram::openTestPatternCamera(context)));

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
    return 0;
}
