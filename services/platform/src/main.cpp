// vantrel-platform: the platform stand-in. Serves the web API on 127.0.0.1 with state from a data
// file or the built-in demo, until SIGTERM or SIGINT.
#include "AccountProvisioner.h"
#include "ApiServer.h"
#include "Crypto.h"
#include "DataFile.h"
#include "ImAdmin.h"
#include "ImBridge.h"
#include "ImRelay.h"
#include "MediaService.h"
#include "PlatformState.h"
#include "UpdateOffer.h"
#include "ViewerSimulator.h"
#include "WatchRoutes.h"

#include <pthread.h>
#include <signal.h>

#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

struct Options {
    int port = -1;
    std::string dataFile;
    bool persist = false;
    // The login digest's salt, a setting of the deployment; this is the client's default.
    std::string salt = "qorvexa";
    // The IM side is on when the stand-in knows how to provision accounts on the XMPP server.
    std::string prosodyConfig;
    std::string ejabberdDir;  // instead of prosodyConfig
    imcore::IMConfig im;
    double viewersPerMinute = 0;  // 0: no simulated viewers
    // The media service fronts a media server when all three are given.
    int mediaRtmpPort = 0;
    int mediaHttpPort = 0;
    std::string mediaDir;
    // Loopback unless a phone on the local network should watch; then the links name
    // publicHost (default: the bound address itself).
    std::string bindAddress = "127.0.0.1";
    std::string publicHost;
    std::string webDir;     // empty: "web" beside the program
    std::string updateDir;  // empty: no update offered beyond the data's version record
};

// The platform's own IM account, which relays messages into the rooms' groups.
constexpr const char* kServiceAccount = "platform-relay";

void printUsage() {
    std::cerr << "usage: vantrel-platform --port N [--data FILE] [--persist] [--salt TEXT]\n"
                 "         [--prosody-config FILE | --prosody-dir DIR | --ejabberd-dir DIR]\n"
                 "         [--im-host HOST]\n"
                 "         [--im-port N] [--im-domain NAME] [--im-muc-domain NAME]\n"
                 "         [--simulate-viewers slow|normal|fast|busy|PER_MINUTE]\n"
                 "         [--media-rtmp-port N --media-http-port N --media-dir DIR]\n"
                 "         [--bind ADDRESS [--public-host HOST]] [--web-dir DIR]\n"
                 "         [--update-dir DIR]\n"
                 "  --port 0 picks a free port; the first line on stdout names it.\n"
                 "  --persist writes every change back to the data file (created from the demo\n"
                 "            data when it does not exist yet).\n"
                 "  --prosody-config / --prosody-dir turn the IM side on: accounts are set up\n"
                 "            with prosodyctl and that configuration (DIR/prosody.cfg.lua).\n"
                 "  --ejabberd-dir does the same for an ejabberd started by\n"
                 "            scripts/ejabberd-start DIR PORT.\n"
                 "  --media-* name the media server started by scripts/media-start (its ports\n"
                 "            and folder); without them the media routes answer 71007.\n"
                 "  --bind listens on ADDRESS instead of 127.0.0.1 (0.0.0.0: every address);\n"
                 "            share links, codes and pictures name HOST (default ADDRESS).\n"
                 "            The admin surface and media hooks answer this machine only.\n"
                 "  --web-dir names the watch page's folder (default: web beside the program).\n"
                 "  --update-dir offers the release that scripts/package left in DIR.\n";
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
        } else if (arg == "--prosody-config" && hasValue) {
            options.prosodyConfig = argv[++i];
        } else if (arg == "--prosody-dir" && hasValue) {
            options.prosodyConfig = std::string(argv[++i]) + "/prosody.cfg.lua";
        } else if (arg == "--ejabberd-dir" && hasValue) {
            options.ejabberdDir = argv[++i];
        } else if (arg == "--im-host" && hasValue) {
            options.im.host = argv[++i];
        } else if (arg == "--im-port" && hasValue) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 1 || port > 65535) {
                return false;
            }
            options.im.port = static_cast<int>(port);
        } else if ((arg == "--media-rtmp-port" || arg == "--media-http-port") && hasValue) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 1 || port > 65535) {
                return false;
            }
            (arg == "--media-rtmp-port" ? options.mediaRtmpPort : options.mediaHttpPort) =
                static_cast<int>(port);
        } else if (arg == "--media-dir" && hasValue) {
            options.mediaDir = argv[++i];
        } else if (arg == "--bind" && hasValue) {
            options.bindAddress = argv[++i];
        } else if (arg == "--public-host" && hasValue) {
            options.publicHost = argv[++i];
        } else if (arg == "--web-dir" && hasValue) {
            options.webDir = argv[++i];
        } else if (arg == "--update-dir" && hasValue) {
            options.updateDir = argv[++i];
        } else if (arg == "--im-domain" && hasValue) {
            options.im.domain = argv[++i];
        } else if (arg == "--im-muc-domain" && hasValue) {
            options.im.muc_domain = argv[++i];
        } else if (arg == "--simulate-viewers" && hasValue) {
            options.viewersPerMinute = platform::ViewerSimulator::parseRate(argv[++i]);
            if (options.viewersPerMinute <= 0) {
                return false;
            }
        } else {
            return false;
        }
    }
    // The media options come together or not at all.
    const int mediaOptions =
        (options.mediaRtmpPort != 0) + (options.mediaHttpPort != 0) + !options.mediaDir.empty();
    // A wildcard address leaves the share links without a host to name unless one is given.
    if (options.publicHost.empty()) {
        options.publicHost = options.bindAddress;
    }
    const bool concreteAddress = !options.publicHost.empty() && options.publicHost != "0.0.0.0" &&
                                 options.publicHost != "::";
    // One XMPP server provisions the accounts.
    const bool oneImServer = options.prosodyConfig.empty() || options.ejabberdDir.empty();
    return options.port >= 0 && concreteAddress && oneImServer &&
           (!options.persist || !options.dataFile.empty()) &&
           (mediaOptions == 0 || mediaOptions == 3);
}

