#include "DrawableReader.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace avengine::devices {

DrawableReader::DrawableReader(XConnection& connection) : m_connection(connection) {
    const Visual* visual = DefaultVisual(connection.display(), connection.screen());
    m_trueColour = visual->red_mask == 0xff0000 && visual->green_mask == 0x00ff00 &&
                   visual->blue_mask == 0x0000ff;
    m_shmAvailable = XShmQueryExtension(connection.display());
}

DrawableReader::~DrawableReader() {
    releaseShm();
}

bool DrawableReader::read(Drawable drawable, int depth, const PixelRect& area, BgrCanvas& canvas) {
    if (!m_trueColour || area.empty() || (depth != 24 && depth != 32)) {
        return false;
    }
    Display* display = m_connection.display();
    Visual* visual = DefaultVisual(display, m_connection.screen());
    const auto width = static_cast<unsigned>(area.width);
    const auto height = static_cast<unsigned>(area.height);
    m_connection.clearErrors();
    if (m_shmAvailable && reserveShm(static_cast<size_t>(area.width) * area.height * 4)) {
        XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap,
                                        m_shm.shmaddr, &m_shm, width, height);
        if (!image) {
            return false;
        }
        const bool read = XShmGetImage(display, drawable, image, area.left, area.top, AllPlanes) &&
                          m_connection.firstError() == Success;
        const bool converted = read && convert(*image, canvas);
        // The pixels live in the shared segment, not on the heap.
        image->data = nullptr;
        XDestroyImage(image);
        return converted;
    }
    XImage* image =
        XGetImage(display, drawable, area.left, area.top, width, height, AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    const bool converted = convert(*image, canvas);
    XDestroyImage(image);
    return converted;
}

bool DrawableReader::reserveShm(size_t bytes) {
    if (bytes <= m_shmCapacity) {
        return true;
    }
    releaseShm();
    // Grown in steps of a quarter, so a window resized a pixel at a time does not make a new
    // segment for every picture.
    const size_t capacity = bytes + bytes / 4;
    m_shm.shmid = shmget(IPC_PRIVATE, capacity, IPC_CREAT | 0600);
    if (m_shm.shmid < 0) {
        m_shmAvailable = false;
        return false;
    }
    m_shm.shmaddr = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
    // Marked for removal at once: the segment disappears with the last detach, even if the
    // process dies.
    shmctl(m_shm.shmid, IPC_RMID, nullptr);
    if (m_shm.shmaddr == reinterpret_cast<char*>(-1)) {
        m_shm.shmaddr = nullptr;
        m_shmAvailable = false;
        return false;
    }
    m_shm.readOnly = False;
    m_connection.clearErrors();
    XShmAttach(m_connection.display(), &m_shm);
    if (m_connection.syncError() != Success) {
        // A server on another machine cannot attach our memory: read with XGetImage instead.
        shmdt(m_shm.shmaddr);
        m_shm.shmaddr = nullptr;
        m_shmAvailable = false;
        return false;
    }
    m_shmCapacity = capacity;
    return true;
}

void DrawableReader::releaseShm() {
    if (m_shmCapacity > 0 && m_connection.alive()) {
        XShmDetach(m_connection.display(), &m_shm);
        XSync(m_connection.display(), False);
    }
    if (m_shm.shmaddr) {
        shmdt(m_shm.shmaddr);
    }
    m_shm = XShmSegmentInfo{};
    m_shmCapacity = 0;
}

bool DrawableReader::convert(const XImage& image, BgrCanvas& canvas) {
    if (image.bits_per_pixel != 32) {
        return false;
    }
    // In memory a pixel is B, G, R, X when the server sends its least significant byte first,
    // X, R, G, B otherwise.
    const bool lsbFirst = image.byte_order == LSBFirst;
    canvas.fromFourBytePixels(reinterpret_cast<const uint8_t*>(image.data), image.width,
                              image.height, image.bytes_per_line, lsbFirst ? 0 : 3,
                              lsbFirst ? 1 : 2, lsbFirst ? 2 : 1);
    return true;
}

}  // namespace avengine::devices
