#pragma once
#include <QString>

// Test environment: the ODBC files and PostgreSQL cluster written by scripts/testdb.sh.
namespace ZarnTest {

// Points this process at a private copy of the test ODBC files (so tests may add data sources
// without disturbing each other) and sets a UTF-8 locale. Call once, in initTestCase().
// PG_SCHEMA: a schema of this process's own, first in the search path of every PostgreSQL session
// it opens (the data source and Psql()), for objects whose names would reach other processes'
// statements (an operator or an overload of a built-in function on a type of its own).
void InitOdbc(const QString &pgSchema = QString());
// Folder removed when the process ends.
QString TempDir();
// A SQLite data source on a fresh database file private to this process.
QString SqliteDsn();
// Registers a SQLite data source NAME on FILE in this process's ODBC files, with the driver's
// OPTIONS lines ("FKSupport=1\n").
void AddSqliteDsn(const QString &name, const QString &file, const QString &options = QString());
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
// The libpq connection option that puts the process's own schema first (empty without one), for
// connection texts the server itself opens (dblink).
QString PgSearchOption();
int PgPort();
// Runs SQL through psql as the test superuser; returns psql's output, fails the test on error.
QString Psql(const QString &sql);

} // namespace ZarnTest
