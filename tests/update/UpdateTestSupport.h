#pragma once

#include <QString>

/// Waits, without polling, until a file appears at `path`, at most `timeoutMs`; true when it did.
/// Writers should create the file by renaming it into place, so that it is complete when seen.
bool waitForFile(const QString& path, int timeoutMs);
