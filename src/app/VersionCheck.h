#pragma once

#include <json/value.h>
#include <QString>
#include <string>

#include "app/ClientVersion.h"

/// True when the platform's "versionCode" sorts after this build's version. The comparison is
/// byte-wise on the text, as the platform's version records have always been compared (so
/// "1.10.0" sorts before "1.2.1"). A record without "versionCode" offers no update.
bool offersNewerVersion(const Json::Value& versionRecord);

/// The SHA-256 (hex) the record announces for the update archive; empty when it names none.
std::string archiveDigest(const Json::Value& versionRecord);

/// The record as the indented JSON text that the update dialog parses.
QString versionRecordText(const Json::Value& versionRecord);
