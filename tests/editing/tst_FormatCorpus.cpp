// The formatter and the join with a blank on SQL nobody here wrote: every CREATE VIEW statement of
// the SQL files that PostgreSQL 15's server package ships. Each statement that runs as written on
// the test PostgreSQL must give the same view definition, column names and types after "整頓",
// after the join, and after both.
#include "controls/SqlFountain.h"
#include "editing/SqlFormat.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Errors.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace zarn;

namespace
{

const QString ShareDir = QStringLiteral("/usr/share/postgresql/15/");

// The statements of a psql script, each with its ";": cut at semicolons outside strings, quoted
// names, comments and dollar-quoted bodies; psql's own commands (lines starting with "\") left out.
QStringList ScriptStatements(const QString &script)
{
    QStringList statements;
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    // take appends the script from the current position up to, but not including, TO to the
    // statement being built, then moves the position there. Every branch below advances through it
    // except the psql-command branch, which skips text without copying it.
    auto take = [&](qsizetype to) {
        current += script.mid(i, to - i);
        i = to;
    };
    while (i < n) {
        const QChar c = script[i];
        // A backslash counts as a psql command only at the very start of a line or of the script.
        // The whole line, newline included, is dropped, so such a command never reaches a
        // statement.
        if (c == u'\\' && (i == 0 || script[i - 1] == u'\n')) {
            const qsizetype end = script.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'-' && script.mid(i, 2) == u"--") {
            const qsizetype end = script.indexOf(u'\n', i);
            take(end < 0 ? n : end);
        } else if (c == u'/' && script.mid(i, 2) == u"/*") {
            int depth = 0;
            qsizetype j = i;
            do {
                if (script.mid(j, 2) == u"/*") {
                    ++depth;
                    j += 2;
                } else if (script.mid(j, 2) == u"*/") {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            } while (depth > 0 && j < n);
            take(j);
        } else if (c == u'\'' || c == u'"') {
            // Only a quote directly after E or e gets backslash escapes, so E'it\'s' stays one
            // string. In either kind of quote, a doubled quote character is skipped as part of the
            // text.
            const bool escapes = c == u'\'' && i > 0 && (script[i - 1] == u'E' || script[i - 1] == u'e');
            qsizetype j = i + 1;
            while (j < n) {
                if (escapes && script[j] == u'\\') {
                    j += 2;
                } else if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c)
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            // An unterminated string leaves j at n, and qMin stops take from reaching past the
            // script's end.
            take(qMin(n, j + 1));
        } else if (c == u'$') {
            // \G anchors the match at i, so a tag counts only when it starts at this "$", as in
            // "$$" or "$body$". A "$1" does not match and is copied as a single character.
            static const QRegularExpression tag(QStringLiteral("\\G\\$([A-Za-z_][A-Za-z0-9_]*)?\\$"));
            const QRegularExpressionMatch m = tag.match(script, i);
            // A "$" right after a letter, digit or underscore belongs to a name such as "a$b$",
            // not to a dollar quote.
            const bool inWord = i > 0 && (script[i - 1].isLetterOrNumber() || script[i - 1] == u'_');
            if (m.hasMatch() && !inWord) {
                // The body runs to the next copy of exactly the same tag. With no such copy, the
                // rest of the script is taken.
                const qsizetype end = script.indexOf(m.captured(0), i + m.capturedLength());
                take(end < 0 ? n : end + m.capturedLength());
            } else {
                take(i + 1);
            }
        } else if (c == u';') {
            // The ";" stays with its statement. Text after the last ";" is never returned.
            take(i + 1);
            statements << current;
            current.clear();
        } else {
            take(i + 1);
        }
    }
    return statements;
}

} // namespace

class TestFormatCorpus : public QObject
{
    Q_OBJECT
    TSqlFountain FScheme;
    std::unique_ptr<TConnection> FPg;

    // The definition, column names and types of the view that LINES create, run as the program runs
    // the editor text in a schema of its own; "error: ..." when it does not run.
    QString ViewOf(const QStringList &lines)
    {
        // Each call runs in one transaction that is rolled back at the end, so the schema and view
        // made for one statement are gone before the next.
        FPg->BeginTrans();
        QString result;
        try {
            FPg->Execute(QStringLiteral("CREATE SCHEMA zarn_corpus"));
            // SET LOCAL lasts only to the end of this transaction. With zarn_corpus first in the
            // path, the view is created there, while unqualified names from information_schema and
            // pg_catalog still resolve.
            FPg->Execute(QStringLiteral(
                "SET LOCAL search_path = zarn_corpus, information_schema, pg_catalog, public"));
            const QStringList ran = ZarnTest::RunLikeEditor(*FPg, lines);
            // If several results start with "error: ", the last one becomes the result.
            for (const QString &r : ran)
                if (r.startsWith(QStringLiteral("error: ")))
                    result = r;
            if (result.isEmpty()) {
                TQuery q(FPg.get());
                q.SQL() << QStringLiteral(
                    "SELECT pg_get_viewdef(c.oid, true) || ' | ' || (SELECT string_agg(attname || ' ' || "
                    "format_type(atttypid, atttypmod), ', ' ORDER BY attnum) FROM pg_attribute WHERE "
                    "attrelid = c.oid AND attnum > 0) FROM pg_class c JOIN pg_namespace s ON s.oid = "
                    "c.relnamespace WHERE s.nspname = 'zarn_corpus' AND c.relkind = 'v'");
                q.Open();
                // The result is pg_get_viewdef's text, then " | ", then "name type" for each
                // column in column order. Eof means no view landed in the schema.
                result = q.Eof() ? QStringLiteral("error: no view") : q.Fields(0)->AsString();
            }
        } catch (const EZarnError &e) {
            result = QStringLiteral("error: ") + e.Message();
        }
        // Reached after success and after a caught EZarnError alike, so the transaction is ended
        // either way.
        FPg->RollbackTrans();
        return result;
    }

private slots:
    void initTestCase()
    {
        SetupSqlFountain1(FScheme);
        ZarnTest::InitOdbc();
        FPg = std::make_unique<TConnection>();
        ZarnTest::Connect(*FPg, ZarnTest::PgDsn());
    }
    void cleanupTestCase() { FPg.reset(); }

