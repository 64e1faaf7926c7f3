// vantrel-platform: the platform stand-in. Serves the web API on 127.0.0.1 with state from a data
// file or the built-in demo, until SIGTERM or SIGINT.
#include "ApiServer.h"
#include "DataFile.h"
#include "PlatformState.h"

#include <pthread.h>
#include <signal.h>

#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

struct Options {
    int port = -1;
    std::string dataFile;
    bool persist = false;
    // The login digest's salt, a setting of the deployment; this is the client's default.
    std::string salt = "qorvexa";
};

void printUsage() {
    std::cerr << "usage: vantrel-platform --port N [--data FILE] [--persist] [--salt TEXT]\n"
                 "  --port 0 picks a free port; the first line on stdout names it.\n"
                 "  --persist writes every change back to the data file (created from the demo\n"
                 "            data when it does not exist yet).\n";
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) {
                return false;
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--data" && hasValue) {
            options.dataFile = argv[++i];
        } else if (arg == "--salt" && hasValue) {
            options.salt = argv[++i];
        } else if (arg == "--persist") {
            options.persist = true;
        } else {
            return false;
        }
    }
    return options.port >= 0 && (!options.persist || !options.dataFile.empty());
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage();
        return 2;
    }

    // Termination signals are taken by one waiting thread, which stops the server from normal
    // code; every thread started later inherits the blocked mask. Writes to a peer that has gone
    // away must fail with an error, not end the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    platform::ApiServer server(options.salt);
    const int port = server.bind(options.port);
    if (port < 0) {
        std::cerr << "vantrel-platform: cannot listen on 127.0.0.1:" << options.port << std::endl;
        return 1;
    }

    platform::PlatformData data;
    std::string error;
    if (options.dataFile.empty() || (options.persist && !fileExists(options.dataFile))) {
        data = platform::DataFile::builtInDemo(options.salt, server.baseUrl());
    } else if (!platform::DataFile::load(options.dataFile, options.salt, data, error)) {
        std::cerr << "vantrel-platform: " << error << std::endl;
        return 1;
    }
    platform::PlatformState state(std::move(data), options.persist ? options.dataFile : "");
    if (options.persist && !state.save()) {
        return 1;
    }

    std::thread signalWaiter([&server, &stopSignals] {
        int signalNumber = 0;
        sigwait(&stopSignals, &signalNumber);
        server.stop();
    });

    // The socket listens already, so a client that reads this line can connect at once.
    std::cout << "listening 127.0.0.1:" << port << std::endl;

    const bool served = server.serve(state);
    // serve() also returns without a signal when listening fails; wake the waiter then.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    if (!served) {
        std::cerr << "vantrel-platform: serving failed" << std::endl;
        return 1;
    }
    return state.save() ? 0 : 1;
}
