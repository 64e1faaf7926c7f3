/*
 * Drives MDownload against local HTTP servers. A download whose SHA-256 matches must be stored in
 * the current directory under a reduced name and handed to an updater; any failure must store
 * nothing and start nothing. initTestCase starts the PlatformStandIn process once and uploads the
 * archives. init gives each test a fresh temporary folder, makes its work subfolder current and
 * writes a recording script as the updater. Each download runs inside the event loop through
 * runDownload, and the script's .args record shows how the updater was started.
 */
#include <httplib.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <thread>

#include "PlatformStandIn.h"
#include "UpdateTestSupport.h"
#include "update/MDownload.h"
#include "update/UpdateArchive.h"

namespace {

// Deterministic bytes that vary along the buffer, so a stored file that is truncated or shifted
// compares unequal.
QByteArray patternBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes.data()[i] = char((unsigned(i) * 7919u) >> 3);
    }
    return bytes;
}

// Gives lower-case hex, as toHex does. The success test passes it upper-cased and expects the
// updater to receive this lower-case form.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A stand-in updater that records its working directory and arguments, one per line, in
// "<script>.args" (renamed into place, so the file is complete when it appears).
QString writeRecordingUpdater(const QString& folder) {
    // The script writes .args.tmp and then renames it, so waitForFile, which only looks for the
    // name, never reads a half-written record. Only the owner may run it.
    const QString path = folder + QStringLiteral("/fake-updater");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return QString();
    }
    script.write(
        "#!/bin/sh\n"
        "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.args.tmp\"\n"
        "mv \"$0.args.tmp\" \"$0.args\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Runs one download the way the client does, inside the application's event loop: a download
// that is handed over ends the loop with 0; a refusal (download_fail with -1) ends it with 1.
int runDownload(MDownload& download, const QString& url) {
    // guard is the context of the connection and of the deferred start, so both are dropped when
    // runDownload returns and cannot fire into a later run.
    QObject guard;
    QObject::connect(&download, &MDownload::download_fail, &guard, [](int code) {
        // Network error codes, which refusesWithoutStoringOrStarting expects before -1, leave the
        // loop running.
        if (code == -1) {
            QCoreApplication::exit(1);
        }
    });
    // Ends the loop with 2 after 30 s, so a download that neither hands over nor refuses fails the
    // comparison instead of hanging the test.
    QTimer hangGuard;
    hangGuard.setSingleShot(true);
    QObject::connect(&hangGuard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    hangGuard.start(30000);
    // Deferred until exec() runs, because exit() only ends a loop that is already running.
    QTimer::singleShot(0, &guard, [&download, url] { download.startDownload(url); });
    return QCoreApplication::exec();
}

}  // namespace

class MDownloadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storesTheVerifiedArchiveAndStartsTheUpdater_data();
    void storesTheVerifiedArchiveAndStartsTheUpdater();
    void refusesWithoutStoringOrStarting_data();
    void refusesWithoutStoringOrStarting();
    void keepsAHostileNameInTheCurrentDirectory_data();
    void keepsAHostileNameInTheCurrentDirectory();
    void reducesTheStoredName_data();
    void reducesTheStoredName();

private:
    QStringList updaterRecord() const;

    PlatformStandIn m_platform;
    // 300 KiB of patterned bytes. It is the body of every served archive except the empty one, and
    // the expected content of each stored file.
    const QByteArray m_archive = patternBytes(300 * 1024);
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_work;
    QString m_updater;
    // The directory that was current before init, restored in cleanup so the next test does not
    // start in a removed folder.
    QString m_previousDir;
};

void MDownloadTest::initTestCase() {
    QVERIFY(m_platform.start(QStringLiteral(VANTREL_PLATFORM_PATH)));
    QVERIFY(m_platform.putArchive(QStringLiteral("pkg_2.zip"), m_archive));
    // An archive named "download" gives a route whose last segment has no dot.
    QVERIFY(m_platform.putArchive(QStringLiteral("download"), m_archive));
    QVERIFY(m_platform.putArchive(QStringLiteral("broken.zip"), m_archive));
    QVERIFY(m_platform.putArchive(QStringLiteral("empty.zip"), QByteArray()));
    // Makes the broken.zip route answer 500 although its archive exists, for the httpError row.
    QVERIFY(m_platform.postAdmin(
        QStringLiteral("faults"),
        QJsonObject{{QStringLiteral("path"), QStringLiteral("download/broken.zip")},
                    {QStringLiteral("status"), 500}}));
}

void MDownloadTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_work = m_folder->path() + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(m_work));
    m_updater = writeRecordingUpdater(m_folder->path());
    QVERIFY(!m_updater.isEmpty());
    m_previousDir = QDir::currentPath();
    // Stored files land in the current directory, so making m_work current lets each test inspect
    // only what its own download wrote.
    QVERIFY(QDir::setCurrent(m_work));
}

void MDownloadTest::cleanup() {
    QDir::setCurrent(m_previousDir);
    // Removing the folder deletes work, the script and its record, so no test reads another test's
    // .args.
    m_folder.reset();
}

QStringList MDownloadTest::updaterRecord() const {
    QFile record(m_updater + QStringLiteral(".args"));
    // Empty when the script has not run within 20 s. Callers then fail on the record's size or on
    // a missing entry.
    if (!waitForFile(record.fileName(), 20000) || !record.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Entries are the working directory, then each argument in order.
    return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void MDownloadTest::storesTheVerifiedArchiveAndStartsTheUpdater_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("storedName");
    QTest::newRow("namedArchive") << "download/pkg_2.zip"
                                  << "pkg_2.zip";
    // The route's last segment has no dot, so the stored name falls back to the default archive
    // name.
    QTest::newRow("nameWithoutDot") << "download/download"
                                    << "vantrel_pc.zip";
}

void MDownloadTest::storesTheVerifiedArchiveAndStartsTheUpdater() {
    QFETCH(QString, route);
    QFETCH(QString, storedName);
    MDownload download(nullptr, m_updater);
    // An upper-case digest is accepted, and the last record entry must still be the lower-case
    // one.
    download.setArchiveSha256(sha256Of(m_archive).toUpper());
    QSignalSpy progress(&download, &MDownload::download_progess);
    QSignalSpy failures(&download, &MDownload::download_fail);

    QCOMPARE(runDownload(download, m_platform.baseUrl() + route), 0);

    QVERIFY(failures.isEmpty());
    QVERIFY(!progress.isEmpty());
    // The last progress report gives received and total both equal to the archive size.
    QCOMPARE(progress.last().at(0).toLongLong(), qlonglong(m_archive.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qlonglong(m_archive.size()));
    QFile stored(m_work + QLatin1Char('/') + storedName);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), m_archive);

    const QStringList record = updaterRecord();
    // Six entries: working directory, stored name, client name, application directory, this
    // process's id and the lower-case digest.
    QCOMPARE(record.size(), 6);
    // Both sides are canonicalized, because the script's pwd and the temporary path may differ by
    // symbolic links.
    QCOMPARE(QDir(record.at(0)).canonicalPath(), QDir(m_work).canonicalPath());
    QCOMPARE(record.at(1), storedName);
    QCOMPARE(record.at(2), QStringLiteral("vantrel_pc"));
    QCOMPARE(record.at(3), QCoreApplication::applicationDirPath());
    QCOMPARE(record.at(4), QString::number(QCoreApplication::applicationPid()));
    QCOMPARE(record.at(5), sha256Of(m_archive));
}

void MDownloadTest::refusesWithoutStoringOrStarting_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<int>("networkError");
    const QString good = sha256Of(m_archive);
    // An empty body is refused even though its digest matches. A missing digest, or one of 63 hex
    // characters, is refused even for a good archive.
    QTest::newRow("emptyDownload") << "download/empty.zip" << sha256Of(QByteArray()) << 0;
    QTest::newRow("httpError") << "download/broken.zip" << good
                               << int(QNetworkReply::InternalServerError);
    QTest::newRow("notFound") << "download/missing.zip" << good
                              << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("digestMismatch") << "download/pkg_2.zip" << sha256Of("other") << 0;
    QTest::newRow("noDigest") << "download/pkg_2.zip" << QString() << 0;
    QTest::newRow("malformedDigest") << "download/pkg_2.zip" << good.left(63) << 0;
}

