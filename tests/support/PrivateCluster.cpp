/*
 * Runs a PostgreSQL cluster of its own through the test bed's script and makes it misbehave on
 * demand. The constructor starts it and reads its data folder and port, and the destructor resumes
 * any suspended processes before stopping it. The freeze and thaw functions send SIGSTOP and
 * SIGCONT to the server's processes, found from postmaster.pid and /proc.
 */
#include "PrivateCluster.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace ZarnTest
{

namespace
{

QString RunOrFail(const QString &program, const QStringList &args,
                  const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Any timeout (three minutes), crash or non-zero exit aborts the whole test run with the
    // program's merged output.
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s %s failed: %s", qPrintable(program), qPrintable(args.join(' ')), p.readAll().constData());
    return QString::fromUtf8(p.readAll());
}

QStringList AsPostgres(const QStringList &command)
{
    // As root the command runs through runuser, otherwise through sudo.
    return getuid() == 0 ? QStringList{"runuser", "-u", "postgres", "--"} + command
                         : QStringList{"sudo", "-u", "postgres"} + command;
}

} // namespace

TPrivateCluster::TPrivateCluster(const QString &name) : FName(name)
{
    const QString env = FDir.path() + "/env";
    RunOrFail("bash", {QStringLiteral(ZARN_SOURCE_DIR "/scripts/testdb.sh"), "start", env});
    QFile path(env + "/pgdata.path");
    QFile vars(env + "/pg.env");
    if (!path.open(QIODevice::ReadOnly) || !vars.open(QIODevice::ReadOnly))
        qFatal("the private cluster wrote no pgdata.path or pg.env in %s", qPrintable(env));
    FData = QString::fromUtf8(path.readAll()).trimmed();
    for (const QByteArray &line : vars.readAll().split('\n'))
        if (line.startsWith("PGPORT="))
            FPort = line.mid(7).trimmed().toInt();
    AddPgDsn(FName, FPort);
}

TPrivateCluster::~TPrivateCluster()
{
    // Resumes the suspended processes first, so the stop finds a server that can react to it.
    Thaw();
    // execute, not RunOrFail, so a failing stop here does not abort the run.
    QProcess::execute("bash", {QStringLiteral(ZARN_SOURCE_DIR "/scripts/testdb.sh"), "stop", FDir.path() + "/env"});
}

QString TPrivateCluster::Psql(const QString &sql) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("PGHOST", "127.0.0.1");
    e.insert("PGPORT", QString::number(FPort));
    e.insert("PGDATABASE", "zarnwick");
    e.insert("PGUSER", PgUser());
    e.insert("PGPASSWORD", PgPassword());
    // ON_ERROR_STOP makes an SQL error a non-zero exit, which RunOrFail turns into an abort; -At
    // prints bare values, one row per line.
    return RunOrFail("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-At", "-c", sql}, e);
}

QList<int> TPrivateCluster::ServerProcesses() const
{
    QFile pidFile(FData + "/postmaster.pid");
    if (!pidFile.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(pidFile.fileName()));
    // The first line of postmaster.pid holds the postmaster's process id.
    const int postmaster = QString::fromUtf8(pidFile.readLine()).trimmed().toInt();
    QList<int> pids{postmaster};
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, the fields after it do not.
        const QByteArray text = stat.readAll();
        // For "42 (postgres: a b) S 7 ..." the text after ")" and a blank is "S 7 ...", so
        // after[1] is the parent id 7; only direct children of the postmaster are taken.
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toInt() == postmaster)
            pids << pid;
    }
    return pids;
}

void TPrivateCluster::Freeze()
{
    // The list is kept so that Thaw resumes exactly the processes stopped here.
    FFrozen = ServerProcesses();
    for (int pid : FFrozen)
        ::kill(pid, SIGSTOP);
}

void TPrivateCluster::Thaw()
{
    for (int pid : FFrozen)
        ::kill(pid, SIGCONT);
    FFrozen.clear();
}

// A failed kill fails the test; resuming ignores the result.
void TPrivateCluster::FreezeBackend(int pid) { QCOMPARE(::kill(pid, SIGSTOP), 0); }
void TPrivateCluster::ThawBackend(int pid) { ::kill(pid, SIGCONT); }

void TPrivateCluster::PgCtl(const QString &what)
{
    QStringList args = AsPostgres({"/usr/lib/postgresql/15/bin/pg_ctl", "-D", FData, "-w"});
    if (what == "start")
        args << "-l" << FData + "/server.log";
    else
        args << "-m" << "fast";
    args << what;
    // The first word is runuser or sudo, from AsPostgres; the rest become its arguments.
    const QString program = args.takeFirst();
    RunOrFail(program, args);
}

void TPrivateCluster::StopServer() { PgCtl("stop"); }
void TPrivateCluster::StartServer() { PgCtl("start"); }

} // namespace ZarnTest
