#include "update/MDownload.h"

MDownload::MDownload(QObject* parent) : QObject(parent) {}
