#include "controller/LivePolling.h"

#include <QTimer>

#include "controller/JsonText.h"
#include "platform/MicrophoneLevel.h"
#include "webapi/CWebApi.h"

namespace {

// Every microphone tick pulls the microphone back to these, undoing any automatic gain.
constexpr float kMicrophoneVolume = 0.8f;
constexpr float kMicrophoneBoostDecibels = 0.0f;
// The questions poll reads the first page of open questions, as many as the screen lists.
constexpr int kQuestionPage = 0;
constexpr int kQuestionPageSize = 100;

// Styled JSON for QML, or a null text when the platform gave nothing.
QString textOf(const Json::Value& value) {
    return value.isNull() ? QString() : styledJson(value);
}

}  // namespace

LivePolling::LivePolling(CWebApi* api, MicrophoneInUse microphoneInUse)
    : m_api(api), m_microphoneInUse(std::move(microphoneInUse)) {
    qRegisterMetaType<Json::Value>("Json::Value");
    m_thread.setObjectName(QStringLiteral("live-polling"));
    // One request thread per network task is all that may ever be in flight.
    m_requests.setMaxThreadCount(3);
    for (std::size_t task = 0; task < kTaskCount; ++task) {
        // Children move to the polling thread with the object.
        QTimer* ticker = new QTimer(this);
        connect(ticker, &QTimer::timeout, this, [this, task] { run(static_cast<Task>(task)); });
        m_timers[task] = ticker;
    }
    applyIntervals();
    moveToThread(&m_thread);
}

LivePolling::~LivePolling() {
    stop();
}

void LivePolling::setIntervals(const Intervals& intervals) {
    QMetaObject::invokeMethod(
        this,
        [this, intervals] {
            m_intervals = intervals;
            applyIntervals();
        },
        Qt::QueuedConnection);
}

void LivePolling::startHeartbeat(const LiveCallContext& context) {
    ensureRunning();
    QMetaObject::invokeMethod(
        this,
        [this, context] {
            takeContext(context);
            turnOn(Task::Heartbeat);
            turnOn(Task::Microphone);
            run(Task::Heartbeat);
        },
        Qt::QueuedConnection);
}

void LivePolling::startPolls(const LiveCallContext& context) {
    ensureRunning();
    QMetaObject::invokeMethod(
        this,
        [this, context] {
            takeContext(context);
            if (!timer(Task::Heartbeat)->isActive()) {
                turnOn(Task::Heartbeat);
                turnOn(Task::Microphone);
                run(Task::Heartbeat);
            }
            turnOn(Task::Audience);
            turnOn(Task::Questions);
        },
        Qt::QueuedConnection);
}

void LivePolling::runNow(Task task, const LiveCallContext& context) {
    ensureRunning();
    QMetaObject::invokeMethod(
        this,
        [this, task, context] {
            takeContext(context);
            run(task);
        },
        Qt::QueuedConnection);
}

