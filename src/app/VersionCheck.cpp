/*
 * Reads the platform's version record: whether it offers a newer build, its archive digest, and
 * its text form.
 */
#include "app/VersionCheck.h"

#include <cstring>

bool offersNewerVersion(const Json::Value& versionRecord) {
    std::string serverVersion;
    if (versionRecord.isObject() &&
        versionRecord["versionCode"].isConvertibleTo(Json::stringValue)) {
        serverVersion = versionRecord["versionCode"].asString();
    }
    // Without a versionCode the server side is empty, and any non-empty client version compares
    // greater, giving false; "1.2.1" against "1.3.0" differs at '2'<'3', giving true.
    return std::strcmp(kClientVersion, serverVersion.c_str()) < 0;
}

std::string archiveDigest(const Json::Value& versionRecord) {
    if (!versionRecord.isObject() || !versionRecord["archiveSha256"].isString()) {
        return std::string();
    }
    return versionRecord["archiveSha256"].asString();
}

QString versionRecordText(const Json::Value& versionRecord) {
    return QString::fromStdString(versionRecord.toStyledString());
}
