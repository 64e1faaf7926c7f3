// vantrel-update: installs a downloaded client archive over the client's folder and starts the
// client again. Started by the client, detached, once it has downloaded an update; see
// README.md for the command line and the exit codes.
#include <filesystem>
#include <iostream>
#include <string>

#include "ArchiveFile.h"
#include "ArchiveUnpacker.h"
#include "ClientProcess.h"
#include "ExitCode.h"
#include "InstallationSwap.h"
#include "UpdaterOptions.h"

namespace fs = std::filesystem;
using namespace updater;

namespace {

int fail(ExitCode code, const std::string& message) {
    std::cerr << "vantrel-update: " << message << "\n";
    return code;
}

// Every release carries its client, which must land as a plain file that can be started; an
// archive without it is not a release.
bool prepareClient(const ArchiveUnpacker& unpacker, const std::string& stagingDir,
                   const std::string& client, std::string& error) {
    const fs::path path = fs::path(stagingDir) / client;
    std::error_code failure;
    if (!unpacker.unpackedFile(client) || !fs::is_regular_file(fs::symlink_status(path, failure))) {
        error = "the archive holds no client " + client;
        return false;
    }
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, failure);
    if (failure) {
        error = "cannot make the client executable: " + failure.message();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    UpdaterOptions options;
    std::string error;
    if (!options.parse(argc, argv, error)) {
        return fail(kUsage, error);
    }

    switch (client_process::waitForExit(options.pid, options.waitSeconds)) {
        case client_process::WaitResult::Exited:
            break;
        case client_process::WaitResult::StillRunning:
            return fail(kClientStillRunning, "the client is still running");
        case client_process::WaitResult::CannotWait:
            return fail(kClientStillRunning, "cannot wait for the client to end");
    }

    // The archive is code that will run: it is checked again here, whoever downloaded it.
    ArchiveFile archive;
    if (!archive.load(options.archive, error)) {
        return fail(kArchiveRejected, error);
    }
    if (!archive.matchesSha256(options.sha256)) {
        return fail(kArchiveRejected, "the archive's SHA-256 does not match");
    }

    std::error_code failure;
    const fs::path workingDir = fs::current_path(failure);
    if (failure) {
        return fail(kInstallFailed, "no working directory: " + failure.message());
    }
    {
        InstallationSwap swap(options.installDir);
        if (!swap.prepare(error)) {
            return fail(kInstallFailed, error);
        }
        ArchiveUnpacker unpacker;
        if (!unpacker.unpack(archive.bytes(), swap.stagingDir(), error) ||
            !prepareClient(unpacker, swap.stagingDir(), options.client, error)) {
            return fail(kArchiveUnsafe, error);
        }
        if (!swap.commit(error)) {
            return fail(kInstallFailed, error);
        }
    }

    const std::string client = (fs::path(options.installDir) / options.client).string();
    if (!client_process::startDetached(client, workingDir.string(), error)) {
        return fail(kRestartFailed, error);
    }
    return kUpdated;
}
