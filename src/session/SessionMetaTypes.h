#pragma once

#include <avengine/AVContext.h>
#include <avengine/AVDevice.h>
#include <imcore/IMIntManager.h>
#include <QMetaType>
#include <QString>

#include "session/ErrorInfo.h"

// The argument types of the session store's signals, which travel queued from the libraries'
// threads to the GUI thread.
Q_DECLARE_METATYPE(QString*)
Q_DECLARE_METATYPE(ErrorInfo*)
Q_DECLARE_METATYPE(imcore::IMStreamRsp*)
Q_DECLARE_METATYPE(avengine::AVDevice::DeviceOperation)
Q_DECLARE_METATYPE(avengine::AVContext::UplinkTestResult)

/// Registers those types with Qt; idempotent. Called by the session store's constructor.
void registerSessionMetaTypes();
