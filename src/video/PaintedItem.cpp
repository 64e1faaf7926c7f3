#include "video/PaintedItem.h"

#include <avengine/VideoFrame.h>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <mutex>

#include "platform/MessageBox.h"
#include "video/FrameConverter.h"

namespace {
std::mutex& frameLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

PaintedItem::PaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

PaintedItem::~PaintedItem() {
    // A library thread may be storing a frame for this item right now.
    std::lock_guard<std::mutex> guard(frameLock());
    m_image.clear();
}

void PaintedItem::setVideoSrcType(int type) {
    m_videoSrcType.store(type);
}

int PaintedItem::videoSrcType() const {
    return m_videoSrcType.load();
}

void PaintedItem::acceptFrame(const avengine::VideoFrame& frame) {
    if (frame.srcType != m_videoSrcType.load() || frame.dataSize == 0 || frame.data == nullptr) {
        return;
    }
    const std::size_t needed =
        3 * static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    // A frame that claims more pixels than it carries would be read past its end.
    if (frame.width <= 0 || frame.height <= 0 || frame.dataSize < needed) {
        return;
    }
    const int rotation = frame.rotate & 3;
    {
        std::lock_guard<std::mutex> guard(frameLock());
        m_image.resize(needed);
        convertBgrFrame(frame.data, frame.width, frame.height, rotation, m_image.data());
        const bool sideways = rotation == 1 || rotation == 3;
        m_imageWidth = sideways ? frame.height : frame.width;
        m_imageHeight = sideways ? frame.width : frame.height;
    }
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void PaintedItem::paint(QPainter* painter) {
    std::lock_guard<std::mutex> guard(frameLock());
    if (m_image.empty()) {
        return;
    }
    const QImage image(m_image.data(), m_imageWidth, m_imageHeight, 3 * m_imageWidth,
                       QImage::Format_RGB888);
    painter->drawPixmap(0, 0, static_cast<int>(width()), static_cast<int>(height()),
                        QPixmap::fromImage(image));
}

QImage PaintedItem::currentImage() const {
    std::lock_guard<std::mutex> guard(frameLock());
    if (m_image.empty()) {
        return QImage();
    }
    return QImage(m_image.data(), m_imageWidth, m_imageHeight, 3 * m_imageWidth,
                  QImage::Format_RGB888)
        .copy();
}

void PaintedItem::test() {
    platform::showMessageBox(QStringLiteral("test"));
}
