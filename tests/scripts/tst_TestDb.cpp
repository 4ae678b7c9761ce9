// The test bed's own database script: its stop ends the server for good, also when sessions were
// left suspended, and deletes the cluster's folder only after that.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

namespace
{

const QString Script = QStringLiteral(ZARN_SOURCE_DIR "/scripts/testdb.sh");

int RunScript(const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{Script} + args);
    if (!p.waitForFinished(300000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// The processes working in FOLDER: the server's postmaster and backends.
QList<int> ProcessesIn(const QString &folder)
{
    QList<int> pids;
    const QString wanted = QFileInfo(folder).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number && !wanted.isEmpty() &&
            QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)) == wanted)
            pids << pid;
    }
    return pids;
}

// Whether process PID has ended: gone, or a zombie its parent (outside this test) has not reaped.
bool Gone(int pid)
{
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return true;
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) == "Z";
}

} // namespace

class TestTestDb : public QObject
{
    Q_OBJECT

private slots:
    // Two sessions' backends suspended (as a test that timed out leaves them): stop still ends
    // every process of the server before the folder goes.
    void stopEndsSuspendedServer()
    {
        QTemporaryDir dir;
        const QString env = dir.filePath(QStringLiteral("env"));
        QString out;
        QCOMPARE(RunScript({QStringLiteral("start"), env}, &out), 0);
        const QString data = QString::fromUtf8(ReadAll(env + QStringLiteral("/pgdata.path")));
        QVERIFY2(QFileInfo(data).isDir(), qPrintable(out));
        const QList<int> server = ProcessesIn(data);
        QVERIFY(!server.isEmpty());

        QProcessEnvironment pg = QProcessEnvironment::systemEnvironment();
        for (const QByteArray &line : ReadAll(env + QStringLiteral("/pg.env")).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                pg.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        std::vector<std::unique_ptr<QProcess>> sessions;
        for (int i = 0; i < 2; ++i) {
            sessions.push_back(std::make_unique<QProcess>());
            sessions.back()->setProcessEnvironment(pg);
            sessions.back()->start(QStringLiteral("psql"),
                                   {"-X", "-q", "-c", "SELECT pg_sleep(600) /* held */"});
        }
        QStringList backends;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QProcess q;
                q.setProcessEnvironment(pg);
                q.start(QStringLiteral("psql"),
                        {"-X", "-At", "-c",
                         "SELECT pid FROM pg_stat_activity WHERE query LIKE '%/* held */' "
                         "AND pid <> pg_backend_pid()"});
                q.waitForFinished(30000);
                backends = QString::fromUtf8(q.readAll()).split(u'\n', Qt::SkipEmptyParts);
                return backends.size() == 2;
            }(),
            60000);
        for (const QString &pid : backends)
            QCOMPARE(::kill(pid.toInt(), SIGSTOP), 0);

        QCOMPARE(RunScript({QStringLiteral("stop"), env}, &out), 0);
        for (int pid : server)
            QVERIFY2(Gone(pid), qPrintable(out));
        for (const QString &pid : backends)
            QVERIFY2(Gone(pid.toInt()), qPrintable(out));
        QVERIFY(!QFileInfo::exists(data));
        QVERIFY(!QFileInfo::exists(env + QStringLiteral("/pgdata.path")));
        for (auto &s : sessions)
            QVERIFY(s->waitForFinished(30000)); // their server is gone

        // Stopping again finds nothing to stop.
        QCOMPARE(RunScript({QStringLiteral("stop"), env}), 0);
    }
};

QTEST_GUILESS_MAIN(TestTestDb)
#include "tst_TestDb.moc"
