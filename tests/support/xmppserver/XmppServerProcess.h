#pragma once

#include <memory>
#include <string>

/// An XMPP server of its own for a test: on 127.0.0.1, on a free port, with its data in a fresh
/// temporary folder (domain "localhost", groups on "conference.localhost").
///
/// Constructors start it and throw std::runtime_error when they cannot; destructors stop it and
/// delete the folder. Not thread-safe: use one object from one thread.
class XmppServerProcess {
public:
    virtual ~XmppServerProcess() = default;

    /// The server's name for test output ("prosody", "ejabberd").
    virtual const char* kind() const = 0;
    virtual int port() const = 0;
    virtual const std::string& folder() const = 0;

    /// Creates the account user@localhost with `password`, or gives an existing one that
    /// password. The password goes to a script on standard input, never on a command line.
    virtual void registerAccount(const std::string& user, const std::string& password) = 0;

    /// Freezes the server (SIGSTOP): connections stay open but nothing is answered, until
    /// `resume` (also done by the destructor).
    virtual void pause() = 0;
    virtual void resume() = 0;

    /// Stops the server, as an administrator's restart does (every client loses its connection),
    /// and starts it again on the same port with the same data. Throws std::runtime_error when
    /// it does not come back.
    virtual void restart() = 0;
};

/// The server that the environment variable VANTREL_XMPP_SERVER names: "ejabberd", or Prosody
/// when it is unset or "prosody". Throws std::runtime_error for any other value.
std::unique_ptr<XmppServerProcess> startXmppServer();
