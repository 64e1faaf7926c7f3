/*
 * Serves the share picker's pictures to QML. requestImage drops the query from the id, then either
 * grabs one source fitted to the requested size or builds the desktop from every listed monitor.
 * picture turns the grab's BGR24 bytes into a QImage and returns a null image on any failure;
 * desktop paints each monitor's picture at its offset within the monitors' united rectangle.
 */
#include "controller/ShareThumbnails.h"

#include <QPainter>

namespace {
const QSize kDefaultThumbnail(320, 180);
}  // namespace

ShareThumbnails::ShareThumbnails(Grab grab, Monitors monitors)
    : QQuickImageProvider(QQuickImageProvider::Image,
                          QQmlImageProviderBase::ForceAsynchronousImageLoading),
      m_grab(std::move(grab)),
      m_monitors(std::move(monitors)) {}

QImage ShareThumbnails::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // Only the part before the first '?' names the source, so "screen1?42" gives "screen1".
    const QString sourceId = id.section('?', 0, 0);
    QImage image;
    if (sourceId == QLatin1String("desktop")) {
        image = desktop();
    } else {
        // An invalid or empty requested size falls back to the 320x180 default.
        image = picture(sourceId.toStdString(), requestedSize.isValid() && !requestedSize.isEmpty()
                                                    ? requestedSize
                                                    : kDefaultThumbnail);
    }
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

QImage ShareThumbnails::picture(const std::string& sourceId, QSize largest) const {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    // A failing grab, a non-positive size, or too few bytes for width*height*3 (a 4x2 picture
    // needs 24) gives a null image.
    if (m_grab(sourceId, largest.width(), largest.height(), pixels, width, height) != 0 ||
        width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return QImage();
    }
    // Rows of BGR24 without padding; copy() detaches the image from the vector.
    return QImage(pixels.data(), width, height, width * 3, QImage::Format_BGR888).copy();
}

QImage ShareThumbnails::desktop() const {
    const std::vector<Monitor> monitors = m_monitors();
    QRect bounds;
    for (const Monitor& monitor : monitors) {
        bounds = bounds.united(monitor.rect);
    }
    if (bounds.isEmpty()) {
        return QImage();
    }
    QImage image(bounds.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const Monitor& monitor : monitors) {
        // Offsets are taken from the union's corner, so the leftmost monitor lands at x 0; a null
        // picture leaves that area black.
        painter.drawImage(monitor.rect.topLeft() - bounds.topLeft(),
                          picture(monitor.sourceId, monitor.rect.size()));
    }
    return image;
}
