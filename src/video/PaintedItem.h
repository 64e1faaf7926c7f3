#pragma once

#include "video/FrameConverter.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <atomic>
#include <cstdint>
#include <vector>

namespace avengine {
struct VideoFrame;
}

/// The QML item "Paint_Bitmap" that shows video: the broadcast picture and the camera and desktop
/// previews. It keeps the last accepted frame upright, in the layout its rotation makes cheapest
/// (see convertBgrFrame), and paints it stretched to its own size.
///
/// Threads: acceptFrame() runs on audio/video library threads, paint() on the Qt Quick render
/// thread; one lock shared by all items makes storing and drawing a picture exclusive. The
/// repaint request is posted to the GUI thread, where Qt Quick expects it. The QML scene owns the
/// items; the controller only keeps pointers to them.
class PaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int m_videoSrcType WRITE setVideoSrcType)
public:
    explicit PaintedItem(QQuickItem* parent = nullptr);
    ~PaintedItem() override;

    /// Keeps `frame` as the picture to show when its source type is the item's (1 camera,
    /// 2 screen) and it carries pixels; other frames leave the picture as it was.
    void acceptFrame(const avengine::VideoFrame& frame);
    /// The same for an item that QML may have destroyed meanwhile: a frame for an item that no
    /// longer exists is dropped. Library threads deliver through this.
    static void deliverFrame(PaintedItem* item, const avengine::VideoFrame& frame);

    void paint(QPainter* painter) override;

    void setVideoSrcType(int type);
    int videoSrcType() const;

    /// A copy of the picture the item shows now, in RGB888 whatever its layout (null before
    /// the first accepted frame).
    QImage currentImage() const;

    /// Shows a message box with the text "test".
    Q_INVOKABLE void test();

private:
    std::atomic<int> m_videoSrcType{0};
    /// The stored picture over m_image, without a copy; frame lock held.
    QImage storedImage() const;

    std::vector<std::uint8_t> m_image;
    FrameLayout m_layout = FrameLayout::Xrgb32;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};
