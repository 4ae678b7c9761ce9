/*
 * Generates random SQL-like texts for one dialect, runs each on a live database, and sorts the
 * result into named classes of agreement or disagreement with the program's lexer functions
 * HoldsSeveralStatements, EndsTransaction, SqlKindOf and CutSqlStatements. RunDifferential drives
 * the loop: TSqlTextGenerator::Next builds a text, and CompareReading asks TSqlOracle::Read how
 * the database handled it. The oracle keeps PostgreSQL sessions or an in-memory SQLite database
 * open for the whole run, and rolls back each text's open transaction so the next text starts from
 * the same state. Each class counts its texts in TDifferentialResult and keeps the first text as a
 * sample.
 */
#include "SqlDifferential.h"

#include "platform/sql/SqlText.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>

using namespace zarn;

namespace ZarnTest
{

namespace
{

// U+FEFF, mixed into blanks, names, content and statements as a character a lexer might treat as a
// blank or as part of a word.
const QString Bom(QChar(0xFEFF));

// The index is taken modulo the item count, so any non-negative draw lands in range: index 7 over
// 5 items picks item 2.
QString Pick(std::initializer_list<const char *> items, int index)
{
    return QString::fromUtf8(items.begin()[index % int(items.size())]);
}

} // namespace

QString TSqlTextGenerator::Blank()
{
    const bool pg = FDialect == TSqlDialect::PostgreSQL;
    // PostgreSQL draws 0 to 13, so the default (BOM plus space) only occurs for SQLite. Cases 0 to
    // 2 make a plain space three times as likely as any other blank.
    switch (Below(pg ? 14 : 15)) {
    case 0: case 1: case 2: return QStringLiteral(" ");
    case 3: return QStringLiteral("\t");
    case 4: return QStringLiteral("\r\n");
    case 5: return QStringLiteral("\r");
    case 6: return QStringLiteral("-- c;'$$\r\n");
    case 7: return QStringLiteral("--\r");
    case 8: return QStringLiteral("/* ; ' */");
    // PostgreSQL nests block comments and SQLite does not, so the two dialects end this comment at
    // different places.
    case 9: return QStringLiteral("/* a /* ; */ b; */");
    case 10: return QStringLiteral("\f");
    case 11: return QStringLiteral("\v");
    case 12: return QString(QChar(0x3000));
    // Case 13 is a comment between line breaks for PostgreSQL and a bare BOM for SQLite.
    case 13: return pg ? QStringLiteral("\r\n-- ;\r\n") : Bom;
    default: return Bom + QStringLiteral(" ");
    }
}

QString TSqlTextGenerator::Content()
{
    QString s;
    // Joins 0 to 5 fragments of quotes, escapes, comment marks, dollar tags and COMMIT
    // terminators, so the content may be empty.
    for (int n = Below(6); n > 0; --n)
        s += Pick({"a", ";", "'", "\\", "\"", "$", "$$", "--", "/*", "*/", " ", "\r\n", "\r", "COMMIT", ";COMMIT;",
                   "\r\n/\r\n", "\t", "\u00e9", "\u3000", "$a$", "''", "\\'"},
                  Below(22));
    if (Chance(5))
        s += Bom;
    return s;
}

// Blanks and "--" comments between a string constant and its continuation, with a line break.
QString TSqlTextGenerator::Gap(bool lineBreak)
{
    QString s = Chance(50) ? QStringLiteral(" ") : QString();
    if (Chance(30))
        s += QStringLiteral("-- note ';");
    // With lineBreak false, a break still appears half the time. When present, it is CR-LF 80% of
    // the time and a bare CR otherwise.
    if (lineBreak || Chance(50))
        s += Chance(80) ? QStringLiteral("\r\n") : QStringLiteral("\r");
    if (Chance(30))
        s += QStringLiteral("-- more '\r\n");
    if (Chance(30))
        s += Pick({"  ", "\t", "\f", "\r\n"}, Below(4));
    return s;
}

namespace
{

// CONTENT written for a '...' constant, with a backslash escaping when BACKSLASH.
QString Quote(const QString &content, bool backslash, bool alternate)
{
    QString s;
    for (QChar c : content) {
        if (c == QLatin1Char('\''))
            s += backslash && alternate ? QStringLiteral("\\'") : QStringLiteral("''");
        else if (c == QLatin1Char('\\') && backslash)
            s += QStringLiteral("\\\\");
        else
            s += c;
    }
    return s;
}

} // namespace

QString TSqlTextGenerator::PgLiteral(bool standardStrings)
{
    // Kinds 7 to 9 fall through to a plain '...' constant with no prefix, so three draws in ten
    // give one.
    const int kind = Below(10);
    QString prefix;
    // With standard_conforming_strings off, PostgreSQL reads backslashes in ordinary strings as
    // escapes, so Quote must double them.
    bool backslash = !standardStrings;
    switch (kind) {
    case 0: prefix = QStringLiteral("E"); backslash = true; break;
    // A U& prefix is only given when standard strings are on. Otherwise the constant is written
    // with no prefix.
    case 1: prefix = standardStrings ? QStringLiteral("U&") : QString(); break;
    case 2: prefix = QStringLiteral("N"); break;
    // A hex bit string, sometimes continued by a second part after a gap that holds a line break.
    case 3: return QStringLiteral("X'0a1F'") + (Chance(30) ? Gap(true) + QStringLiteral("'ff'") : QString());
    case 4: return QStringLiteral("B'0101'");
    case 5: {
        const QString tag = Chance(50) ? QStringLiteral("$$") : QStringLiteral("$q$");
        QString body = Content();
        // Removes the tag from the body so it cannot close the dollar quote early. Example: with
        // tag $$, the body a$$b becomes a$ $b.
        body.replace(tag, QStringLiteral("$ $"));
        return tag + body + tag;
    }
    case 6: return QString::number(Below(1000));
    default: break;
    }
    // Backslashes inside a U& constant are doubled as in backslash mode.
    const bool unicode = prefix == QLatin1String("U&");
    QString s = prefix + QLatin1Char('\'') + Quote(Content(), backslash || unicode, Chance(50)) + QLatin1Char('\'');
    // Continued on later lines, in the first part's escape state.
    for (int parts = Chance(35) ? 1 + Below(2) : 0; parts > 0; --parts)
        s += Gap(true) + QLatin1Char('\'') + Quote(Content(), backslash || unicode, Chance(50)) + QLatin1Char('\'');
    return s;
}

QString TSqlTextGenerator::SqliteLiteral()
{
    // Blob and number each come one time in five. Otherwise a string is built with quotes doubled
    // and backslashes left as they are.
    switch (Below(5)) {
    case 0: return QStringLiteral("X'0a1F'");
    case 1: return QString::number(Below(1000));
    default: return QLatin1Char('\'') + Quote(Content(), false, false) + QLatin1Char('\'');
    }
}

QString TSqlTextGenerator::Literal(bool standardStrings)
{
    // standardStrings only matters for PostgreSQL.
    return FDialect == TSqlDialect::PostgreSQL ? PgLiteral(standardStrings) : SqliteLiteral();
}

QString TSqlTextGenerator::Name()
{
    const bool pg = FDialect == TSqlDialect::PostgreSQL;
    // Each name hides ";", "$$", a comment mark or a Unicode blank inside its quoting or its
    // characters. Cases 3 and 4 use PostgreSQL U& and quoted forms, or SQLite's [..] and `..`
    // forms. Three draws in eight give the plain name n.
    switch (Below(8)) {
    case 0: return QStringLiteral("a$$");
    case 1: return QStringLiteral("\"x;y\"");
    case 2: return QStringLiteral("\"a\"\"--b\"");
    case 3: return pg ? QStringLiteral("U&\"d;\"") : QStringLiteral("[a;b]");
    case 4: return pg ? QStringLiteral("\"$$\"") : QStringLiteral("`c;d`");
    case 5: return QStringLiteral("a") + QChar(0x3000) + QStringLiteral("b");
    case 6: return QStringLiteral("a") + Bom;
    default: return QStringLiteral("n");
    }
}

QString TSqlTextGenerator::Statement(bool standardStrings)
{
    const bool pg = FDialect == TSqlDialect::PostgreSQL;
    // A separator that is a single space 75% of the time and any Blank otherwise.
    auto b = [this] { return Chance(25) ? Blank() : QStringLiteral(" "); };
    auto lit = [&] { return Literal(standardStrings); };
    // The table name is the one the oracle creates: zdiff_t in each PostgreSQL session, dt in the
    // SQLite database.
    const QString table = pg ? QStringLiteral("zdiff_t") : QStringLiteral("dt");
    // Cases 9 to 19 fall to the default select list, so 11 draws in 20 give one.
    switch (Below(20)) {
    case 0: return QStringLiteral("(SELECT") + b() + lit() + QStringLiteral(")");
    case 1: return pg ? QStringLiteral("((VALUES (") + lit() + QStringLiteral(")))") : QStringLiteral("VALUES (") + lit() + ")";
    case 2: return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (") + lit() + QStringLiteral(")") +
                   (Chance(50) ? b() + QStringLiteral("RETURNING v") : QString());
    case 3: return QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE v =") + b() + lit() +
                   (Chance(50) ? QStringLiteral(" RETURNING v") : QString());
    // SQLite draws only the first five words. ABORT and COMMIT AND CHAIN come only for PostgreSQL.
    case 4: return Pick({"COMMIT", "END", "ROLLBACK", "commit work", "END TRANSACTION", "ABORT", "COMMIT AND CHAIN"},
                        Below(pg ? 7 : 5));
    case 5: return Chance(50) ? Bom + QStringLiteral("COMMIT") : Bom + QStringLiteral("ROLLBACK");
    case 6: return QString(); // an empty statement
    case 7: return pg ? QStringLiteral("SELECT") + b() + lit() + QStringLiteral(" INTO TEMP zdiff_x") +
                            QString::number(++FTables)
                      : QStringLiteral("PRAGMA user_version");
    // Uses the identifier a$$, which a lexer must not take for the start of a dollar body.
    case 8: return QStringLiteral("SELECT") + b() + lit() + QStringLiteral(" OR a$$ IS NULL");
    default: {
        QString s = QStringLiteral("SELECT") + b() + lit();
        for (int n = Below(3); n > 0; --n)
            s += b() + QStringLiteral(",") + b() + lit() + (Chance(40) ? QStringLiteral(" AS ") + Name() : QString());
        return s;
    }
    }
}

QString TSqlTextGenerator::Next(bool standardStrings)
{
    QString text = Chance(15) ? Blank() : QString();
    // One statement half the time, otherwise 1 to 3.
    const int statements = 1 + (Chance(50) ? 0 : Below(3));
    for (int k = 0; k < statements; ++k) {
        if (k > 0)
            text += Chance(90) ? Pick({";", " ;", ";\r\n", "; ", ";;", "\r\n;"}, Below(6)) : Blank();
        text += Statement(standardStrings);
    }
    if (Chance(40))
        text += QStringLiteral(";");
    if (Chance(30))
        text += Pick({" -- end", "\r\n-- end;'", " /* end */", "\r\n", "--"}, Below(5));
    // Spliced: a fragment put anywhere or a piece cut out, so that no reading is favoured.
    for (int m = Chance(35) ? 1 + Below(2) : 0; m > 0; --m) {
        // The position ranges from 0 to the text's length, so a fragment can also be appended. A
        // removal of up to 5 characters near the end is clipped there by QString::remove.
        const int at = Below(int(text.size()) + 1);
        if (Chance(70))
            text.insert(at, Pick({"'", "E'", "$$", "/*", "*/", "--", ";", "\r\n", "\\", "$a$", "\"", "*/;COMMIT;/*",
                                  "';COMMIT;--'", "'\r\n'", "\r\n'\\'' ;COMMIT --'", "[", "`", "U&'"},
                                 Below(18)));
        else
            text.remove(at, Below(6));
    }
    // An editor line holds no line feed of its own: every one ends a line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

// Holds the open database handles. Only the handles for the chosen dialect are set.
struct TSqlOracle::TImpl {
    TSqlDialect Dialect;
    // Indexed by the standardStrings flag, so Read picks the session by its setting.
    PGconn *Pg[2] = {nullptr, nullptr}; // standard_conforming_strings off, on
    sqlite3 *Lite = nullptr;

    // Returns the first column of the first row, or an empty string when the query fails or
    // returns no rows.
    static QString Value(PGconn *c, const char *sql)
    {
        PGresult *r = PQexec(c, sql);
        const QString v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                              ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                              : QString();
        PQclear(r);
        return v;
    }

    TServerReading ReadPg(const QString &text, bool standardStrings)
    {
        PGconn *c = Pg[standardStrings ? 1 : 0];
        TServerReading out;
        // Opens a transaction before the text runs, so its effects can be rolled back and a COMMIT
        // in the text shows as a change in transaction state.
        PQclear(PQexec(c, "BEGIN"));
        // The transaction id is compared afterwards, so a text that ends the transaction and opens
        // another one (COMMIT AND CHAIN) is still seen as ending it.
        const QString xid = Value(c, "SELECT txid_current()");
        const QByteArray sql = text.toUtf8();
        // The whole text goes as one simple query, so the server splits the statements.
        // PQgetResult then yields one result per statement until it returns null.
        if (!PQsendQuery(c, sql.constData()))
            throw std::runtime_error(PQerrorMessage(c));
        bool first = true;
        while (PGresult *r = PQgetResult(c)) {
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_FATAL_ERROR) {
                const QByteArray state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                // The whole text is parsed before anything runs: a syntax error refuses all of it.
                if (first && (state == "42601" || state.startsWith("22")))
                    out.Refused = true;
                else {
                    out.Results << false;
                    out.FailedLater = true;
                }
            } else if (status != PGRES_EMPTY_QUERY) {
                out.Results << (status == PGRES_TUPLES_OK);
                // Values come only from the first result, and only when it returned rows. NULL is
                // written as <null>.
                if (status == PGRES_TUPLES_OK && out.Results.size() == 1)
                    for (int row = 0; row < PQntuples(r); ++row)
                        for (int col = 0; col < PQnfields(r); ++col)
                            out.Values << (PQgetisnull(r, row, col) ? QStringLiteral("<null>")
                                                                    : QString::fromUtf8(PQgetvalue(r, row, col)));
            }
            // Any result, an empty one included, clears first. An error after an empty statement
            // therefore counts as FailedLater.
            first = false;
            PQclear(r);
        }
        const PGTransactionStatusType tx = PQtransactionStatus(c);
        // A session left in a failed transaction counts as not ended, because only idle or an
        // in-transaction state with a new id counts.
        out.EndedTransaction = tx == PQTRANS_IDLE || (tx == PQTRANS_INTRANS && Value(c, "SELECT txid_current()") != xid);
        // Rolls back whatever is still open, so the next text starts outside a transaction.
        if (tx != PQTRANS_IDLE)
            PQclear(PQexec(c, "ROLLBACK"));
        if (out.EndedTransaction) // what ran after the end stays: start afresh
            PQclear(PQexec(c, "DISCARD TEMP; CREATE TEMP TABLE zdiff_t (v text)"));
        return out;
    }

    TServerReading ReadSqlite(const QString &text)
    {
        TServerReading out;
        // Turns autocommit off, so a COMMIT, END or ROLLBACK in the text shows as autocommit
        // returning on.
        sqlite3_exec(Lite, "BEGIN", nullptr, nullptr, nullptr);
        const QByteArray sql = text.toUtf8();
        const char *at = sql.constData();
        const char *end = at + sql.size();
        bool first = true;
        while (at < end) {
            sqlite3_stmt *stmt = nullptr;
            const char *tail = nullptr;
            // A failure to prepare stops the text. It is a refusal only if no statement has been
            // prepared yet.
            if (sqlite3_prepare_v2(Lite, at, int(end - at), &stmt, &tail) != SQLITE_OK) {
                if (first)
                    out.Refused = true;
                else {
                    out.Results << false;
                    out.FailedLater = true;
                }
                break;
            }
            at = tail;
            if (!stmt)
                continue; // blanks, comments or an empty statement
            first = false;
            // Here "rows" means the statement has result columns, even if stepping returns no row,
            // unlike PostgreSQL's tuples status.
            const bool rows = sqlite3_column_count(stmt) > 0;
            int rc;
            // Values are collected only while Results is still empty, that is, for the first
            // statement that runs.
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                if (out.Results.isEmpty())
                    for (int col = 0; col < sqlite3_column_count(stmt); ++col)
                        out.Values << (sqlite3_column_type(stmt, col) == SQLITE_NULL
                                           ? QStringLiteral("<null>")
                                           : QString::fromUtf8(reinterpret_cast<const char *>(
                                                 sqlite3_column_text(stmt, col))));
            sqlite3_finalize(stmt);
            out.Results << rows;
            // An error while stepping marks the text as failing later and skips the statements
            // after it.
            if (rc != SQLITE_DONE) {
                out.FailedLater = true;
                break;
            }
        }
        out.EndedTransaction = sqlite3_get_autocommit(Lite) != 0;
        if (!out.EndedTransaction)
            sqlite3_exec(Lite, "ROLLBACK", nullptr, nullptr, nullptr);
        return out;
    }
};

// SQLite opens a private in-memory database with the table dt. PostgreSQL opens two sessions:
// index 0 with standard_conforming_strings off, index 1 with it on. Each session gets its own temp
// table and has its notices ignored.
TSqlOracle::TSqlOracle(TSqlDialect dialect) : F(std::make_unique<TImpl>())
{
    F->Dialect = dialect;
    if (dialect == TSqlDialect::SQLite) {
        if (sqlite3_open(":memory:", &F->Lite) != SQLITE_OK)
            throw std::runtime_error("sqlite3_open failed");
        sqlite3_exec(F->Lite, "CREATE TABLE dt (v)", nullptr, nullptr, nullptr);
        return;
    }
    // Connection details come from the test environment. The database name is fixed.
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=zarnwick user=%3 password=%4")
                                .arg(PgHost())
                                .arg(PgPort())
                                .arg(PgUser(), PgPassword())
                                .toUtf8();
    for (int k = 0; k < 2; ++k) {
        F->Pg[k] = PQconnectdb(info.constData());
        if (PQstatus(F->Pg[k]) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(F->Pg[k]));
        PQsetNoticeProcessor(F->Pg[k], [](void *, const char *) {}, nullptr);
        PQclear(PQexec(F->Pg[k], k ? "SET standard_conforming_strings = on" : "SET standard_conforming_strings = off"));
        PQclear(PQexec(F->Pg[k], "CREATE TEMP TABLE zdiff_t (v text)"));
    }
}

TSqlOracle::~TSqlOracle()
{
    // Closes only the handles that were opened.
    for (PGconn *c : F->Pg)
        if (c)
            PQfinish(c);
    if (F->Lite)
        sqlite3_close(F->Lite);
}

TServerReading TSqlOracle::Read(const QString &text, bool standardStrings)
{
    // standardStrings is ignored for SQLite.
    return F->Dialect == TSqlDialect::SQLite ? F->ReadSqlite(text) : F->ReadPg(text, standardStrings);
}

bool TDifferentialResult::Critical(const QString &cls)
{
    // Prefix matching lets keys with the " (strings on)" or " (strings off)" suffix still count as
    // critical.
    return cls.startsWith(QLatin1String("one statement ran as several")) ||
           cls.startsWith(QLatin1String("missed end of transaction")) ||
           cls.startsWith(QLatin1String("value changed by the cutter"));
}

// Adds up the counts of every class that Critical accepts.
int TDifferentialResult::CriticalCount() const
{
    int n = 0;
    for (auto it = Counts.begin(); it != Counts.end(); ++it)
        if (Critical(it.key()))
            n += it.value();
    return n;
}

QString TDifferentialResult::Report() const
{
    QString s = QStringLiteral("%1 texts\n").arg(Texts);
    for (auto it = Counts.begin(); it != Counts.end(); ++it) {
        QString sample = Samples.value(it.key());
        sample.replace(QLatin1String("\r"), QLatin1String("\\r")).replace(QLatin1String("\n"), QLatin1String("\\n"));
        s += QStringLiteral("  %1: %2   e.g. %3\n").arg(it.key()).arg(it.value()).arg(sample.left(200));
    }
    return s;
}

void CompareReading(TSqlOracle &oracle, TSqlDialect dialect, bool standardStrings, const QString &text,
                    TDifferentialResult &result)
{
    const TSqlSyntax syntax(dialect, standardStrings);
    const QString setting = dialect == TSqlDialect::PostgreSQL
                                ? (standardStrings ? QStringLiteral(" (strings on)") : QStringLiteral(" (strings off)"))
                                : QString();
    // The setting suffix keeps PostgreSQL readings under each setting in separate classes. Only
    // the first text of a class is kept as its sample.
    auto note = [&](const QString &cls) {
        const QString key = cls + setting;
        if (!result.Counts.contains(key))
            result.Samples[key] = text;
        ++result.Counts[key];
    };
    const TServerReading server = oracle.Read(text, standardStrings);
    const bool several = HoldsSeveralStatements(text, syntax);
    const qsizetype ran = server.Results.size();
    if (server.Refused) {
        note(QStringLiteral("agree: the database refused the text"));
        return;
    }
    if (several) {
        // When the program sees several statements, the text counts as refused. It is an
        // over-refusal when the database ran exactly one statement without failing.
        note(ran == 1 && !server.FailedLater ? QStringLiteral("over-refusal: one statement refused as several")
                                             : QStringLiteral("agree: several statements refused"));
        return;
    }
    if (ran >= 2) {
        note(QStringLiteral("one statement ran as several"));
        return;
    }
    if (server.EndedTransaction && !EndsTransaction(text, syntax)) {
        note(QStringLiteral("missed end of transaction"));
        return;
    }
    if (ran == 0) {
        note(QStringLiteral("agree: no statement"));
        return;
    }
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Kind is compared only for PostgreSQL, where a true result means rows were returned. SQLite's
    // flag only reports result columns.
    if (dialect == TSqlDialect::PostgreSQL && !server.FailedLater) {
        const bool query = SqlKindOf(lines, true, nullptr, syntax) == skQuery;
        if (query != server.Results[0]) {
            note(server.Results[0] ? QStringLiteral("kind: rows taken for a command")
                                   : QStringLiteral("kind: command taken for a query"));
            return;
        }
    }
    // The cutter is compared only on a query that succeeded, since only then are values collected.
    if (server.FailedLater || !server.Results[0]) {
        note(QStringLiteral("agree: one statement"));
        return;
    }
    // The cutter's statement, sent as the run sends it, gives the same values.
    const QList<QStringList> cut = CutSqlStatements(lines, syntax);
    // The cutter must yield exactly one statement. That statement is joined with CR-LF, run again,
    // and its results and values are compared with the first run.
    if (cut.size() != 1) {
        note(QStringLiteral("cutter: not one statement (\"/\" or comment lines)"));
        return;
    }
    const QString sent = cut[0].join(QStringLiteral("\r\n"));
    const TServerReading again = oracle.Read(sent, standardStrings);
    if (again.Refused || again.Results != server.Results || again.Values != server.Values) {
        note(QStringLiteral("value changed by the cutter"));
        return;
    }
    note(QStringLiteral("agree: one query, same values after the cutter"));
}

TDifferentialResult RunDifferential(TSqlDialect dialect, int texts, uint64_t seed)
{
    TDifferentialResult result;
    // One oracle and one generator serve the whole run, so the seed alone fixes the texts.
    TSqlOracle oracle(dialect);
    TSqlTextGenerator generator(dialect, seed);
    for (int i = 0; i < texts; ++i) {
        // For PostgreSQL, even-numbered texts are generated with strings on and odd ones with
        // strings off. Every text is then read under both settings, so Texts grows by two each
        // time.
        const bool standard = dialect != TSqlDialect::PostgreSQL || i % 2 == 0;
        const QString text = generator.Next(standard);
        CompareReading(oracle, dialect, standard, text, result);
        ++result.Texts;
        // A PostgreSQL text is read under the other setting too.
        if (dialect == TSqlDialect::PostgreSQL) {
            CompareReading(oracle, dialect, !standard, text, result);
            ++result.Texts;
        }
    }
    return result;
}

} // namespace ZarnTest