void MDownloadTest::refusesWithoutStoringOrStarting() {
    QFETCH(QString, route);
    QFETCH(QString, sha256);
    QFETCH(int, networkError);
    MDownload download(nullptr, m_updater);
    download.setArchiveSha256(sha256);
    QSignalSpy failures(&download, &MDownload::download_fail);

    QCOMPARE(runDownload(download, m_platform.baseUrl() + route), 1);

    QList<int> codes;
    for (const QList<QVariant>& failure : failures) {
        codes << failure.at(0).toInt();
    }
    QList<int> expected;
    // Only HTTP failures report their QNetworkReply error first; every refusal ends with -1.
    if (networkError != 0) {
        expected << networkError;
    }
    expected << -1;
    QCOMPARE(codes, expected);
    // Hidden and system entries are included, so a partial or temporary file left in work also
    // fails the check.
    QCOMPARE(QDir(m_work).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QVERIFY(!QFile::exists(m_updater + QStringLiteral(".args")));
}

void MDownloadTest::keepsAHostileNameInTheCurrentDirectory_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("storedName");
    // Percent-encoded separators decode inside the last segment, and only the part after them is
    // kept. A name of only dots falls back to the default, and a leading dot is dropped so the
    // file is not hidden.
    QTest::newRow("encodedSlash") << "/dl/..%2Fevil.zip"
                                  << "evil.zip";
    QTest::newRow("encodedDots") << "/dl/%2e%2e"
                                 << "vantrel_pc.zip";
    QTest::newRow("encodedBackslash") << "/dl/..%5Cevil.zip"
                                      << "evil.zip";
    QTest::newRow("hiddenName") << "/dl/.evil.zip"
                                << "evil.zip";
}

void MDownloadTest::keepsAHostileNameInTheCurrentDirectory() {
    QFETCH(QString, path);
    QFETCH(QString, storedName);
    // The stand-in only serves plain names, so a server that answers any path stands in here.
    httplib::Server server;
    // One request per connection, so that stopping the server need not wait out a keep-alive.
    server.set_keep_alive_max_count(1);
    server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(m_archive.constData(), size_t(m_archive.size()),
                             "application/octet-stream");
    });
    // Picks a free port and returns it, or a negative value on failure.
    const int port = server.bind_to_any_port("127.0.0.1");
    QVERIFY(port > 0);
    // listen_after_bind blocks this thread until stop(), while the event loop runs on the test's
    // own thread.
    std::thread serving([&server] { server.listen_after_bind(); });

    MDownload download(nullptr, m_updater);
    download.setArchiveSha256(sha256Of(m_archive));
    const int result =
        runDownload(download, QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    // Stopped and joined before any QCOMPARE, because a failing check returns early, and
    // destroying a joinable std::thread calls std::terminate.
    server.stop();
    serving.join();

    QCOMPARE(result, 0);
    QCOMPARE(updaterRecord().value(1), storedName);
    // Exactly one file in work, and only the script and its record one level up, so nothing was
    // written above the current directory.
    QCOMPARE(QDir(m_work).entryList(QDir::Files | QDir::Hidden), QStringList{storedName});
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("fake-updater"), QStringLiteral("fake-updater.args")}));
}

void MDownloadTest::reducesTheStoredName_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("storedName");
    QTest::newRow("plain") << "http://h/files/pkg_2.zip"
                           << "pkg_2.zip";
    QTest::newRow("noDot") << "http://h/update/download"
                           << "vantrel_pc.zip";
    QTest::newRow("noPath") << "http://h"
                            << "vantrel_pc.zip";
    QTest::newRow("trailingSlash") << "http://h/files/"
                                   << "vantrel_pc.zip";
    QTest::newRow("dotDot") << "http://h/files/.."
                            << "vantrel_pc.zip";
    // Decoding comes before reduction: %2e%2e%2f becomes ../ and only x.zip, after the last
    // separator, is kept. A backslash counts as a separator too.
    QTest::newRow("encodedParent") << "http://h/files/%2e%2e%2fx.zip"
                                   << "x.zip";
    QTest::newRow("backslashes") << "http://h/files/..%5c..%5cx.zip"
                                 << "x.zip";
    QTest::newRow("leadingDots") << "http://h/files/...profile.zip"
                                 << "profile.zip";
    // A decoded newline and NUL are removed rather than replaced.
    QTest::newRow("controlCharacters") << "http://h/files/a%0a%00b.zip"
                                       << "ab.zip";
    QTest::newRow("queryIgnored") << "http://h/files/pkg.zip?x=../../y.zip"
                                  << "pkg.zip";
    // A 304-character name is replaced by the default rather than truncated.
    QTest::newRow("overlong") << QStringLiteral("http://h/") + QString(300, QLatin1Char('a')) +
                                     QStringLiteral(".zip")
                              << "vantrel_pc.zip";
}

void MDownloadTest::reducesTheStoredName() {
    QFETCH(QString, url);
    QFETCH(QString, storedName);
    QCOMPARE(update_archive::storedFileName(QUrl(url)), storedName);
}

QTEST_GUILESS_MAIN(MDownloadTest)
#include "MDownloadTest.moc"
