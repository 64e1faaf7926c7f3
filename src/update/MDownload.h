#pragma once

#include <QObject>

/// Downloads a newer client and hands it over to the updater (QML context property
/// "update_opt"). One instance lives for the whole process; GUI thread only.
class MDownload : public QObject {
    Q_OBJECT
public:
    explicit MDownload(QObject* parent = nullptr);
};
