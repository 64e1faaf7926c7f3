#pragma once

#include <QObject>
#include <QString>

/// What the live screen learns about devices that come and go while in the room (QML context
/// property "device_notices"): short notices of a device that went away or came back, which the
/// screen shows for a few seconds without stopping the teacher, and the device lists as they
/// stand after a change. The lists come here rather than through the controller's list signals,
/// whose receivers open the devices: a change must not reopen a device the teacher closed.
/// GUI thread only; owned by the controller, which tells it what happened.
class DeviceNotices : public QObject {
    Q_OBJECT
    /// The latest notice; empty before the first.
    Q_PROPERTY(QString text READ text NOTIFY noticed)
public:
    using QObject::QObject;

    QString text() const { return m_text; }
    /// Shows `text` to the teacher; the same text twice is shown twice.
    void tell(const QString& text) {
        m_text = text;
        emit noticed(text);
    }
    /// Hands the screen the lists after a change, in the controller's list format, with the id
    /// of the device now in use of each kind.
    void relist(const QString& mics, const QString& currentMic, const QString& cameras,
                const QString& currentCamera) {
        emit listsChanged(mics, currentMic, cameras, currentCamera);
    }

signals:
    void noticed(QString text);
    void listsChanged(QString mics, QString currentMic, QString cameras, QString currentCamera);

private:
    QString m_text;
};
