#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <memory>

#include "app/ClientResources.h"
#include "app/CrashReporter.h"
#include "app/DeferredScreens.h"
#include "app/Fonts.h"
#include "app/Globals.h"
#include "app/Logging.h"
#include "app/OwnWindowsExclusion.h"
#include "app/QtTranslations.h"
#include "app/SmoothnessProbe.h"
#include "app/StartupProbe.h"
#include "app/VersionCheck.h"
#include "controller/ConnectionHealth.h"
#include "controller/ConnectionHealthFeed.h"
#include "controller/DirectOpt.h"
#include "controller/MicrophoneMeter.h"
#include "controller/PreflightSteps.h"
#include "controller/RecordingFiles.h"
#include "controller/ShareThumbnails.h"
#include "session/CUserInfo.h"
#include "update/MDownload.h"
#include "video/PaintedItem.h"
#include "webapi/CWebApi.h"

namespace {
/// The share picker's pictures, taken through the session's audio/video library.
ShareThumbnails* makeShareThumbnails() {
    return new ShareThumbnails(
        [](const std::string& sourceId, int maxWidth, int maxHeight, std::vector<std::uint8_t>& bgr,
           int& width, int& height) {
            return g_userInfo->avWrapper.captureThumbnail(sourceId, maxWidth, maxHeight, bgr, width,
                                                          height);
        },
        [] {
            std::vector<avengine::AVCaptureSource> sources;
            g_userInfo->avWrapper.listCaptureSources(sources);
            std::vector<ShareThumbnails::Monitor> monitors;
            for (const avengine::AVCaptureSource& source : sources) {
                if (source.kind == avengine::AVCaptureSource::Monitor) {
                    monitors.push_back(
                        {source.id, QRect(source.left, source.top, source.width, source.height)});
                }
            }
            return monitors;
        });
}
}  // namespace

int main(int argc, char* argv[]) {
    setUpLogging();
    InstallCrashFilter();

    // The four process-wide objects; they live until the process ends. The session store comes
    // first because the controller connects to its signals while it is constructed.
    g_userInfo = new CUserInfo();
    g_webApi = new CWebApi();
    g_webApi->SetSession(g_userInfo);
    g_directOpt = new DirectOpt();
    g_download = new MDownload();

    // A widgets application, because the message boxes the teacher must see are widget dialogs.
    QApplication app(argc, argv);
    // Qt's own texts, such as the message boxes' "OK", in the language of the client's texts.
    const QtTranslations qtTranslations(qtTextLocale(QLocale::system()));
    installFontFallbacks();
    useNativeTextRendering();
    registerClientResources();
    qmlRegisterType<PaintedItem>("an.qml.Controls", 1, 0, "Paint_Bitmap");

    // The links' light of the live screen, fed from the session; both outlive the QML engine.
    ConnectionHealth connectionHealth;
    ConnectionHealthFeed connectionHealthFeed(*g_userInfo, *g_directOpt, connectionHealth);
    // Where the recordings went, for the summary at the broadcast's end.
    RecordingFiles recordingFiles;
    QObject::connect(g_userInfo, &CUserInfo::record_stopped_back, &recordingFiles,
                     &RecordingFiles::add);

    // The microphone's level meter and the pre-flight check; both outlive the QML engine.
    MicrophoneMeter microphoneMeter(
        [](avengine::AVAudioLevel& level) { return g_userInfo->avWrapper.micLevel(level); },
        [] { return g_directOpt->is_direct(); });
    QObject::connect(g_directOpt, &DirectOpt::open_miced, &microphoneMeter,
                     &MicrophoneMeter::setMicrophoneOpen);
    PreflightSteps preflight(PreflightSteps::backendOf(g_userInfo->avWrapper));
    connectPreflight(preflight, *g_userInfo, microphoneMeter);

    // The program's own windows never show in what the screen share broadcasts.
    OwnWindowsExclusion ownWindowsExclusion([](std::vector<std::uint64_t> windows) {
        g_userInfo->avWrapper.setExcludedWindows(std::move(windows));
    });

    auto engine = std::make_unique<QQmlApplicationEngine>();
    // The engine owns the provider.
    engine->addImageProvider(QStringLiteral("share_thumbnail"), makeShareThumbnails());
    engine->rootContext()->setContextProperty(QStringLiteral("direct_opt"), g_directOpt);
    engine->rootContext()->setContextProperty(QStringLiteral("connection_health"),
                                              &connectionHealth);
    engine->rootContext()->setContextProperty(QStringLiteral("recording_files"), &recordingFiles);
    engine->rootContext()->setContextProperty(QStringLiteral("device_notices"),
                                              &g_directOpt->deviceNotices());
    engine->rootContext()->setContextProperty(QStringLiteral("mic_meter"), &microphoneMeter);
    engine->rootContext()->setContextProperty(QStringLiteral("preflight"), &preflight);
    engine->rootContext()->setContextProperty(QStringLiteral("update_opt"), g_download);
    engine->rootContext()->setContextProperty(QStringLiteral("share_sources"),
                                              &g_directOpt->shareSources());
    engine->rootContext()->setContextProperty(QStringLiteral("local_recording"),
                                              &g_directOpt->localRecording());
    engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
    const QList<QObject*> roots = engine->rootObjects();
    QQuickWindow* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    g_directOpt->setWindow(window);
    quitAfterFirstFrameWhenProbed(window);
    buildScreensAfterFirstFrame(window);
    SmoothnessProbe::startWhenAsked(window);

    // Asked once, before the event loop, so the login screen opens with the update offer in place.
    const Json::Value versionRecord = g_webApi->GetVersion();
    if (offersNewerVersion(versionRecord)) {
        // The download is refused unless the archive matches the digest the platform announced.
        g_download->setArchiveSha256(QString::fromStdString(archiveDigest(versionRecord)));
        emit g_directOpt->update_hint(versionRecordText(versionRecord));
    }

    const int exitCode = app.exec();
    engine.reset();
    return exitCode;
}
