/*
 * Registers each signal argument type with Qt. The stream response and device-operation types are
 * registered under both their short and namespace-qualified names, so either spelling in a queued
 * signature resolves.
 */
#include "session/SessionMetaTypes.h"

void registerSessionMetaTypes() {
    qRegisterMetaType<QString*>("QString*");
    qRegisterMetaType<ErrorInfo*>("ErrorInfo*");
    qRegisterMetaType<imcore::IMStreamRsp*>("IMStreamRsp*");
    qRegisterMetaType<imcore::IMStreamRsp*>("imcore::IMStreamRsp*");
    qRegisterMetaType<avengine::AVDevice::DeviceOperation>("AVDevice::DeviceOperation");
    qRegisterMetaType<avengine::AVDevice::DeviceOperation>("avengine::AVDevice::DeviceOperation");
    qRegisterMetaType<avengine::AVContext::UplinkTestResult>(
        "avengine::AVContext::UplinkTestResult");
}
