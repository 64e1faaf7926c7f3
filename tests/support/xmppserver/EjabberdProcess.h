#pragma once

#include <sys/types.h>

#include <string>

#include "XmppServerProcess.h"

/// A private ejabberd (Debian's) through scripts/ejabberd-start, -register and -stop: its own
/// Erlang node, cookie and database in the temporary folder; the system's instance is never
/// touched.
class EjabberdProcess : public XmppServerProcess {
public:
    EjabberdProcess();
    ~EjabberdProcess() override;
    EjabberdProcess(const EjabberdProcess&) = delete;
    EjabberdProcess& operator=(const EjabberdProcess&) = delete;

    const char* kind() const override { return "ejabberd"; }
    int port() const override { return m_port; }
    const std::string& folder() const override { return m_folder; }
    void registerAccount(const std::string& user, const std::string& password) override;
    void pause() override;
    void resume() override;
    void restart() override;

private:
    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = 0;
};
