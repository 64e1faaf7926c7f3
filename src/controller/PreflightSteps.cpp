/*
 * Runs the check before a broadcast. begin resets the findings and fills in the names of the
 * devices in use. playTone, answerSpeaker and testConnection then gather the teacher's steps,
 * while connectPreflight feeds in the camera, uplink and level results. finish turns the findings
 * into PreflightSummary's verdict, headline and problem list. m_uplinkState tracks the uplink test
 * (0 not run, 1 running, 2 done) and keeps a second test from starting while one runs. backendOf
 * binds the callbacks to an SdkWrapper by reference, so the wrapper must outlive them.
 */
#include "controller/PreflightSteps.h"

#include <vector>

#include "controller/MicrophoneMeter.h"
#include "controller/SilenceDetector.h"
#include "session/CUserInfo.h"

namespace {

using Lister = int (SdkWrapper::*)(std::vector<DeviceEntry>&);

std::string nameInUse(SdkWrapper& wrapper, Lister lister, const std::string& currentId) {
    std::vector<DeviceEntry> devices;
    (wrapper.*lister)(devices);
    for (const DeviceEntry& entry : devices) {
        if (entry.id == currentId) {
            // A device without a name shows its id; an id not found in the list gives an empty
            // name.
            return entry.name.empty() ? entry.id : entry.name;
        }
    }
    return std::string();
}

}  // namespace

PreflightSteps::PreflightSteps(Backend backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)) {}

PreflightSteps::Backend PreflightSteps::backendOf(SdkWrapper& wrapper) {
    Backend backend;
    // Captures the wrapper by reference, as do the other callbacks made here.
    backend.devices = [&wrapper] {
        Devices devices;
        devices.camera = nameInUse(wrapper, &SdkWrapper::listCameras, wrapper.currentCameraId());
        devices.microphone = nameInUse(wrapper, &SdkWrapper::listMics, wrapper.currentMicId());
        devices.speaker = nameInUse(wrapper, &SdkWrapper::listPlayers, wrapper.currentPlayerId());
        return devices;
    };
    backend.playTone = [&wrapper](int frequencyHz, int durationMs) {
        return wrapper.playTestTone(frequencyHz, durationMs);
    };
    backend.testUplink = [&wrapper](int durationMs) { return wrapper.testUplink(durationMs); };
    return backend;
}

void PreflightSteps::begin() {
    const Devices devices = m_backend.devices ? m_backend.devices() : Devices{};
    // The camera's open result outlives a check: it is not tried again by checking.
    const int cameraOpenResult = m_findings.cameraOpenResult;
    m_findings = PreflightFindings{};
    m_findings.cameraName = devices.camera;
    m_findings.microphoneName = devices.microphone;
    m_findings.speakerName = devices.speaker;
    m_findings.cameraOpenResult = cameraOpenResult;
    // Only a finished test is cleared so it can run again; a test still running (state 1) is kept,
    // and its result lands in the fresh findings.
    if (m_uplinkState == 2) {
        m_uplinkState = 0;
    }
    m_allGood = false;
    m_headline.clear();
    m_problems.clear();
    emit devicesChanged();
    emit microphoneHeardChanged();
    emit speakerAnswerChanged();
    emit uplinkChanged();
    emit summaryChanged();
}

bool PreflightSteps::playTone() {
    // Without a playTone backend this is false, as is any nonzero return from it.
    return m_backend.playTone && m_backend.playTone(kToneFrequencyHz, kToneDurationMs) == 0;
}

void PreflightSteps::answerSpeaker(bool heard) {
    m_findings.speaker = heard ? PreflightFindings::SpeakerAnswer::Heard
                               : PreflightFindings::SpeakerAnswer::NotHeard;
    emit speakerAnswerChanged();
}

bool PreflightSteps::testConnection() {
    // A call while a test runs reports success without starting another test.
    if (m_uplinkState == 1) {
        return true;
    }
    // A missing backend counts as failure code 1.
    const int started = m_backend.testUplink ? m_backend.testUplink(kUplinkTestMs) : 1;
    if (started == 0) {
        m_uplinkState = 1;
    } else {
        // A refused start is recorded at once as a finished test with that code and zero rates.
        m_uplinkState = 2;
        m_findings.uplinkTested = true;
        m_findings.uplinkResult = started;
        m_findings.measuredKbps = 0;
        m_findings.neededKbps = 0;
    }
    emit uplinkChanged();
    return started == 0;
}

void PreflightSteps::uplinkTested(avengine::AVContext::UplinkTestResult result) {
    m_uplinkState = 2;
    m_findings.uplinkTested = true;
    m_findings.uplinkResult = result.result;
    m_findings.measuredKbps = result.measuredKbps;
    m_findings.neededKbps = result.neededKbps;
    emit uplinkChanged();
}

void PreflightSteps::noteMicrophoneLevel(double rmsDbfs) {
    // Heard is latched: later quiet readings in the same check do not clear it, and only begin()
    // does.
    if (!m_findings.microphoneHeard && rmsDbfs >= SilenceDetector::kSilentBelowDbfs) {
        m_findings.microphoneHeard = true;
        emit microphoneHeardChanged();
    }
}

void PreflightSteps::noteCameraResult(int code) {
    // Kept across begin(), so the last open result stands until another camera open reports one.
    m_findings.cameraOpenResult = code;
}

void PreflightSteps::finish() {
    const PreflightSummary summary(m_findings);
    m_allGood = summary.allGood();
    m_headline = QString::fromStdString(summary.headline());
    // Rebuilt from scratch on each finish, so calling it twice with unchanged findings gives the
    // same list.
    m_problems.clear();
    for (const std::string& problem : summary.problems()) {
        m_problems << QString::fromStdString(problem);
    }
    emit summaryChanged();
}

// Each call adds a new set of connections, so calling it twice for the same objects makes every
// handler run twice per signal.
void connectPreflight(PreflightSteps& steps, CUserInfo& session, MicrophoneMeter& meter) {
    // Both session signals are emitted on the library's threads: queued to the steps' thread.
    QObject::connect(&session, &CUserInfo::uplink_tested_back, &steps,
                     &PreflightSteps::uplinkTested);
    QObject::connect(&session, &CUserInfo::open_camera_back, &steps,
                     [&steps](int code, avengine::AVDevice::DeviceOperation operation) {
                         // Only results of opening the camera count; other operations reported on
                         // this signal are ignored.
                         if (operation == avengine::AVDevice::DeviceOperationOpen) {
                             steps.noteCameraResult(code);
                         }
                     });
    // Each level change, which happens at most every 50 ms while a microphone is open, offers the
    // current RMS to noteMicrophoneLevel.
    QObject::connect(&meter, &MicrophoneMeter::levelChanged, &steps,
                     [&steps, &meter] { steps.noteMicrophoneLevel(meter.rmsDbfs()); });
}
