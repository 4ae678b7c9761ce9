/*
 * Keeps the oraemu schema of the PostgreSQL test database at the version of oraemu.sql and gives
 * tests two ways to reach it: the ODBC data source zora and a psql child process. The script's
 * SHA-1 digest, kept as the schema's comment, decides whether the script runs again. OraDsn and
 * StandInPsql both load the schema first and set the same search path and enable_hashagg = off, so
 * both routes see the same objects and plans.
 */
#include "OraEmu.h"

#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QFile>

namespace ZarnOra
{

void LoadStandIn()
{
    // Per process: after the first successful call, nothing is read or queried again.
    static bool loaded = false;
    if (loaded)
        return;
    QFile f(QStringLiteral(ZARN_SOURCE_DIR "/tests/oracle/oraemu.sql"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(f.fileName()));
    const QByteArray script = f.readAll();
    // Any change to any byte of the script changes the mark, so an edited script is loaded again
    // even though the schema already exists.
    const QString version =
        QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha1).toHex());
    const QString mark = QStringLiteral("oraemu ") + version;
    auto current = [] {
        return ZarnTest::Psql("SELECT coalesce(obj_description(oid, 'pg_namespace'), '') FROM pg_namespace "
                              "WHERE nspname = 'oraemu'")
            .trimmed();
    };
    // An empty result (no oraemu schema, or no comment on it) never equals the mark, so the script
    // runs.
    if (current() != mark) {
        // One transaction under an advisory lock; every statement in it leaves existing objects in place.
        ZarnTest::Psql(QString::fromUtf8(script) + "\nCOMMENT ON SCHEMA oraemu IS '" + mark + "';");
    }
    loaded = true;
}

QString SearchPath()
{
    return QStringLiteral("orafix, oranull, oraemu, pg_catalog, public");
}

QString OraUser()
{
    // Upper case, as Oracle reports unquoted names.
    return ZarnTest::PgUser().toUpper();
}

QString OraDsn()
{
    // The [zora] section is appended once per process; later calls only return the name.
    static bool added = false;
    LoadStandIn();
    if (!added) {
        QFile f(QString::fromLocal8Bit(qgetenv("ODBCINI")));
        // An unset ODBCINI gives an empty file name, which is treated like a file that cannot be
        // opened.
        if (f.fileName().isEmpty() || !f.open(QIODevice::Append))
            qFatal("call ZarnTest::InitOdbc() before ZarnOra::OraDsn()");
        // Sorted UNION results, as Oracle gives them, need the sort-based plan.
        f.write(
            QStringLiteral("\n[zora]\nDriver=PostgreSQL Unicode\nServername=%1\nPort=%2\nDatabase=zarnwick\n"
                           "Username=%3\nConnSettings=SET search_path = %4; SET enable_hashagg = off\n")
                .arg(ZarnTest::PgHost())
                .arg(ZarnTest::PgPort())
                .arg(ZarnTest::PgUser(), SearchPath())
                .toUtf8());
        added = true;
    }
    return QStringLiteral("zora");
}

} // namespace ZarnOra

#include "OraTranslate.h"

#include <QProcess>

namespace ZarnOra
{

QString StandInPsql(const QString &sql, bool translate, QString *error)
{
    LoadStandIn();
    // These are the same two settings the zora ConnSettings applies, so psql results match what
    // ODBC sessions see.
    QString text = "SET search_path = " + SearchPath() + ";\nSET enable_hashagg = off;\n" +
                   (translate ? TranslateOracleSql(sql) : sql);
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("PGHOST", ZarnTest::PgHost());
    e.insert("PGPORT", QString::number(ZarnTest::PgPort()));
    e.insert("PGUSER", ZarnTest::PgUser());
    e.insert("PGPASSWORD", ZarnTest::PgPassword());
    e.insert("PGDATABASE", "zarnwick");
    p.setProcessEnvironment(e);
    // -X skips psqlrc and -q quiets notices; ON_ERROR_STOP makes the first error end the run with
    // a nonzero exit code; -At prints unaligned tuples only; -f - reads the script from stdin.
    p.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-At", "-f", "-"});
    p.write(text.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitCode() != 0) {
        QString message = QString::fromUtf8(p.readAllStandardError()).trimmed();
        // With no ERROR pointer, a refusal ends the test process; with one, the message goes to
        // the caller and the result is empty.
        if (!error)
            qFatal("psql failed: %s", qPrintable(message));
        *error = message;
        return QString();
    }
    if (error)
        error->clear();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace ZarnOra
