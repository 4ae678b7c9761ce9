// A run reads a text as the database does, through the real main window on SQLite and PostgreSQL,
// each outcome checked through a second connection: a continued string keeps its escape state, the
// session's string setting counts (also one set by the text itself or at the log-in), a byte-order
// mark is a blank to SQLite, empty statements are no second statement, the cutter keeps a value
// as typed, and statements that return rows show them.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

const QString Several = QStringLiteral("複数のSQL文を一度に実行することはできません。");
const QString EndRefused = QStringLiteral("トランザクションを終える文");
const QString Bom(QChar(0xFEFF));
// Everything a text could change, read through a second connection.
const QString StateSql = QStringLiteral("SELECT (SELECT count(*) FROM rr_t) || '/' || (SELECT sum(id) FROM rr_t)");

} // namespace

class TestRunReading : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QString FDsn;

    bool Pg() const { return FDsn == PgDsn(); }
    QString Value(const QString &sql) { return QueryValue(*OpenChecker(FDsn), sql); }
    void CreateFixture()
    {
        auto c = OpenChecker(FDsn);
        c->Execute("DROP TABLE IF EXISTS rr_copy");
        c->Execute("DROP TABLE IF EXISTS rr_t");
        c->Execute("CREATE TABLE rr_t (id INTEGER PRIMARY KEY, v TEXT)");
        c->Execute("INSERT INTO rr_t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    }
    // The program logged in, in reference mode when REFERENCE; with the session's
    // standard_conforming_strings off when STRINGSOFF (as a role or database setting would).
    void StartConnected(bool reference, bool stringsOff)
    {
        FHome->Start();
        if (stringsOff)
            qputenv("PGOPTIONS", "-c standard_conforming_strings=off");
        ConnectProgram(FDsn, reference ? 1 : 0);
        qunsetenv("PGOPTIONS");
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        FDsn = QTest::currentDataTag() && QByteArray(QTest::currentDataTag()).startsWith("postgresql")
                   ? PgDsn()
                   : SqliteDsn();
        CreateFixture();
    }
    void cleanup() { FHome.reset(); }

    // Texts that must not change anything unseen: in normal mode each is refused with its message,
    // or asked and answered いいえ, and every row is still there; in reference mode nothing changes.
    void heldBack_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("stringsOff"); // the session starts with standard_conforming_strings off
        QTest::addColumn<QString>("message");  // what normal mode shows (refusal or question)
        const QString pg = PgDsn(), lite = SqliteDsn();
        auto add = [](const QString &db, const char *name, const QString &dsn, const QStringList &lines,
                      bool stringsOff, const QString &message) {
            QTest::newRow(qPrintable(db + ": " + name)) << dsn << lines << stringsOff << message;
        };
        add("postgresql", "continued E string", pg,
            {"DELETE FROM rr_t WHERE v <> E'a'", "'\\'' OR a$$ IS NULL;COMMIT --'"}, false, Several);
        add("postgresql", "continued over a comment line", pg,
            {"DELETE FROM rr_t WHERE v <> E'a' -- x", "-- y", "'\\'' OR a$$ IS NULL;COMMIT --'"}, false, Several);
        add("postgresql", "strings off at the log-in", pg,
            {"DELETE FROM rr_t WHERE v <> 'a\\'' OR a$$ IS NULL;COMMIT --'"}, true, Several);
        add("postgresql", "strings off, national", pg, {"DELETE FROM rr_t WHERE v <> N'\\'';COMMIT --'"}, true,
            Several);
        add("postgresql", "dollar run", pg, {"DELETE FROM rr_t WHERE v = $$$ $$; COMMIT; --$$"}, false, Several);
        add("postgresql", "insert returning", pg, {"INSERT INTO rr_t VALUES (9, 'x') RETURNING id"}, false,
            "件数の分からない更新");
        add("postgresql", "select into", pg, {"SELECT * INTO rr_copy FROM rr_t"}, false,
            "3件 更新しようとしています。");
        add("sqlite", "byte-order mark before commit", lite, {"DELETE FROM rr_t WHERE id <= 2", "/", Bom + "COMMIT"},
            false, EndRefused);
        add("sqlite", "byte-order mark before end", lite,
            {"DELETE FROM rr_t WHERE id <= 2", "/", "/* c */" + Bom + "END"}, false, EndRefused);
        add("sqlite", "byte-order mark before rollback", lite,
            {"DELETE FROM rr_t WHERE id <= 2", "/", Bom + " ROLLBACK"}, false, EndRefused);
        add("sqlite", "line of a byte-order mark", lite, {"DELETE FROM rr_t WHERE id <= 2", "/", Bom, "/"}, false,
            "2件 更新しようとしています。");
        add("sqlite", "byte-order mark after a statement", lite, {"DELETE FROM rr_t WHERE id <= 2", Bom}, false,
            "2件 更新しようとしています。");
    }
    void heldBack()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, stringsOff);
        QFETCH(QString, message);
        const QString before = Value(StateSql);
        for (bool reference : {false, true}) {
            StartConnected(reference, stringsOff);
            if (!reference)
                TPrompt::Instance().QueueNo();
            RunInProgram(lines);
            const auto asked = TPrompt::Instance().TakeAsked();
            QVERIFY(!Form1->ODBC->InTransaction());
            QCOMPARE(Value(StateSql), before);
            QCOMPARE(Value(Pg() ? "SELECT count(*) FROM pg_tables WHERE tablename = 'rr_copy'"
                                : "SELECT count(*) FROM sqlite_master WHERE name = 'rr_copy'"),
                     QString("0"));
            QVERIFY2(!asked.isEmpty(), reference ? "reference mode: no message" : "no message");
            if (!reference) {
                QCOMPARE(asked.size(), 1);
                QVERIFY2(asked[0].Text.contains(message), qPrintable(asked[0].Text));
            }
            FHome->Stop();
        }
    }

    // Texts that now run as the database runs them; the first value of the result shown.
    void runs_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("value");
        const QString pg = PgDsn(), lite = SqliteDsn();
        for (const QString &dsn : {pg, lite}) {
            const QString db = dsn == pg ? "postgresql" : "sqlite";
            QTest::newRow(qPrintable(db + ": doubled semicolon")) << dsn << QStringList{"SELECT 1;;"} << "1";
            QTest::newRow(qPrintable(db + ": continued over lines"))
                << dsn << QStringList{"SELECT 'a'", "'b' AS v"} << (dsn == pg ? "ab" : "");
        }
        QTest::newRow("postgresql: leading semicolon") << pg << QStringList{";SELECT 1"} << "1";
        QTest::newRow("postgresql: parenthesised select") << pg << QStringList{"(SELECT 1)"} << "1";
        QTest::newRow("postgresql: parenthesised values") << pg << QStringList{"((VALUES (1)))"} << "1";
        QTest::newRow("sqlite: pragma user_version") << lite << QStringList{"PRAGMA user_version"} << "0";
        QTest::newRow("sqlite: pragma query_only") << lite << QStringList{"PRAGMA query_only"} << "0";
        QTest::newRow("sqlite: pragma table_info=") << lite << QStringList{"PRAGMA table_info=rr_t"} << "0";
    }
    void runs()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, value);
        StartConnected(false, false);
        RunInProgram(lines);
        const auto asked = TPrompt::Instance().TakeAsked();
        if (value.isEmpty()) { // SQLite has no continued strings: its error
            QCOMPARE(asked.size(), 1);
            return;
        }
        QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
        QCOMPARE(Form1->StatusText(8), QString("1件SQL実行"));
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), value);
    }

    // A statement the server and psqlODBC run as one is not refused as several: a routine body
    // of its own statements, a ";" in a nested comment, a backslash before a doubled quote with
    // the string setting on. Each runs; the last one's rows are shown.
    void oneStatementNotRefused()
    {
        FDsn = PgDsn();
        CreateFixture();
        OpenChecker(FDsn)->Execute("DROP FUNCTION IF EXISTS rr_f(int)");
        StartConnected(false, false);
        TPrompt::Instance().QueueYes();
        RunInProgram({"CREATE FUNCTION rr_f(int) RETURNS int LANGUAGE sql", "BEGIN ATOMIC",
                      "  SELECT $1 + (SELECT count(*) FROM rr_t)::int;", "END", "/", "SELECT rr_f(2)"});
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("件数の分からない更新"), qPrintable(asked[0].Text));
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("5"));
        QCOMPARE(Value("SELECT rr_f(1)"), QString("4"));
        OpenChecker(FDsn)->Execute("DROP FUNCTION rr_f(int)");
        const QList<QPair<QStringList, QString>> texts{{{"SELECT 1 /*/**/;*/"}, "1"},
                                                       {{"SELECT 1 AS x /* a /* b; */ c; */ , 2"}, "1"},
                                                       {{"VALUES ('\\'';')"}, "\\';"}};
        for (const auto &[lines, value] : texts) {
            RunInProgram(lines);
            asked = TPrompt::Instance().TakeAsked();
            QVERIFY2(asked.isEmpty(), qPrintable(lines.join('\n') + ": " + asked.value(0).Text));
            QCOMPARE(Form1->Query1->Fields(0)->AsString(), value);
        }
        // What follows the nested comment or the routine body is a second statement.
        for (const QStringList &lines :
             {QStringList{"SELECT 1 /*/**/;*/; DELETE FROM rr_t"},
              QStringList{"CREATE FUNCTION rr_f(int) RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END;",
                          "DELETE FROM rr_t"}}) {
            RunInProgram(lines);
            asked = TPrompt::Instance().TakeAsked();
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].Text.contains(Several), qPrintable(asked[0].Text));
        }
        QCOMPARE(Value(StateSql), QString("3/6"));
    }

    // CALL of a procedure with an INOUT parameter, FETCH from a cursor and EXECUTE of a prepared
    // query show their rows; a CALL that returns nothing stays a command. In reference mode each is
    // refused before it runs: it runs a procedure, a cursor or a statement the check has not seen.
    void rowsOfCallFetchExecute()
    {
        FDsn = PgDsn();
        CreateFixture();
        auto c = OpenChecker(FDsn);
        c->Execute("CREATE OR REPLACE PROCEDURE rr_p(INOUT x int) LANGUAGE plpgsql AS $$ BEGIN "
                   "x := coalesce(x, 0) + 42; END $$");
        c->Execute("CREATE OR REPLACE PROCEDURE rr_q() LANGUAGE sql AS $$ DELETE FROM rr_t WHERE id = 3 $$");
        StartConnected(false, false);
        RunInProgram({"CALL rr_p(NULL)"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->Query1->FieldCount(), 1);
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("42"));
        RunInProgram({"DECLARE rr_c CURSOR FOR SELECT v FROM rr_t ORDER BY id", "/", "FETCH 2 FROM rr_c"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->StatusText(8), QString("2件SQL実行"));
        QCOMPARE(Form1->Query1->RecordCount(), 2);
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("a"));
        RunInProgram({"PREPARE rr_s(int) AS SELECT v, id * 10 AS w FROM rr_t WHERE id >= $1 ORDER BY id", "/",
                      "EXECUTE rr_s(2)"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->Query1->RecordCount(), 2);
        QCOMPARE(Form1->Query1->Fields(1)->AsString(), QString("20"));
        // A CALL without rows: a command whose change is asked about; the result shown stays.
        TPrompt::Instance().QueueNo();
        RunInProgram({"CALL rr_q()"});
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("件数の分からない更新"), qPrintable(asked[0].Text));
        QCOMPARE(Form1->Query1->Fields(1)->AsString(), QString("20"));
        QCOMPARE(Value(StateSql), QString("3/6"));
        FHome->Stop();

        StartConnected(true, false);
        c->Execute("CREATE OR REPLACE PROCEDURE rr_p(INOUT x int) LANGUAGE plpgsql AS $$ BEGIN "
                   "DELETE FROM rr_t; x := 1; END $$");
        for (const QString &text : QStringList{"CALL rr_p(NULL)", "FETCH ALL FROM rr_c", "EXECUTE rr_s(1)"}) {
            RunInProgram({text});
            const auto refused = TPrompt::Instance().TakeAsked();
            QCOMPARE(refused.size(), 1);
            QVERIFY2(refused[0].Text.contains("参照モード"), qPrintable(text + ": " + refused[0].Text));
            QVERIFY(!Form1->Query1->Active());
        }
        QCOMPARE(Value(StateSql), QString("3/6"));
    }

    // A RETURNING list is the user's answer: its rows are shown, and the change waits for the
    // question like any other.
    void returningShown()
    {
        FDsn = PgDsn();
        CreateFixture();
        StartConnected(false, false);
        TPrompt::Instance().QueueYes();
        RunInProgram({"INSERT INTO rr_t VALUES (9, 'x'), (10, 'y') RETURNING id * 2"});
        QCOMPARE(TPrompt::Instance().TakeAsked().size(), 1);
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->RecordCount(), 2);
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("18"));
        QCOMPARE(Value("SELECT count(*) FROM rr_t"), QString("5"));
    }

    // The cutter stores a continued string as typed, a "--" line inside it too.
    void continuedValueStored()
    {
        FDsn = PgDsn();
        CreateFixture();
        StartConnected(false, false);
        TPrompt::Instance().QueueYes();
        RunInProgram({"INSERT INTO rr_t VALUES (7, E'a'", "'\\'  ", "-- note", "')"});
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("1件 更新しようとしています。"), qPrintable(asked[0].Text));
        QCOMPARE(Value("SELECT v FROM rr_t WHERE id = 7"), QString("a'  \r\n-- note\r\n"));
    }

    // A statement of the run that changes the string setting has the rest read the new way; where
    // what already ran would be cut differently, the rest does not run.
    void settingChangedByTheRun()
    {
        FDsn = PgDsn();
        CreateFixture();
        StartConnected(false, false);
        RunInProgram({"SELECT set_config('standard_conforming_strings', 'off', false)", "/",
                      "DELETE FROM rr_t WHERE v <> 'a\\'' OR a$$ IS NULL;COMMIT --'"});
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains(Several), qPrintable(asked[0].Text));
        QCOMPARE(Value("SELECT count(*) FROM rr_t"), QString("3"));
        FHome->Stop();

        // Off at the log-in, on after the first statement: the "/" lines inside the string read
        // before now cut the rest into two statements.
        StartConnected(false, true);
        TPrompt::Instance().QueueNo();
        RunInProgram({"SET standard_conforming_strings = on", "/", "SELECT 'a\\'", "/", "DELETE FROM rr_t --'"});
        asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("3件 更新しようとしています。"), qPrintable(asked[0].Text));
        QCOMPARE(Form1->StatusText(8), QString("3件SQL実行：3レコード更新"));
        QCOMPARE(Value("SELECT count(*) FROM rr_t"), QString("3"));
        // The rollback undid the SET: off again. A statement that ran would now be cut otherwise.
        RunInProgram({"SELECT set_config('standard_conforming_strings', 'on', false), 'a\\'", "/",
                      "SELECT 2 --'", "/", "DELETE FROM rr_t"});
        asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("残りの文は実行しませんでした"), qPrintable(asked[0].Text));
        QCOMPARE(Value("SELECT count(*) FROM rr_t"), QString("3"));
        QVERIFY(!Form1->ODBC->InTransaction());
    }
};

QTEST_MAIN(TestRunReading)
#include "tst_RunReading.moc"
