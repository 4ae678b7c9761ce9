// "整頓" and the two joins through the main window's popup, each text run before and after through
// the program on the real database: the tools cut where the run cuts (a "/" line inside a literal,
// comment or dollar body is none), read strings with the session's setting, and, not connected,
// keep whatever any database reads as a literal or name. The result shown is the same, and the
// text is still accepted.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QAction>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

class TestEditingValues : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    void Connect(const QString &dsn, bool stringsOff)
    {
        if (stringsOff)
            qputenv("PGOPTIONS", "-c standard_conforming_strings=off");
        ConnectProgram(dsn);
        qunsetenv("PGOPTIONS");
    }
    // What the program shows for LINES: its messages, or the rows of the result shown.
    QStringList RunShown(const QStringList &lines)
    {
        RunInProgram(lines);
        QStringList shown;
        for (const auto &asked : TPrompt::Instance().TakeAsked())
            shown << "message: " + asked.Text;
        zarn::TQuery *q = Form1->Query1.get();
        if (!q->Active())
            return shown << "no result";
        const int rows = q->RecordCount();
        for (int r = 0; r < rows; ++r) {
            QStringList cells;
            for (int c = 0; c < q->FieldCount(); ++c)
                cells << (q->CellIsNull(r, c) ? QStringLiteral("(null)") : q->CellText(r, c));
            shown << cells.join(u'|');
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        InitOdbc();
        OpenChecker(SqliteDsn())->Execute("CREATE TABLE IF NOT EXISTS x ([a  b] text, [c d] text)");
        OpenChecker(SqliteDsn())->Execute("INSERT INTO x VALUES ('1', '2')");
    }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup() { FHome.reset(); }

    void sameValues_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<bool>("stringsOff"); // the session's standard_conforming_strings
        QTest::addColumn<bool>("connected");  // the tools run connected (else before the log-in)
        QTest::addColumn<QStringList>("lines");
        const QString pg = PgDsn(), lite = SqliteDsn();
        const QList<QPair<const char *, QStringList>> literals{
            {"literal over a / line", {"SELECT 'a", "/", "b  c'"}},
            {"two literals, / line in the first", {"SELECT 'a", "/", "b', 'c  d'"}},
            {"script in a literal",
             {"SELECT 'CREATE TABLE a (x  int)", "/", "-- second", "CREATE TABLE b (y  int)' AS script"}},
            {"dollar body over a / and a -- line", {"SELECT $$a", "/", "-- b", "$$"}},
            {"unicode escapes over a / line", {"SELECT U&'", "/", "!0041' UESCAPE '!'"}},
            {"literal of / and an empty line", {"SELECT '", "/", "", "'"}},
            {"comment over a / line", {"/* a", "/", "b--c */", "SELECT 1"}},
            {"tagged body with a / and blanks",
             {"SELECT length($f$", "  /  ", "x   y", "$f$) AS n,  'p   q' AS s"}},
            {"continued strings over a -- line", {"SELECT 'a  b'", "-- c", "'  d' AS s"}},
        };
        for (const auto &[name, lines] : literals)
            for (bool connected : {true, false})
                QTest::newRow(qPrintable(
                    QString("postgresql, %1: %2").arg(connected ? "connected" : "not connected", name)))
                    << pg << false << connected << lines;
        const QList<QPair<const char *, QStringList>> off{
            {"backslash quote", {"SELECT '\\'  x  '"}},
            {"backslash quote before --", {"SELECT '\\' -- ', 1", "FROM (SELECT 1) t"}},
            {"backslash quote over a / line", {"SELECT 'a\\'", "/", "  b  '"}},
        };
        for (const auto &[name, lines] : off)
            for (bool connected : {true, false})
                QTest::newRow(qPrintable(QString("postgresql, strings off, %1: %2")
                                             .arg(connected ? "connected" : "not connected", name)))
                    << pg << true << connected << lines;
        const QList<QPair<const char *, QStringList>> sqlite{
            {"bracket name", {"SELECT [a  b] FROM x"}},
            {"backquoted name", {"SELECT `a  b` FROM x"}},
            {"bracket names over lines", {"SELECT [c d],", "[a  b]", "FROM x"}},
            // The SQLite driver takes a ";" after a quote in a comment it is sent for a second
            // statement; the run leaves a "--" line out.
            {"-- line with a quote and ;",
             {"SELECT [c d]", "-- it's;", "FROM x", "ORDER BY", "  -- a;b", "1"}},
        };
        for (const auto &[name, lines] : sqlite)
            for (bool connected : {true, false})
                QTest::newRow(qPrintable(
                    QString("sqlite, %1: %2").arg(connected ? "connected" : "not connected", name)))
                    << lite << false << connected << lines;
    }
    void sameValues()
    {
        QFETCH(QString, dsn);
        QFETCH(bool, stringsOff);
        QFETCH(bool, connected);
        QFETCH(QStringList, lines);
        FHome->Start();
        if (connected)
            Connect(dsn, stringsOff);
        QList<QPair<QString, QStringList>> forms;
        for (QAction *command : {Form1->PopSqlStyle, Form1->PopSql1Line1, Form1->PopSql1Line2}) {
            Form1->Memo->SetLines(lines);
            TPrompt::Instance().TakeAsked();
            command->trigger();
            const QStringList out = Form1->Memo->Lines();
            // A command may refuse a text it cannot read for every database: then it is unchanged.
            if (!TPrompt::Instance().TakeAsked().isEmpty())
                QCOMPARE(out, lines);
            forms << qMakePair(command->text(), out);
        }
        if (!connected)
            Connect(dsn, stringsOff);
        const QStringList expected = RunShown(lines);
        QVERIFY2(!expected.join('\n').contains("message: ") && !expected.contains("no result"),
                 qPrintable(expected.join('\n')));
        // The join without a blank glues a word at a line's end to one at the next line's start,
        // as it is meant to: there it is not compared.
        bool glues = false;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            glues = glues || (!lines[i].isEmpty() && !lines[i + 1].isEmpty() &&
                              lines[i].back().isLetterOrNumber() && lines[i + 1].front().isLetterOrNumber());
        if (glues)
            forms.removeLast();
        for (const auto &[what, text] : forms)
            QVERIFY2(
                RunShown(text) == expected,
                qPrintable(QString("%1:\n%2\n=> %3\nexpected %4")
                               .arg(what, text.join('\n'), RunShown(text).join('\n'), expected.join('\n'))));
    }
};

QTEST_MAIN(TestEditingValues)
#include "tst_EditingValues.moc"
