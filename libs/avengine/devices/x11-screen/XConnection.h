#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <memory>

namespace avengine::devices {

/// A connection of its own to the X server of DISPLAY whose protocol errors never reach the
/// process's error handler, so a window that vanishes between two requests costs a failed
/// call, never the process.
///
/// Xlib has one error handler per process (XSetErrorHandler), whose default ends the process;
/// the client's Qt shares the process and its connection. Swapping that handler around our
/// requests would race with Qt's thread, and the errors of our requests may arrive during any
/// later call. Instead every error code of this connection gets a wire-to-error hook of its
/// own (XESetWireToError, which Xlib keeps per Display and consults before any handler): it
/// records the error and tells Xlib the error is dealt with. A lost server likewise only marks
/// this connection dead (XSetIOErrorExitHandler, also per Display) instead of exiting; for that
/// the process-wide I/O error handler is chained once, before the library's first connection,
/// passing every other connection's loss on to the handler installed before it.
///
/// The extension libraries keep state shared by all displays of the process, which two threads
/// must not make or unmake at once: libXext makes its tables of displays (that of MIT-SHM, and that
/// of the Generic Event Extension, where every extension of libXext and libXrandr enters its
/// display) on first use without a lock, and frees the Generic Event table, again without a lock,
/// when the last display in it closes. A connection closing on one thread while another thread's
/// connection meets its first extension would have libXext write into freed memory that the heap
/// may already have handed to another connection. So before its first connection the library
/// opens one that enters both tables and is never closed: the tables exist before two threads can
/// need them and never empty. That connection is only one more client of the server; it sends
/// nothing after its start, so it never meets a lost server either.
///
/// Used by one thread at a time; connections of other threads are independent. Once broken,
/// Xlib leaves the display to the thread that met the break (another thread's call would wait
/// for ever), so the owners send nothing on a broken connection any more and it is not closed:
/// its memory and socket stay allocated, a small price for a server that has gone.
class XConnection {
public:
    /// Connects, or null when there is no display.
    static std::unique_ptr<XConnection> open();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return m_display; }
    Window root() const { return m_root; }
    int screen() const { return m_screen; }
    /// False once the connection to the server has broken.
    bool alive() const { return !m_broken; }

    /// Forgets the errors recorded so far.
    void clearErrors();
    /// Waits until the server has handled every request made so far and returns the code of
    /// the first error since clearErrors() (Success, 0, when there was none).
    int syncError();
    /// The first error recorded since clearErrors(), without waiting for the server.
    int firstError() const { return m_firstError; }

    /// Records an error of this connection; called by the hook with the display locked.
    void recordError(int code);

private:
    explicit XConnection(Display* display);
    /// Connects, trying again while the server refuses; null when there is no display.
    static std::unique_ptr<XConnection> connect();
    /// Opens, once, the connection that keeps the extensions' shared tables (see above); false
    /// when there is no display.
    static bool keepExtensionTables();

    Display* m_display = nullptr;
    Window m_root = 0;
    int m_screen = 0;
    std::atomic<int> m_firstError{0};
    std::atomic<bool> m_broken{false};
};

}  // namespace avengine::devices
