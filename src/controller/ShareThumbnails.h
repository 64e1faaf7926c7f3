#pragma once

#include <QQuickImageProvider>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Pictures for the share picker (QML image provider "share_thumbnail"):
/// "image://share_thumbnail/<source id>?<anything>" is the source as it is now, scaled to the
/// requested size (320x180 when none is asked), and "image://share_thumbnail/desktop?<anything>"
/// is the whole desktop at full size, each monitor where it lies, for drawing a region on. The
/// query part only makes QML ask again for a live picture.
///
/// Threads: Qt Quick calls requestImage on its picture loading threads; the grab function must
/// be callable from any thread.
class ShareThumbnails : public QQuickImageProvider {
public:
    /// (source id, largest width, largest height, BGR24 pixels, width, height) → 0 or a code.
    using Grab =
        std::function<int(const std::string&, int, int, std::vector<std::uint8_t>&, int&, int&)>;
    /// The monitors' ids and rectangles, for the desktop picture.
    struct Monitor {
        std::string sourceId;
        QRect rect;
    };
    using Monitors = std::function<std::vector<Monitor>()>;

    ShareThumbnails(Grab grab, Monitors monitors);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QImage picture(const std::string& sourceId, QSize largest) const;
    QImage desktop() const;

    const Grab m_grab;
    const Monitors m_monitors;
};
