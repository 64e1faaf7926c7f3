#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "XmppServerProcess.h"

/// A Prosody server of its own for a test: on 127.0.0.1, on a free port, with its data in a
/// fresh temporary folder (domain "localhost", groups on "conference.localhost").
///
/// The constructor starts it through scripts/prosody-start and throws std::runtime_error when
/// it cannot; the destructor stops it through scripts/prosody-stop and deletes the folder.
/// Not thread-safe: use one object from one thread.
class ProsodyProcess : public XmppServerProcess {
public:
    enum class Stream {
        Plain,
        /// TLS required, with a certificate for "localhost" from an authority of the server's
        /// own, whose certificate is `caFile()`.
        TlsRequired,
    };

    explicit ProsodyProcess(Stream stream = Stream::Plain);
    ~ProsodyProcess() override;
    ProsodyProcess(const ProsodyProcess&) = delete;
    ProsodyProcess& operator=(const ProsodyProcess&) = delete;

    const char* kind() const override { return "prosody"; }
    int port() const override { return m_port; }
    const std::string& folder() const override { return m_folder; }
    std::string caFile() const { return m_folder + "/certs/ca.crt"; }

    /// Creates the account user@localhost with `password`, or gives an existing one that
    /// password. The password goes to the script on standard input, never on a command line.
    void registerAccount(const std::string& user, const std::string& password) override;

    /// Freezes the server (SIGSTOP): connections stay open but nothing is answered, until
    /// `resume` (also done by the destructor).
    void pause() override;
    void resume() override;

    /// Stops the server, as an administrator's restart does (every client loses its connection),
    /// and starts it again on the same port with the same data. Throws std::runtime_error when
    /// it does not come back.
    void restart() override;

private:
    std::vector<std::string> startArguments() const;

    Stream m_stream;
    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = 0;
};