std::string programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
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
    const int port = server.bind(options.bindAddress, options.port, options.publicHost);
    if (port < 0) {
        std::cerr << "vantrel-platform: cannot listen on " << options.bindAddress << ":"
                  << options.port << std::endl;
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
    if (!options.updateDir.empty()) {
        platform::UpdateRelease release;
        if (!platform::readUpdateRelease(options.updateDir, release, error)) {
            std::cerr << "vantrel-platform: " << error << std::endl;
            return 1;
        }
        platform::offerUpdate(release, server.baseUrl(), data);
    }
    platform::PlatformState state(std::move(data), options.persist ? options.dataFile : "");
    if (options.persist && !state.save()) {
        return 1;
    }

    // The media service answers stream key, push and record requests and the media server's
    // hooks; it checks the signatures the logins issued and ends an old login's media.
    std::optional<platform::MediaServerConfig> mediaServer;
    if (!options.mediaDir.empty()) {
        // Either side may start first: the stand-in makes the folders it shares with the server.
        std::error_code folderError;
        const std::string folder = std::filesystem::absolute(options.mediaDir, folderError);
        for (const char* sub : {"rec", "files", "channels"}) {
            if (!folderError) {
                std::filesystem::create_directories(folder + "/" + sub, folderError);
            }
        }
        if (folderError) {
            std::cerr << "vantrel-platform: cannot use the media folder " << options.mediaDir
                      << ": " << folderError.message() << std::endl;
            return 1;
        }
        mediaServer =
            platform::MediaServerConfig{options.mediaRtmpPort, options.mediaHttpPort, folder};
    }
    auto media = std::make_shared<platform::MediaService>(state, mediaServer);
    state.addListener(media);
    server.addHandler("media/", [media](const httplib::Request& request, const std::string& route,
                                        const std::string& body, httplib::Response& response) {
        media->handle(request, route, body, response);
    });
    server.addAdminExtension(media);

    std::unique_ptr<platform::AccountProvisioner> provisioner;
    std::unique_ptr<platform::ImRelay> relay;
    if (!options.prosodyConfig.empty() || !options.ejabberdDir.empty()) {
        provisioner = std::make_unique<platform::AccountProvisioner>(
            options.ejabberdDir.empty()
                ? platform::AccountProvisioner::forProsody(options.prosodyConfig, options.im.domain)
                : platform::AccountProvisioner::forEjabberd(options.ejabberdDir,
                                                            options.im.domain));
        // A password nobody else knows, new at every start.
        const std::string password = platform::randomHex(24);
        if (!provisioner->provision(kServiceAccount, password)) {
            std::cerr << "vantrel-platform: cannot set up the IM service account with "
                      << provisioner->location() << std::endl;
            return 1;
        }
        relay = std::make_unique<platform::ImRelay>(options.im, kServiceAccount, password);
        state.addListener(std::make_shared<platform::ImBridge>(state, *provisioner, *relay));
        server.addAdminExtension(std::make_shared<platform::ImAdmin>(state, *relay, options.im));
    }

    // The watch page behind the share links: viewers in a browser, whose chat goes through the
    // relay and who see what reaches the room's group.
    auto watch = std::make_shared<platform::WatchRoutes>(
        state, *media, relay.get(),
        options.webDir.empty() ? programFolder() + "/web" : options.webDir, server.baseUrl());
    state.addListener(std::shared_ptr<platform::PlatformListener>(watch, &watch->feed()));
    auto watchHandler = [watch](const httplib::Request& request, const std::string& route,
                                const std::string& body, httplib::Response& response) {
        watch->handle(request, route, body, response);
    };
    server.addHandler("share-live.html", watchHandler);
    server.addHandler("viewer/", watchHandler);
    if (relay != nullptr) {
        relay->setDeliveryObserver([watch](const std::string& liveId, const std::string& groupId,
                                           const imcore::IMMessage& message) {
            watch->feed().messageDelivered(liveId, groupId, message);
        });
        relay->start();
    }
    std::unique_ptr<platform::ViewerSimulator> simulator;
    if (options.viewersPerMinute > 0) {
        simulator = std::make_unique<platform::ViewerSimulator>(
            state, relay.get(), server.baseUrl(), options.viewersPerMinute);
        simulator->start();
    }

    std::thread signalWaiter([&server, &stopSignals, watch] {
        int signalNumber = 0;
        sigwait(&stopSignals, &signalNumber);
        // Open event streams hold server threads until they end.
        watch->stop();
        server.stop();
    });

    // The socket listens already, so a client that reads this line can connect at once.
    std::cout << "listening " << options.bindAddress << ":" << port << std::endl;

    const bool served = server.serve(state);
    // serve() also returns without a signal when listening fails; wake the waiter then.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    // The simulator feeds the relay, so it stops first.
    if (simulator != nullptr) {
        simulator->stop();
    }
    if (relay != nullptr) {
        relay->stop();
    }
    if (!served) {
        std::cerr << "vantrel-platform: serving failed" << std::endl;
        return 1;
    }
    return state.save() ? 0 : 1;
}
