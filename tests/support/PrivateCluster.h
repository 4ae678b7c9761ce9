#pragma once
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace ZarnTest
{

// A PostgreSQL cluster of the test's own (made by scripts/testdb.sh in a private folder), for tests
// that stop its server, and its data source NAME (starting with "zpg") in this process's ODBC
// files. The login is the test login (PgUser(), PgPassword()).
class TPrivateCluster
{
public:
    explicit TPrivateCluster(const QString &name);
    ~TPrivateCluster();
    QString Dsn() const { return FName; }
    // Runs SQL through psql as the superuser; returns its output.
    QString Psql(const QString &sql) const;

    // Stops every process of the server with SIGSTOP (as when the host or its network is gone), or
    // lets them go on again.
    void Freeze();
    void Thaw();
    // Stops the process serving the session whose backend process id is PID (SIGSTOP).
    static void FreezeBackend(int pid);
    static void ThawBackend(int pid);
    // Stops the server (pg_ctl stop, fast: the sessions are ended) and starts it again.
    void StopServer();
    void StartServer();

private:
    QList<int> ServerProcesses() const;
    void PgCtl(const QString &what);
    QTemporaryDir FDir;
    QString FName;
    QString FData;
    int FPort = 0;
    QList<int> FFrozen;
};

} // namespace ZarnTest
