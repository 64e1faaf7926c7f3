#include "video/PaintedItem.h"

#include <avengine/VideoFrame.h>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <mutex>
#include <unordered_set>

#include "platform/MessageBox.h"
#include "video/FrameConverter.h"

namespace {
std::mutex& frameLock() {
    static std::mutex lock;
    return lock;
}

// The items that exist, guarded by the frame lock. QML may destroy an item at any moment while a
// library thread still holds its address; a frame goes only to an item that is in this set.
std::unordered_set<const PaintedItem*>& liveItems() {
    static std::unordered_set<const PaintedItem*> items;
    return items;
}
}  // namespace

PaintedItem::PaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    std::lock_guard<std::mutex> guard(frameLock());
    liveItems().insert(this);
}

PaintedItem::~PaintedItem() {
    // Waits for a frame being stored right now; no frame reaches this item afterwards.
    std::lock_guard<std::mutex> guard(frameLock());
    liveItems().erase(this);
}

void PaintedItem::setVideoSrcType(int type) {
    m_videoSrcType.store(type);
}

int PaintedItem::videoSrcType() const {
    return m_videoSrcType.load();
}

void PaintedItem::acceptFrame(const avengine::VideoFrame& frame) {
    deliverFrame(this, frame);
}

void PaintedItem::deliverFrame(PaintedItem* item, const avengine::VideoFrame& frame) {
    if (frame.dataSize == 0 || frame.data == nullptr) {
        return;
    }
    const std::size_t needed =
        3 * static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    // A frame that claims more pixels than it carries would be read past its end.
    if (frame.width <= 0 || frame.height <= 0 || frame.dataSize < needed) {
        return;
    }
    std::lock_guard<std::mutex> guard(frameLock());
    if (liveItems().count(item) == 0 || frame.srcType != item->m_videoSrcType.load()) {
        return;
    }
    const int rotation = frame.rotate & 3;
    item->m_layout =
        convertBgrFrame(frame.data, frame.width, frame.height, rotation, item->m_image);
    const bool sideways = rotation == 1 || rotation == 3;
    item->m_imageWidth = sideways ? frame.height : frame.width;
    item->m_imageHeight = sideways ? frame.width : frame.height;
    // Qt Quick repaints only on the GUI thread; the queued call is dropped if the item goes.
    QMetaObject::invokeMethod(
        item, [item] { item->update(); }, Qt::QueuedConnection);
}

void PaintedItem::paint(QPainter* painter) {
    std::lock_guard<std::mutex> guard(frameLock());
    if (m_image.empty()) {
        return;
    }
    const QImage image = storedImage();
    painter->drawPixmap(0, 0, static_cast<int>(width()), static_cast<int>(height()),
                        QPixmap::fromImage(image));
}

QImage PaintedItem::currentImage() const {
    std::lock_guard<std::mutex> guard(frameLock());
    if (m_image.empty()) {
        return QImage();
    }
    return storedImage().convertToFormat(QImage::Format_RGB888);
}

QImage PaintedItem::storedImage() const {
    const QImage::Format format =
        m_layout == FrameLayout::Xrgb32 ? QImage::Format_RGB32 : QImage::Format_RGB888;
    return QImage(m_image.data(), m_imageWidth, m_imageHeight,
                  bytesPerPixel(m_layout) * m_imageWidth, format);
}

void PaintedItem::test() {
    platform::showMessageBox(QStringLiteral("test"));
}
