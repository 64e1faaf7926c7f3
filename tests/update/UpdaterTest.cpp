/*
 * Runs the updater program on zip archives built by makeZip and checks the installation it leaves.
 * Each test gets a temporary root with work, where the archive is written, and app, an old
 * installation. runUpdater starts the updater from work with the archive, client name,
 * installation path, a client pid to wait for and the digest. The success test expects the release
 * merged over the old files and the client restarted. Refusal rows expect an exit code with app
 * untouched. The kill test accepts only a whole old or new tree.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

#include "UpdateTestSupport.h"
#include "ZipWriter.h"

namespace {

// A fake client: it records its version and working directory in "started" beside the
// installation when it runs.
QByteArray clientScript(const QString& root, const char* version) {
    // The script writes started.tmp and renames it, so waitForFile sees only a complete record.
    // The version and $PWD show which client ran and from where.
    return QStringLiteral(
               "#!/bin/sh\n"
               "printf '%s %s\\n' %1 \"$PWD\" > '%2/started.tmp'\n"
               "mv '%2/started.tmp' '%2/started'\n")
        .arg(QString::fromLatin1(version), root)
        .toUtf8();
}

// Deterministic pseudo-random bytes: the same size always gives the same bytes, so trees built in
// separate runs compare equal.
QByteArray noise(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return false;
    }
    file.close();
    // The owner execute bit is added to the existing permissions only when asked.
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the client the updater waits for has already exited or keeps running.
enum class Client { Ended, StillRunning };

// Every file and link under `folder` by relative path, with its content or link target.
QMap<QString, QByteArray> treeOf(const QString& folder) {
    QMap<QString, QByteArray> tree;
    // Only files and links are listed, so empty folders do not change the tree. A link maps to its
    // target text, not to the bytes it points at.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        tree.insert(QDir(folder).relativeFilePath(path),
                    info.isSymLink() ? info.symLinkTarget().toUtf8() : readFile(path));
    }
    return tree;
}

}  // namespace

class UpdaterTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replacesTheInstallationAndRestartsTheClient();
    void refusesAndKeepsTheOldInstallation_data();
    void refusesAndKeepsTheOldInstallation();
    void killedAtAnyMomentLeavesOneWholeInstallation();

private:
    void makeOldInstallation();
    int runUpdater(const QByteArray& archive, const QString& sha256, Client client);
    QString root() const { return m_folder->path(); }
    QString install() const { return root() + QStringLiteral("/app"); }
    QList<ZipEntry> newRelease() const;

    std::unique_ptr<QTemporaryDir> m_folder;
    // A member, so a client that keeps running outlives runUpdater and is killed in cleanup.
    QProcess m_runningClient;
};

void UpdaterTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir().mkpath(root() + QStringLiteral("/work")));
    makeOldInstallation();
}

void UpdaterTest::makeOldInstallation() {
    // Removes any earlier app first, so the kill test can rebuild the old installation before each
    // run.
    QVERIFY(QDir(install()).removeRecursively());
    QVERIFY(QDir().mkpath(install()));
    QVERIFY(
        writeFile(install() + QStringLiteral("/vantrel_pc"), clientScript(root(), "old"), true));
    QVERIFY(writeFile(install() + QStringLiteral("/lib.txt"), "old lib"));
    QVERIFY(writeFile(install() + QStringLiteral("/keep.txt"), "kept"));
}

void UpdaterTest::cleanup() {
    if (m_runningClient.state() != QProcess::NotRunning) {
        m_runningClient.kill();
        m_runningClient.waitForFinished();
    }
    m_folder.reset();
}

QList<ZipEntry> UpdaterTest::newRelease() const {
    // keep.txt is not in the release, so success must keep files the release does not list.
    // plugins/current links to data.bin in the same folder.
    return {{QStringLiteral("vantrel_pc"), clientScript(root(), "new"), ZipEntry::Kind::File, 0644},
            {QStringLiteral("lib.txt"), "new lib"},
            {QStringLiteral("plugins/"), {}, ZipEntry::Kind::Folder, 0755},
            {QStringLiteral("plugins/data.bin"), noise(20000)},
            {QStringLiteral("plugins/current"), "data.bin", ZipEntry::Kind::SymbolicLink, 0777}};
}

int UpdaterTest::runUpdater(const QByteArray& archive, const QString& sha256, Client client) {
    const QString work = root() + QStringLiteral("/work");
    if (!writeFile(work + QStringLiteral("/update.zip"), archive)) {
        return -1;
    }
    // The client to wait for: one that has ended already, or one that keeps running.
    QProcess ended;
    // An ended client is started and awaited here, so its pid is that of a finished process. A
    // running one sleeps 60 s in m_runningClient.
    QProcess& process = client == Client::Ended ? ended : m_runningClient;
    process.start(QStringLiteral("sleep"),
                  {client == Client::Ended ? QStringLiteral("0") : QStringLiteral("60")});
    if (!process.waitForStarted()) {
        return -1;
    }
    const qint64 pid = process.processId();
    if (client == Client::Ended && !process.waitForFinished()) {
        return -1;
    }
    QProcess updater;
    updater.setWorkingDirectory(work);
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    // Arguments: the archive relative to work, the client name, the installation path, the pid to
    // wait for, the digest, and a final "1".
    updater.start(QStringLiteral(VANTREL_UPDATE_PATH),
                  {QStringLiteral("update.zip"), QStringLiteral("vantrel_pc"), install(),
                   QString::number(pid), sha256, QStringLiteral("1")});
    // -1 marks a failure of the test's own setup or of the run, kept apart from the updater's exit
    // codes.
    if (!updater.waitForFinished(30000) || updater.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return updater.exitCode();
}

void UpdaterTest::replacesTheInstallationAndRestartsTheClient() {
    const QByteArray archive = makeZip(newRelease());
    // The digest is given upper-case, so the updater must compare it without regard to case.
    QCOMPARE(runUpdater(archive, sha256Of(archive).toUpper(), Client::Ended), 0);

    QVERIFY(waitForFile(root() + QStringLiteral("/started"), 20000));
    const QString started = QString::fromUtf8(readFile(root() + QStringLiteral("/started")));
    // The new client records its PWD, which must be work's canonical path, so the updater
    // restarted it from work.
    QCOMPARE(started.trimmed(),
             QStringLiteral("new ") + QDir(root() + QStringLiteral("/work")).canonicalPath());
    QCOMPARE(readFile(install() + QStringLiteral("/lib.txt")), QByteArray("new lib"));
    QCOMPARE(readFile(install() + QStringLiteral("/keep.txt")), QByteArray("kept"));
    // Reading through the link gives data.bin's bytes, so the link was recreated with its relative
    // target.
    QCOMPARE(readFile(install() + QStringLiteral("/plugins/current")), noise(20000));
    QVERIFY(QFileInfo(install() + QStringLiteral("/plugins/current")).isSymLink());
    // Neither the staging folder nor the old installation is left beside the new one.
    QCOMPARE(
        QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("app"), QStringLiteral("started"), QStringLiteral("work")}));
}

void UpdaterTest::refusesAndKeepsTheOldInstallation_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("extraPath");  // an entry added to the release; "@ROOT@" is root()
    QTest::addColumn<QByteArray>("extraContent");
    QTest::addColumn<bool>("extraIsLink");
    QTest::addColumn<int>("exitCode");

    // Exit codes: 3 for a digest mismatch and 2 while the client still runs. 4 covers an archive
    // that is damaged, is not a zip, lacks the client, or has an entry or link reaching outside
    // the installation.
    QTest::newRow("digestMismatch") << "wrongDigest" << QString() << QByteArray() << false << 3;
    QTest::newRow("clientStillRunning")
        << "clientRunning" << QString() << QByteArray() << false << 2;
    QTest::newRow("damagedArchive") << "damaged" << QString() << QByteArray() << false << 4;
    QTest::newRow("notAnArchive") << "noise" << QString() << QByteArray() << false << 4;
    QTest::newRow("noClient") << "noClient" << QString() << QByteArray() << false << 4;
    QTest::newRow("parentEntry") << ""
                                 << "../evil.txt" << QByteArray("evil") << false << 4;
    QTest::newRow("nestedParentEntry")
        << ""
        << "plugins/../../evil.txt" << QByteArray("evil") << false << 4;
    QTest::newRow("absoluteEntry") << ""
                                   << "@ROOT@/evil.txt" << QByteArray("evil") << false << 4;
    QTest::newRow("linkOutside") << ""
                                 << "plugins/evil" << QByteArray("../../") << true << 4;
    QTest::newRow("absoluteLink") << ""
                                  << "evil" << QByteArray("/etc/passwd") << true << 4;
}

void UpdaterTest::refusesAndKeepsTheOldInstallation() {
    QFETCH(QString, variant);
    QFETCH(QString, extraPath);
    QFETCH(QByteArray, extraContent);
    QFETCH(bool, extraIsLink);
    QFETCH(int, exitCode);

    QList<ZipEntry> entries = newRelease();
    if (variant == QLatin1String("noClient")) {
        // The client is the first entry of newRelease.
        entries.removeFirst();
    }
    if (!extraPath.isEmpty()) {
        // replace changes extraPath in place, so the "@ROOT@" row becomes an absolute path under
        // root().
        entries.append({extraPath.replace(QStringLiteral("@ROOT@"), root()), extraContent,
                        extraIsLink ? ZipEntry::Kind::SymbolicLink : ZipEntry::Kind::File,
                        extraIsLink ? 0777 : 0644});
    }
    QByteArray archive = makeZip(entries);
    if (variant == QLatin1String("damaged")) {
        // The middle of the archive lies in the incompressible plug-in data.
        archive[archive.size() / 2] = char(archive[archive.size() / 2] ^ 0x55);
    } else if (variant == QLatin1String("noise")) {
        archive = noise(5000);
    }
    // The damaged archive gets its own matching digest, so its refusal comes from the archive and
    // not from the digest.
    const QString digest =
        variant == QLatin1String("wrongDigest") ? sha256Of("something else") : sha256Of(archive);
    const Client client =
        variant == QLatin1String("clientRunning") ? Client::StillRunning : Client::Ended;

    QCOMPARE(runUpdater(archive, digest, client), exitCode);

    // The old files are unchanged byte for byte and app holds no extra entry, so nothing was
    // unpacked into place.
    QCOMPARE(readFile(install() + QStringLiteral("/vantrel_pc")), clientScript(root(), "old"));
    QCOMPARE(readFile(install() + QStringLiteral("/lib.txt")), QByteArray("old lib"));
    QCOMPARE(readFile(install() + QStringLiteral("/keep.txt")), QByteArray("kept"));
    QCOMPARE(QDir(install()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("keep.txt"), QStringLiteral("lib.txt"),
                          QStringLiteral("vantrel_pc")}));
    // Nothing written outside, no staging folder left, and no client started.
    QCOMPARE(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("app"), QStringLiteral("work")}));
}

// The updater killed (SIGKILL: no clean-up of its own) at a hundred moments spread from its start
// to its end must leave the old or the new installation, each whole, never a mix.
void UpdaterTest::killedAtAnyMomentLeavesOneWholeInstallation() {
    QList<ZipEntry> release = newRelease();
    // Enough files that copying, unpacking and exchanging take a while to interrupt.
    for (int i = 0; i < 300; ++i) {
        release.append({QStringLiteral("plugins/part%1.bin").arg(i), noise(8000 + i)});
    }
    const QByteArray archive = makeZip(release);
    const QString work = root() + QStringLiteral("/work");
    QVERIFY(writeFile(work + QStringLiteral("/update.zip"), archive));
    const QMap<QString, QByteArray> oldTree = treeOf(install());
    QProcess client;
    // true exits at once, so this pid belongs to a finished client and is passed to every run.
    client.start(QStringLiteral("true"), QStringList());
    QVERIFY(client.waitForStarted());
    const qint64 endedClient = client.processId();
    QVERIFY(client.waitForFinished());
    // The entries that newTree must have beyond the old tree's three files.
    const int added = 302;  // plugins/data.bin, plugins/current and the 300 parts

    // start(): the updater on the release, as the client starts it.
    const auto start = [&](QProcess& updater) {
        // Each run starts from a fresh old installation and reads the same work/update.zip.
        makeOldInstallation();
        updater.setWorkingDirectory(work);
        updater.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        updater.start(QStringLiteral(VANTREL_UPDATE_PATH),
                      {QStringLiteral("update.zip"), QStringLiteral("vantrel_pc"), install(),
                       QString::number(endedClient), sha256Of(archive), QStringLiteral("1")});
        return updater.waitForStarted();
    };

    // One whole run first: the new installation, and how long a run takes on this build (an
    // instrumented one is several times slower), over which the kills are spread.
    QElapsedTimer clock;
    clock.start();
    QMap<QString, QByteArray> newTree;
    {
        QProcess updater;
        QVERIFY(start(updater));
        QVERIFY(updater.waitForFinished(30000));
        QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
        QCOMPARE(updater.exitCode(), 0);
        newTree = treeOf(install());
    }
    // Length of one whole run in microseconds, the span over which the kills are spread.
    const qint64 wholeRunUs = clock.nsecsElapsed() / 1000;

    const int kills = 100;
    int killedOld = 0;
    QList<QMap<QString, QByteArray>> lateTrees;
    for (int i = 0; i < kills; ++i) {
        QProcess updater;
        QVERIFY(start(updater));
        // Kill i waits i/100 of the whole run. With a 400 ms run, kill 25 comes after 100 ms and
        // kill 0 at once.
        QThread::usleep(static_cast<unsigned long>(wholeRunUs * i / kills));
        updater.kill();
        QVERIFY(updater.waitForFinished(30000));
        const QMap<QString, QByteArray> tree = treeOf(install());
        // Exact equality: every path and every content matches the old tree.
        if (tree == oldTree) {
            ++killedOld;
        } else {
            // Killed after the exchange, or finished before the kill came.
            lateTrees.append(tree);
        }
    }
    // At least one kill must find the old tree, or the spread never reached a moment before the
    // exchange.
    QVERIFY2(killedOld > 0, "no kill came before the exchange");
    // The new tree has the old three paths, with the client and lib.txt replaced and keep.txt
    // kept, plus the 302 added.
    QCOMPARE(newTree.size(), oldTree.size() + added);
    // Whatever a kill left that is not the old installation must be the whole new one.
    for (const QMap<QString, QByteArray>& tree : lateTrees) {
        QVERIFY2(tree == newTree, "a kill left a mixed installation");
    }
    qInfo("killed %d times before the exchange, %d times after it", killedOld,
          int(lateTrees.size()));
}

QTEST_GUILESS_MAIN(UpdaterTest)
#include "UpdaterTest.moc"