void LivePolling::stop() {
    if (!m_thread.isRunning()) {
        return;
    }
    // The run's results are retired before its requests are aborted: an aborted request posts
    // its failure behind this, so that it never counts as the platform failing.
    QMetaObject::invokeMethod(
        this, [this] { ++m_generation; }, Qt::QueuedConnection);
    // Requests in flight end within one wait slice of the transport instead of at their timeout.
    m_abort.abort();
    QMetaObject::invokeMethod(
        this, [this] { endRun(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void LivePolling::ensureRunning() {
    if (m_thread.isRunning()) {
        return;
    }
    m_abort.reset();
    m_thread.start();
}

void LivePolling::takeContext(const LiveCallContext& context) {
    m_context = context;
    m_context.abort = &m_abort;
}

void LivePolling::applyIntervals() {
    const auto milliseconds = [](std::chrono::milliseconds interval) {
        return static_cast<int>(interval.count());
    };
    timer(Task::Heartbeat)->setInterval(milliseconds(m_intervals.heartbeat));
    timer(Task::Audience)->setInterval(milliseconds(m_intervals.audience));
    timer(Task::Questions)->setInterval(milliseconds(m_intervals.questions));
    timer(Task::Microphone)->setInterval(milliseconds(m_intervals.microphone));
}

void LivePolling::turnOn(Task task) {
    if (task == Task::Microphone && !m_microphoneInUse) {
        return;
    }
    timer(task)->start();
}

void LivePolling::run(Task task) {
    if (task == Task::Microphone) {
        levelMicrophone();
        return;
    }
    // A run still in flight means the platform is slow: this tick is skipped, not queued.
    if (m_api == nullptr || inFlight(task)) {
        return;
    }
    inFlight(task) = true;
    const LiveCallContext context = m_context;
    const unsigned generation = m_generation;
    m_requests.start([this, task, context, generation] {
        const Outcome outcome = request(task, context);
        QMetaObject::invokeMethod(
            this, [this, task, generation, outcome] { finish(task, generation, outcome); },
            Qt::QueuedConnection);
    });
}

LivePolling::Outcome LivePolling::request(Task task, const LiveCallContext& context) const {
    Outcome outcome;
    switch (task) {
        case Task::Heartbeat:
            outcome.answered = m_api->UpdateRoomLiving(context).answered;
            break;
        case Task::Audience: {
            const CWebApi::LiveReply members = m_api->GetLivingMembers(context);
            const CWebApi::LiveReply figures = m_api->GetLiveDataInfo(context);
            outcome.answered = members.answered && figures.answered;
            // The styling of a large audience is work better done here than on the GUI thread.
            outcome.members = textOf(members.value);
            outcome.figures = textOf(figures.value);
            break;
        }
        case Task::Questions: {
            CWebApi::LiveReply questions =
                m_api->GetAskQueList(context, kQuestionPage, kQuestionPageSize);
            outcome.answered = questions.answered;
            outcome.page = std::move(questions.value);
            break;
        }
        case Task::Microphone:
            break;
    }
    return outcome;
}

void LivePolling::finish(Task task, unsigned generation, const Outcome& outcome) {
    if (generation != m_generation) {
        return;  // a result of a run that has ended since
    }
    inFlight(task) = false;
    if (task == Task::Audience) {
        emit audiencePolled(outcome.members, outcome.figures);
    } else if (task == Task::Questions) {
        emit questionsPolled(outcome.page);
    }
    if (outcome.answered != m_reachable) {
        m_reachable = outcome.answered;
        emit platformReachableChanged(m_reachable);
    }
}

void LivePolling::levelMicrophone() {
    if (!m_microphoneInUse) {
        return;
    }
    // The microphone in use changes with a pick and when the library falls back to another one.
    const std::string current = m_microphoneInUse();
    if (current != m_microphoneLevelDeviceId ||
        (m_microphoneLevel == nullptr && !current.empty())) {
        m_microphoneLevelDeviceId = current;
        // Without a microphone in use there is nothing of the teacher's to pull back.
        m_microphoneLevel =
            current.empty() ? nullptr : platform::MicrophoneLevel::forDevice(current);
    }
    if (m_microphoneLevel == nullptr) {
        return;
    }
    m_microphoneLevel->setBoostDecibels(kMicrophoneBoostDecibels);
    m_microphoneLevel->setVolumeScalar(kMicrophoneVolume);
}

void LivePolling::endRun() {
    for (QTimer* ticker : m_timers) {
        ticker->stop();
    }
    // The requests were aborted: they end promptly, and their results are dropped (stop() retired
    // the run's generation before aborting them).
    m_requests.waitForDone();
    m_inFlight.fill(false);
    // The sound server's controls belong to this thread: released here, made again next run.
    m_microphoneLevel.reset();
    m_microphoneLevelDeviceId.clear();
    thread()->quit();
}
