#pragma once
#include <QString>

// Test environment: the ODBC files and PostgreSQL cluster written by scripts/testdb.sh.
namespace ZarnTest {

// Points this process at a private copy of the test ODBC files (so tests may add data sources
// without disturbing each other) and sets a UTF-8 locale. Call once, in initTestCase().
void InitOdbc();
// Folder removed when the process ends.
QString TempDir();
// A SQLite data source on a fresh database file private to this process.
QString SqliteDsn();
// Registers a SQLite data source NAME on FILE in this process's ODBC files.
void AddSqliteDsn(const QString &name, const QString &file);
// Registers a PostgreSQL data source NAME (starting with "zpg") on the test database of a cluster
// listening on 127.0.0.1:PORT.
void AddPgDsn(const QString &name, int port);
// The PostgreSQL data source; the tests always need it (no silent skip).
QString PgDsn();
// True for the PostgreSQL data sources (the shared one and private clusters' ones, all named
// "zpg..."), which log in as PgUser().
bool IsPgDsn(const QString &dsn);
QString PgUser();
QString PgPassword();
QString PgHost();
int PgPort();
// Runs SQL through psql as the test superuser; returns psql's output, fails the test on error.
QString Psql(const QString &sql);

} // namespace ZarnTest
