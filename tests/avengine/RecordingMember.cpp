// A teacher recording his stream in a process of its own, for the tests that end a recording
// the hard way (a kill, a file that may grow no further): loads the library by absolute path,
// enters a room with the working folder's avengine.ini, opens the test-pattern camera and
// records to PATH until its standard input closes. Prints one line per event:
//   recording <result> <process id> | ended <result> <files...>
// With FILE_SIZE_LIMIT (bytes) no file of the process may grow past it from the recording's
// start on: a write beyond fails.
// Usage: avengine_recording_member WORKING_FOLDER IDENTIFIER PATH [FILE_SIZE_LIMIT]
// The user signature comes on the first line of standard input, never on the command line.

#include <signal.h>
#include <sys/resource.h>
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

class QuietDelegate final : public AVRoomMulti::Delegate {
public:
    Completion entered;
    Completion exited;

    void onEnterRoomComplete(int result) override { entered.done(result); }
    void onExitRoomComplete() override { exited.done(0); }
    void onEndpointsUpdated(int, const std::vector<std::string>&) override {}
    void onCameraVideoAvailable(const std::vector<std::string>&) override {}
};

void onRecordingEnded(int result, const std::vector<std::string>& files, void* data) {
    std::string line = "ended " + std::to_string(result);
    for (const std::string& file : files) {
        line += " " + file;
    }
    print(line);
    static_cast<Completion*>(data)->done(result);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s WORKING_FOLDER IDENTIFIER PATH [FILE_SIZE_LIMIT]\n",
                     argv[0]);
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

    QuietDelegate delegate;
    AVRoomMulti::EnterParam param;
    param.relationId = 5002;
    context->enterRoom(&delegate, param);
    if (delegate.entered.wait() == 0) {
        if (memberprogram::openTestPatternCamera(context) == 0) {
            if (argc == 5) {
                // Set only now, when the devices' sound connections have their shared memory.
                // A write past the limit fails with EFBIG instead of killing the process.
                const rlim_t limit = std::stoull(argv[4]);
                const rlimit fileSize{limit, limit};
                signal(SIGXFSZ, SIG_IGN);
                setrlimit(RLIMIT_FSIZE, &fileSize);
            }
            Completion ended;
            const int recording =
                context->getVideoCtrl()->startLocalRecording(argv[3], 0, &onRecordingEnded, &ended);
            print("recording " + std::to_string(recording) + " " + std::to_string(getpid()));
            std::string line;
            while (std::getline(std::cin, line)) {
            }
            if (recording == 0) {
                context->getVideoCtrl()->stopLocalRecording();
                ended.wait();
            }
        }
        context->exitRoom();
        delegate.exited.wait();
    }
    return 0;
}
