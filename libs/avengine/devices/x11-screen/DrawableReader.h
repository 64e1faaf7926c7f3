#pragma once

#include <X11/Xlib.h>

#include <X11/extensions/XShm.h>

#include "BgrCanvas.h"
#include "XConnection.h"

namespace avengine::devices {

/// Reads rectangles of windows and pixmaps into BGR canvases: through a shared-memory
/// segment (MIT-SHM), grown to the largest rectangle read so far, or with XGetImage when the
/// server has no MIT-SHM (a remote display). Understands 24- and 32-bit true-colour pixels
/// (8 bits each of red, green and blue), the formats of every current X server. Used on the
/// connection's thread.
class DrawableReader {
public:
    explicit DrawableReader(XConnection& connection);
    ~DrawableReader();
    DrawableReader(const DrawableReader&) = delete;
    DrawableReader& operator=(const DrawableReader&) = delete;

    /// Reads `area` of `drawable` (of the given depth; the area must lie inside it) into
    /// `canvas`, resized to the area's size. False when the drawable is gone or cannot be
    /// read (the canvas then holds nothing useful).
    bool read(Drawable drawable, int depth, const PixelRect& area, BgrCanvas& canvas);

private:
    bool reserveShm(size_t bytes);
    void releaseShm();
    static bool convert(const XImage& image, BgrCanvas& canvas);

    XConnection& m_connection;
    /// The screen's pixels hold 8 bits each of red, green and blue (else nothing is read).
    bool m_trueColour = false;
    bool m_shmAvailable = false;
    XShmSegmentInfo m_shm{};
    size_t m_shmCapacity = 0;
};

}  // namespace avengine::devices
