#include "XConnection.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xge.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

// For XESetWireToError and the wire error type; last, as it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace avengine::devices {
namespace {

/// The number under which a connection hangs its XConnection on its display's extension data.
/// Any number serves: the list is searched by number, and real extensions number theirs from
/// their major opcode (at least 128) upwards.
constexpr int kConnectionDataNumber = 0x7651;

XConnection* connectionOf(Display* display) {
    XEDataObject object;
    object.display = display;
    XExtData* data = XFindOnExtensionList(XEHeadOfExtensionList(object), kConnectionDataNumber);
    return data ? reinterpret_cast<XConnection*>(data->private_data) : nullptr;
}

/// Every error of our connections passes here before it could reach the process's handler;
/// False means Xlib reports it no further.
Bool swallowError(Display* display, XErrorEvent* event, xError*) {
    if (XConnection* connection = connectionOf(display)) {
        connection->recordError(event->error_code);
    }
    return False;
}

/// The connection's data is owned by XConnection, not by Xlib.
int keepPrivateData(XExtData*) {
    return 0;
}

XIOErrorHandler previousIoErrorHandler = nullptr;

/// Xlib's default answer to a lost server ends the process before any per-display exit
/// handler is asked, so a process-wide handler has to come first: it lets our connections
/// go (their exit handler marks them broken) and hands every other connection's loss to the
/// handler that was there before, so the rest of the process sees no difference.
int onIoError(Display* display) {
    if (connectionOf(display)) {
        return 0;
    }
    return previousIoErrorHandler ? previousIoErrorHandler(display) : 0;
}

/// Installed once, before the first connection of the library: later installations could race
/// with a handler the client's toolkit sets on another thread. Xlib then holds a function of
/// this library, so the library stays loaded from then on (RTLD_NODELETE), whatever dlclose
/// the client calls.
void chainIoErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&onIoError), &self) && self.dli_fname) {
            dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        previousIoErrorHandler = XSetIOErrorHandler(onIoError);
    });
}

}  // namespace

std::unique_ptr<XConnection> XConnection::open() {
    chainIoErrorHandler();
    if (!keepExtensionTables()) {
        return nullptr;
    }
    return connect();
}

std::unique_ptr<XConnection> XConnection::connect() {
    // A busy server can refuse a connection for a moment (its listen queue is full), so a
    // refused connection is tried again a few times.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            return std::unique_ptr<XConnection>(new XConnection(display));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * (attempt + 1)));
    }
    return nullptr;
}

bool XConnection::keepExtensionTables() {
    static std::mutex mutex;
    // Never deleted: it must outlive every other connection of the process.
    static XConnection* keeper = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (keeper) {
        return true;
    }
    std::unique_ptr<XConnection> connection = connect();
    if (!connection) {
        return false;
    }
    // Each call enters the display in its library's table, making the table on the way; the
    // Generic Event table takes the display whether or not the server has the extension.
    int eventBase = 0, errorBase = 0;
    XGEQueryExtension(connection->display(), &eventBase, &errorBase);
    XShmQueryExtension(connection->display());
    keeper = connection.release();
    return true;
}

XConnection::XConnection(Display* display)
    : m_display(display), m_root(DefaultRootWindow(display)), m_screen(DefaultScreen(display)) {
    // Xlib frees the entry (not its private data, see keepPrivateData) when the display closes.
    auto* data = static_cast<XExtData*>(calloc(1, sizeof(XExtData)));
    data->number = kConnectionDataNumber;
    data->free_private = keepPrivateData;
    data->private_data = reinterpret_cast<XPointer>(this);
    XEDataObject object;
    object.display = display;
    XAddToExtensionList(XEHeadOfExtensionList(object), data);
    for (int code = 1; code < 256; ++code) {
        XESetWireToError(display, code, swallowError);
    }
    XSetIOErrorExitHandler(
        display,
        [](Display* broken, void* self) {
            static_cast<XConnection*>(self)->m_broken = true;
            // Xlib releases the display's lock before asking this handler and, as the handler
            // returns, goes back to the interrupted call, which releases the lock once more on
            // its way out. Taken again here, the lock stays balanced; other threads are kept out
            // by the hold Xlib gave this thread on the broken display.
            LockDisplay(broken);
        },
        this);
}

XConnection::~XConnection() {
    if (alive()) {
        XCloseDisplay(m_display);
    }
}

void XConnection::clearErrors() {
    m_firstError = 0;
}

int XConnection::syncError() {
    XSync(m_display, False);
    return m_firstError;
}

void XConnection::recordError(int code) {
    int none = 0;
    m_firstError.compare_exchange_strong(none, code);
}

}  // namespace avengine::devices
