/*
 * Gives each test process its own ODBC configuration and PostgreSQL settings, built from the files
 * in the shared test environment folder. InitOdbc copies the shared odbc.ini into a private
 * temporary folder and points ODBCINI at the copy. AddSqliteDsn and AddPgDsn then append data
 * sources to that copy through AppendIni, so they only work after InitOdbc has run. PgEnv caches
 * the key=value pairs of pg.env for the PgUser-style getters and for Psql. OwnSchema, set by
 * InitOdbc, is read by both PgSearchOption and Psql to put the process's schema first in the
 * search path.
 */
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <clocale>
#include <cstdlib>

namespace ZarnTest {

namespace {

// The ZARN_TESTENV variable overrides the folder. When it is unset or empty, the folder is testenv
// under the build tree.
QString EnvDir()
{
    QByteArray dir = qgetenv("ZARN_TESTENV");
    if (dir.isEmpty())
        return QStringLiteral(ZARN_BINARY_DIR "/testenv");
    return QString::fromLocal8Bit(dir);
}

// A function-local static, so the folder is created on the first call and, since QTemporaryDir
// removes itself by default, deleted when statics are destroyed at exit.
QTemporaryDir &Temp()
{
    static QTemporaryDir dir;
    return dir;
}

// Because the cache test is isEmpty(), a missing or empty pg.env is read again on every call. A
// line with no '=' or a leading '=' is skipped, and only the value is trimmed: "PGPORT=5433\r"
// gives key PGPORT, value "5433".
QMap<QString, QString> &PgEnv()
{
    static QMap<QString, QString> env;
    if (env.isEmpty()) {
        QFile f(EnvDir() + "/pg.env");
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                int eq = line.indexOf('=');
                if (eq > 0)
                    env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
            }
        }
    }
    return env;
}

// The schema this process keeps its PostgreSQL objects in, when it asked for one.
QString &OwnSchema()
{
    static QString schema;
    return schema;
}

// Appends to whatever file ODBCINI names, which is the private copy once InitOdbc has set it. A
// failed open aborts the process.
void AppendIni(const QString &text)
{
    QFile f(QString::fromLocal8Bit(qgetenv("ODBCINI")));
    if (!f.open(QIODevice::Append))
        qFatal("cannot write the ODBC file %s", qPrintable(f.fileName()));
    f.write(text.toUtf8());
}

} // namespace

QString TempDir() { return Temp().path(); }

void InitOdbc(const QString &pgSchema)
{
    setlocale(LC_ALL, "C.UTF-8");
    QString env = EnvDir();
    if (!QFile::exists(env + "/odbc.ini"))
        qFatal("test databases are not set up: run scripts/testdb.sh start (missing %s/odbc.ini)",
               qPrintable(env));
    QString mine = TempDir() + "/odbc.ini";
    // Removes any copy left by an earlier call before the fresh copy is written.
    QFile::remove(mine);
    // Copy without the shared [zsqlite] section: unixODBC reads the first section of a name, so
    // the private one appended below would otherwise never be used.
    {
        QFile in(env + "/odbc.ini");
        QFile out(mine);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            qFatal("cannot copy the ODBC file %s", qPrintable(in.fileName()));
        // The skip flag is recomputed at each section header, so lines before the first header are
        // kept. [zpg] is dropped only when a schema is given, because a private [zpg] is appended
        // then.
        bool skip = false;
        for (const QByteArray &line : in.readAll().split('\n')) {
            QByteArray t = line.trimmed();
            if (t.startsWith('['))
                skip = t == "[zsqlite]" || (!pgSchema.isEmpty() && t == "[zpg]");
            if (!skip)
                out.write(line + '\n');
        }
    }
    QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // ODBCSYSINI keeps unixODBC reading driver definitions from the shared folder, while ODBCINI
    // selects the private data sources.
    qputenv("ODBCSYSINI", env.toLocal8Bit());
    qputenv("ODBCINI", mine.toLocal8Bit());
    // The private SQLite database of this process.
    AddSqliteDsn(QStringLiteral("zsqlite"), TempDir() + "/zsqlite.db");
    if (!pgSchema.isEmpty()) {
        // Set before Psql so that the CREATE SCHEMA session already carries the schema in
        // PGOPTIONS.
        OwnSchema() = pgSchema;
        Psql("CREATE SCHEMA IF NOT EXISTS " + pgSchema);
        AddPgDsn(PgDsn(), PgPort());
        // Must follow AddPgDsn: the line lands in the last section of the file, which is the [zpg]
        // section just appended.
        AppendIni(QStringLiteral("ConnSettings=SET search_path = %1, public\n").arg(pgSchema));
    }
}

void AddSqliteDsn(const QString &name, const QString &file, const QString &options)
{
    // OPTIONS is appended verbatim after the Database line, so it must be whole lines, each ending
    // in a newline.
    AppendIni(QStringLiteral("\n[%1]\nDriver=SQLite3\nDatabase=%2\n").arg(name, file) + options);
}

void AddPgDsn(const QString &name, int port)
{
    AppendIni(QStringLiteral("\n[%1]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%2\n"
                             "Database=zarnwick\nUsername=zarn\n")
                  .arg(name)
                  .arg(port));
}

QString SqliteDsn() { return QStringLiteral("zsqlite"); }
QString PgDsn() { return QStringLiteral("zpg"); }
// A prefix match, so any name starting with "zpg" counts, not only the shared one.
bool IsPgDsn(const QString &dsn) { return dsn.startsWith(PgDsn()); }
QString PgUser() { return PgEnv().value("PGUSER"); }
QString PgPassword() { return PgEnv().value("PGPASSWORD"); }
QString PgHost() { return PgEnv().value("PGHOST"); }
QString PgSearchOption()
{
    // The leading space lets this be concatenated straight onto a libpq connection string.
    return OwnSchema().isEmpty() ? QString() : " options=--search_path=" + OwnSchema() + ",public";
}
// A missing PGPORT gives 0.
int PgPort() { return PgEnv().value("PGPORT").toInt(); }

QString Psql(const QString &sql)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // pg.env values override the inherited environment of the psql child.
    for (auto it = PgEnv().cbegin(); it != PgEnv().cend(); ++it)
        e.insert(it.key(), it.value());
    if (!OwnSchema().isEmpty())
        e.insert("PGOPTIONS", "-c search_path=" + OwnSchema() + ",public");
    p.setProcessEnvironment(e);
    // -X skips the user's psqlrc. ON_ERROR_STOP turns a failing statement into a nonzero exit, and
    // -At prints bare unaligned values without headers.
    p.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-At", "-c", sql});
    p.waitForFinished(60000);
    if (p.exitCode() != 0)
        qFatal("psql failed: %s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace ZarnTest
