#pragma once

#include <cstdint>

namespace ToolsInterface {

/// An auto-reset event that another thread signals to wake a waiting transfer.
///
/// It is backed by a descriptor that the transport puts into the same `select` as the transfer's
/// sockets: a signal then ends the wait at once, without polling. On POSIX systems that is the
/// read end of a pipe; on Windows, where `select` takes sockets only, one end of a connected
/// loopback socket pair. A signal stays pending until a wait consumes it; several signals before
/// a wait count as one.
///
/// `Signal` is safe from any thread; `Wait`, `Reset` and `Fd` belong to the owning thread.
class WaitableEvent {
public:
    /// What `select` takes for a descriptor: a file descriptor, or a Windows socket handle.
#ifdef _WIN32
    using Descriptor = std::uintptr_t;
#else
    using Descriptor = int;
#endif

    WaitableEvent();
    ~WaitableEvent();
    WaitableEvent(const WaitableEvent&) = delete;
    WaitableEvent& operator=(const WaitableEvent&) = delete;

    void Signal();
    /// Waits up to `timeoutMs` (0 polls) for a signal and consumes it; true when signalled.
    bool Wait(long timeoutMs);
    /// Consumes a pending signal, if any.
    void Reset();
    /// False when the process could not create the descriptors (descriptors exhausted, no
    /// loopback network).
    bool IsValid() const {
        return m_readEnd != kInvalid;
    }
    /// True when `Fd()` can go into an `fd_set`: valid, and (where an `fd_set` is a bit map)
    /// below `FD_SETSIZE`.
    bool IsSelectable() const;
    /// The descriptor that becomes readable while a signal is pending.
    Descriptor Fd() const {
        return m_readEnd;
    }

private:
    static constexpr Descriptor kInvalid = static_cast<Descriptor>(-1);

    Descriptor m_readEnd = kInvalid;
    Descriptor m_writeEnd = kInvalid;
};

}  // namespace ToolsInterface
