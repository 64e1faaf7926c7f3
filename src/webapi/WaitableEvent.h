#pragma once

namespace ToolsInterface {

/// An auto-reset event that another thread signals to wake a waiting transfer.
///
/// It is backed by a pipe so that the transport can put its read end into the same `select` as
/// the transfer's sockets: a signal then ends the wait at once, without polling. A signal stays
/// pending until a wait consumes it; several signals before a wait count as one.
///
/// `Signal` is safe from any thread; `Wait`, `Reset` and `Fd` belong to the owning thread.
class WaitableEvent {
public:
    WaitableEvent();
    ~WaitableEvent();
    WaitableEvent(const WaitableEvent&) = delete;
    WaitableEvent& operator=(const WaitableEvent&) = delete;

    void Signal();
    /// Waits up to `timeoutMs` (0 polls) for a signal and consumes it; true when signalled.
    bool Wait(long timeoutMs);
    /// Consumes a pending signal, if any.
    void Reset();
    /// False when the process could not create the pipe (descriptors exhausted).
    bool IsValid() const { return m_readFd >= 0; }
    /// The descriptor that becomes readable while a signal is pending.
    int Fd() const { return m_readFd; }

private:
    int m_readFd = -1;
    int m_writeFd = -1;
};

}  // namespace ToolsInterface