    void createViewStatements()
    {
        QStringList files{ShareDir + "system_views.sql", ShareDir + "information_schema.sql"};
        for (const QString &name : QDir(ShareDir + "extension").entryList({"*.sql"}, QDir::Files, QDir::Name))
            files << ShareDir + "extension/" + name;
        static const QRegularExpression createView(
            QStringLiteral(
                "^\\s*CREATE\\s+(OR\\s+REPLACE\\s+)?(TEMP\\s+|TEMPORARY\\s+|RECURSIVE\\s+)?VIEW\\s"),
            QRegularExpression::CaseInsensitiveOption);
        int views = 0;
        int asWritten = 0;
        int sameFormatted = 0;
        int sameJoined = 0;
        int sameBoth = 0;
        QStringList failures;
        for (const QString &file : files) {
            QFile f(file);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
            // statement is a copy per iteration, so stripping its leading comments leaves the
            // parsed list untouched.
            for (QString statement : ScriptStatements(QString::fromUtf8(f.readAll()))) {
                // From the CREATE on; comments before it belong to the script, not to the view.
                static const QRegularExpression leadingComment(
                    QStringLiteral("^\\s*(--[^\\n]*(\\n|$)|/\\*.*?\\*/)"),
                    QRegularExpression::DotMatchesEverythingOption);
                // A removal takes off only the first comment, so several comments before CREATE
                // each need one pass of the loop.
                while (leadingComment.match(statement).hasMatch())
                    statement.remove(leadingComment);
                if (!createView.match(statement).hasMatch())
                    continue;
                const QStringList lines = statement.trimmed().split(u'\n');
                ++views;
                const QString expected = ViewOf(lines);
                // A statement that fails as written still counts in views but has nothing to
                // compare against, so it is skipped. Its error is printed only when the variable
                // is set.
                if (expected.startsWith(QStringLiteral("error: "))) {
                    if (qEnvironmentVariableIsSet("ZARN_CORPUS_VERBOSE"))
                        qInfo("%s", qPrintable(QFileInfo(file).fileName() + ": " + expected.left(150)));
                    continue;
                }
                ++asWritten;
                // variant builds a text with MAKE and evaluates it. On a match it bumps SAME;
                // otherwise it records the file, the variant's name, the original, the produced
                // text and the result. An EZarnError thrown while building or running is recorded
                // as "refused: ...".
                auto variant = [&](const QString &what, auto make, int &same) {
                    QString got;
                    QStringList text;
                    try {
                        text = make();
                        got = ViewOf(text);
                    } catch (const EZarnError &e) {
                        got = QStringLiteral("refused: ") + e.Message();
                    }
                    if (got == expected)
                        ++same;
                    else
                        failures << QStringLiteral("%1, %2 of:\n%3\n=> %4\n%5")
                                        .arg(QFileInfo(file).fileName(), what, lines.join('\n'),
                                             text.join('\n'), got);
                };
                auto format = [&](const QStringList &in) {
                    // With no value from FormatSql, the input goes on unchanged, and the variant
                    // then compares the original with itself.
                    const QStringList out = FormatSql(FScheme, in, TSqlDialect::PostgreSQL).value_or(in);
                    // Only blanks, TABs and line breaks may change.
                    static const QRegularExpression blanks(QStringLiteral("[ \\t\\n]"));
                    // Both sides are joined with nothing between lines and then lose every blank,
                    // TAB and line break, so only the other characters are compared. They must be
                    // identical.
                    if (QString(out.join(QString())).remove(blanks) !=
                        QString(in.join(QString())).remove(blanks))
                        failures << QStringLiteral("整頓 changed more than blanks:\n") + in.join('\n');
                    return out;
                };
                auto join = [&](const QStringList &in) {
                    return JoinSqlLines(FScheme, in, true, TSqlDialect::PostgreSQL).value_or(in);
                };
                variant(
                    QStringLiteral("整頓"), [&] { return format(lines); }, sameFormatted);
                variant(
                    QStringLiteral("join"), [&] { return join(lines); }, sameJoined);
                // The combined variant formats first and then joins the formatted lines.
                variant(
                    QStringLiteral("整頓 and join"), [&] { return join(format(lines)); }, sameBoth);
            }
        }
        qInfo(
            "CREATE VIEW statements: %d; run as written: %d; same after 整頓: %d, after the join: %d, after "
            "both: %d",
            views, asWritten, sameFormatted, sameJoined, sameBoth);
        // Any failure fails the test, but only the first five are shown, which keeps the message
        // readable.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join("\n\n")));
        // The threshold keeps the test from passing when few statements were actually compared,
        // for example when most of them fail as written.
        QVERIFY(asWritten > 100);
    }
};

QTEST_MAIN(TestFormatCorpus)
#include "tst_FormatCorpus.moc"
