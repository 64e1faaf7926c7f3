#pragma once

/// Registers the compiled-in QML files and images (qrc:/main.qml, qrc:/img/images/...). The
/// resources live in the client's static library, so whoever loads them calls this first.
void registerClientResources();
