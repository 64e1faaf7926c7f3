/*
 * Keeps the capture sources listed now and the target in force, and turns the teacher's picks into
 * targets through the backend. refresh lists the sources, dropping this program's own windows.
 * chooseSource and chooseRegion build a target and hand it to apply, which commits it only when
 * the backend accepts it and stores the matching ShareChoice when it differs from the remembered
 * one. applyRemembered resolves the stored choice against a fresh list at the room's entry.
 * targetLost records the monitor the capture fell back to and tells the teacher.
 */
#include "controller/ShareSources.h"

#include <QGuiApplication>
#include <QVariantMap>
#include <QWindow>
#include <algorithm>

#include "app/Logging.h"
#include "controller/DeviceNotices.h"

namespace {
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}
}  // namespace

ShareSources::ShareSources(Backend backend, Memory memory, DeviceNotices& notices, QObject* parent)
    : QObject(parent),
      m_backend(std::move(backend)),
      m_memory(std::move(memory)),
      m_notices(notices),
      m_remembered(ShareChoice::fromText(m_memory.remembered)) {}

QVariantList ShareSources::sources() const {
    QVariantList list;
    for (const avengine::AVCaptureSource& source : m_sources) {
        QVariantMap entry;
        entry.insert(QStringLiteral("sourceId"), fromUtf8(source.id));
        entry.insert(QStringLiteral("kind"), source.kind == avengine::AVCaptureSource::Window
                                                 ? QStringLiteral("window")
                                                 : QStringLiteral("monitor"));
        entry.insert(QStringLiteral("title"), fromUtf8(source.title));
        entry.insert(QStringLiteral("application"), fromUtf8(source.application));
        entry.insert(QStringLiteral("x"), source.left);
        entry.insert(QStringLiteral("y"), source.top);
        entry.insert(QStringLiteral("width"), source.width);
        entry.insert(QStringLiteral("height"), source.height);
        entry.insert(QStringLiteral("primary"), source.primary);
        list << entry;
    }
    return list;
}

QString ShareSources::chosenLabel() const {
    switch (m_target.kind) {
        case avengine::AVCaptureTarget::Region:
            // The size comes from the exclusive edges: left 100 and right 900 give a width of 800.
            return QStringLiteral("区域 %1×%2")
                .arg(m_target.right - m_target.left)
                .arg(m_target.bottom - m_target.top);
        case avengine::AVCaptureTarget::Window:
            if (const avengine::AVCaptureSource* window = find(m_target.sourceId)) {
                return QStringLiteral("窗口：") + fromUtf8(window->title);
            }
            // The window is no longer listed, so its title is unknown.
            return QStringLiteral("窗口");
        case avengine::AVCaptureTarget::Monitor:
            break;
    }
    // An empty source id finds the primary monitor, so the default target is still labelled with
    // that monitor's name.
    const avengine::AVCaptureSource* monitor = find(m_target.sourceId);
    return monitor ? QStringLiteral("整个屏幕 ") + fromUtf8(monitor->title)
                   : QStringLiteral("整个屏幕");
}

namespace {
// The program's own windows ("window:" and the number in hexadecimal), which are not offered.
bool isOwnWindow(const avengine::AVCaptureSource& source) {
    if (source.kind != avengine::AVCaptureSource::Window) {
        return false;
    }
    // Takes the part after the first ':' and parses it as hexadecimal. An id that does not parse
    // is kept as a foreign window.
    const QString number = QString::fromStdString(source.id).section(':', 1);
    bool parsed = false;
    const qulonglong id = number.toULongLong(&parsed, 16);
    if (!parsed) {
        return false;
    }
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [id](QWindow* window) {
        // Checking handle() first means winId() is only asked of windows that already have a
        // native window.
        return window->handle() != nullptr && static_cast<qulonglong>(window->winId()) == id;
    });
}
}  // namespace

void ShareSources::refresh() {
    std::vector<avengine::AVCaptureSource> sources;
    // A failed listing leaves the list empty rather than half-filled.
    if (m_backend.list(sources) != 0) {
        sources.clear();
    }
    sources.erase(std::remove_if(sources.begin(), sources.end(), isOwnWindow), sources.end());
    m_sources = std::move(sources);
    emit sourcesChanged();
    // chosenLabel looks titles up in the list, so the label may change even when the target did
    // not.
    emit chosenChanged();
}

const avengine::AVCaptureSource* ShareSources::find(const std::string& sourceId) const {
    for (const avengine::AVCaptureSource& source : m_sources) {
        // The primary monitor stands for the empty id.
        if (source.id == sourceId ||
            (sourceId.empty() && source.kind == avengine::AVCaptureSource::Monitor &&
             source.primary)) {
            return &source;
        }
    }
    return nullptr;
}

bool ShareSources::chooseSource(const QString& sourceId) {
    const avengine::AVCaptureSource* source = find(sourceId.toStdString());
    // An empty id would match the primary monitor through find, but it is refused as a pick.
    if (source == nullptr || sourceId.isEmpty()) {
        return false;
    }
    avengine::AVCaptureTarget target;
    target.kind = source->kind == avengine::AVCaptureSource::Window
                      ? avengine::AVCaptureTarget::Window
                      : avengine::AVCaptureTarget::Monitor;
    target.sourceId = source->id;
    return apply(target, ShareChoice::forSource(*source));
}

bool ShareSources::chooseRegion(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    avengine::AVCaptureTarget target;
    target.kind = avengine::AVCaptureTarget::Region;
    target.left = x;
    target.top = y;
    target.right = x + width;
    target.bottom = y + height;
    return apply(target, ShareChoice::forRegion(x, y, x + width, y + height));
}

bool ShareSources::apply(const avengine::AVCaptureTarget& target, const ShareChoice& choice) {
    // On refusal, the target, the remembered choice and the signals are all left untouched.
    if (m_backend.setTarget(target) != 0) {
        return false;
    }
    m_target = target;
    // Storing only on change avoids rewriting the setting when the same source is picked again.
    if (!(choice == m_remembered)) {
        m_remembered = choice;
        m_memory.remember(choice.toText());
    }
    emit chosenChanged();
    return true;
}

void ShareSources::applyRemembered() {
    refresh();
    const avengine::AVCaptureTarget target = m_remembered.resolve(m_sources);
    // If the backend refuses the target, m_target keeps its earlier value. chosenChanged is still
    // emitted because refresh replaced the list.
    if (m_backend.setTarget(target) == 0) {
        m_target = target;
    }
    emit chosenChanged();
}

void ShareSources::targetLost(const QString& monitorSourceId) {
    refresh();
    // m_remembered is not touched, so the next applyRemembered looks for the program's window
    // again.
    m_target = avengine::AVCaptureTarget();
    m_target.sourceId = monitorSourceId.toStdString();
    emit chosenChanged();
    // The label is built after the list and the target are updated, so it names the monitor the
    // capture went on with.
    const QString notice = QStringLiteral("共享的窗口已关闭，现在共享") + chosenLabel();
    writeDirectLog(notice);
    m_notices.tell(notice);
}
