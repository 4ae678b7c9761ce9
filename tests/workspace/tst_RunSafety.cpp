// A run does what was typed, through the real main window on SQLite and PostgreSQL: a text the
// driver would run as several statements is refused, every change waits for the confirmation
// (also DDL and writing functions, whose count is unknown), results count no changed rows, a final
// "--" comment does not break a query, a failed commit leaves no transaction behind, and a server
// that stops answering or goes away ends the statement and the connection.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"
#include "results/ProgressWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <QtTest>
#include <csignal>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{
const char SeveralText[] = "複数のSQL文を一度に実行することはできません。";
}

class TestRunSafety : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QString FDsn;

    bool Pg() const { return FDsn == PgDsn(); }
    QString Value(const QString &sql) { return QueryValue(*OpenChecker(FDsn), sql); }
    bool TableExists(const QString &table)
    {
        return Value(
                   Pg()
                       ? QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = '%1'").arg(table)
                       : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1'").arg(table)) ==
               QLatin1String("1");
    }
    void CreateFixture()
    {
        auto c = OpenChecker(FDsn);
        c->Execute("DROP TABLE IF EXISTS rs_t");
        c->Execute("DROP TABLE IF EXISTS rs_new");
        if (!Pg())
            c->Execute("DROP TRIGGER IF EXISTS rs_g");
        c->Execute("CREATE TABLE rs_t (id INTEGER PRIMARY KEY, v INTEGER)");
        c->Execute("INSERT INTO rs_t VALUES (1, 10), (2, 20), (3, 30)");
        if (Pg()) {
            c->Execute("DROP FUNCTION IF EXISTS rs_fn()");
            c->Execute("CREATE OR REPLACE FUNCTION rs_del() RETURNS integer LANGUAGE plpgsql AS "
                       "$$ BEGIN DELETE FROM rs_t WHERE id = 1; RETURN 1; END $$");
            // Writes once per call: a call run twice shows as a second row.
            c->Execute("CREATE OR REPLACE FUNCTION rs_add(integer) RETURNS integer LANGUAGE plpgsql AS "
                       "$$ BEGIN INSERT INTO rs_t VALUES ($1 + 100, $1); RETURN $1; END $$");
        }
    }
    void StartConnected()
    {
        FHome->Start();
        ConnectProgram(FDsn, 0);
    }
    void Run(const QStringList &lines) { RunInProgram(lines); }
    void AddDsnColumn()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << SqliteDsn();
        QTest::newRow("postgresql") << PgDsn();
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

    // Each text ends as it must: refused with a message, asked (the answer decides), or run.
    void texts_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("answer");   // "" (no question expected), "yes" or "no"
        QTest::addColumn<QString>("outcome");  // "refused", "failed", "asked", "ran"
        QTest::addColumn<QString>("message");  // part of the message or question shown
        QTest::addColumn<QString>("check");    // SQL read through a second connection afterwards
        QTest::addColumn<QString>("expected"); // its value; for "ran", the run's first result value
        const QString count = "SELECT count(*) FROM rs_t";
        for (const QString &db : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            const QString dsn = db == QLatin1String("sqlite") ? SqliteDsn() : PgDsn();
            const bool pg = db == QLatin1String("postgresql");
            auto row = [&](const char *name) { return &QTest::newRow(qPrintable(db + ": " + name)); };
            auto add = [&](const char *name, const QStringList &lines, const QString &answer,
                           const QString &outcome, const QString &message, const QString &check,
                           const QString &expected) {
                *row(name) << dsn << lines << answer << outcome << message << check << expected;
            };
            // Several statements in one text are refused before anything is sent.
            add("select then delete", {"SELECT 1; DELETE FROM rs_t WHERE id = 1"}, "", "refused", SeveralText,
                count, "3");
            add("semicolon after a comment", {"SELECT 1 /* ; */; DELETE FROM rs_t WHERE id = 1"}, "",
                "refused", SeveralText, count, "3");
            add("delete then commit", {"DELETE FROM rs_t WHERE id = 1; COMMIT"}, "", "refused", SeveralText,
                count, "3");
            add("lower case over lines", {"  update rs_t set v = 0", "where id = 1;", "delete from rs_t"}, "",
                "refused", SeveralText, "SELECT sum(v) FROM rs_t", "60");
            // Texts that keep working.
            add("semicolon in a literal", {"SELECT 'a;b'"}, "", "ran", "", count, "a;b");
            add("trailing semicolon", {"SELECT 1;"}, "", "ran", "", count, "1");
            add("trailing comment", {"SELECT 1 -- note"}, "", "ran", "", count, "1");
            add("comment on the last line", {"SELECT count(*)", "FROM rs_t -- all rows"}, "", "ran", "",
                count, "3");
            add("japanese", {"SELECT '日本語;テキスト' AS 名前 -- 注記"}, "", "ran", "", count,
                "日本語;テキスト");
            add("two statements by slash", {"SELECT 1", "/", "SELECT 2;"}, "", "ran", "", count, "2");
            // The kind and the count are read after leading comments, whatever blank follows a word.
            add("delete and tab, no row", {"DELETE\tFROM rs_t WHERE id = 99"}, "", "ran", "", count, "");
            add("comment then delete, no row", {"/* note */ DELETE FROM rs_t WHERE id = 99"}, "", "ran", "",
                count, "");
            add("comment then query", {"/* 部署一覧 */ select count(*) from rs_t"}, "", "ran", "", count, "3");
            add("comment line then query", {"-- 部署一覧", "select count(*)", "from rs_t"}, "", "ran", "", count,
                "3");
            add("explain", {"EXPLAIN SELECT 1"}, "", "ran", "", count, "");
            // A literal over lines is stored as typed: no line of it trimmed or dropped.
            add("literal over lines", {"INSERT INTO rs_t VALUES (7, length('a ", "  -- b", "", "c'))"}, "yes",
                "asked", "1件 更新しようとしています。", "SELECT v FROM rs_t WHERE id = 7", "15");
            // The run owns its transaction: a typed end of it is refused, and what ran before is undone.
            QStringList ends{"COMMIT", "END", "commit transaction", "ROLLBACK"};
            if (pg)
                ends << "COMMIT AND CHAIN" << "ABORT" << "END WORK" << "PREPARE TRANSACTION 'rs'";
            for (const QString &end : ends)
                *row(qPrintable("delete then " + end))
                    << dsn << QStringList{"DELETE FROM rs_t WHERE id = 1", "/", "/* c */ " + end} << ""
                    << "refused" << "トランザクションを終える文" << count << "3";
            // Updates wait for the answer.
            add("update, no", {"UPDATE rs_t SET v = 0 WHERE id = 1"}, "no", "asked",
                "1件 更新しようとしています。", "SELECT sum(v) FROM rs_t", "60");
            add("update, yes", {"UPDATE rs_t SET v = 0 WHERE id = 1"}, "yes", "asked",
                "1件 更新しようとしています。", "SELECT sum(v) FROM rs_t", "50");
            // DDL is asked for, with an unknown count: yes keeps it, no undoes it.
            add("create table, yes", {"CREATE TABLE rs_new (a integer)"}, "yes", "asked",
                "件数の分からない更新",
                pg ? "SELECT count(*) FROM pg_tables WHERE tablename = 'rs_new'"
                   : "SELECT count(*) FROM sqlite_master WHERE name = 'rs_new'",
                "1");
            add("create table, no", {"CREATE TABLE rs_new (a integer)"}, "no", "asked",
                "件数の分からない更新",
                pg ? "SELECT count(*) FROM pg_tables WHERE tablename = 'rs_new'"
                   : "SELECT count(*) FROM sqlite_master WHERE name = 'rs_new'",
                "0");
            // A WITH that changes rows waits for the answer like any change; one that only reads
            // still runs as a query.
            add("with insert, no", {"WITH x AS (SELECT 9 AS id)", "INSERT INTO rs_t SELECT id, 9 FROM x"},
                "no", "asked", "1件 更新しようとしています。", count, "3");
            add("with insert, yes", {"WITH x AS (SELECT 9 AS id)", "INSERT INTO rs_t SELECT id, 9 FROM x"},
                "yes", "asked", "1件 更新しようとしています。", "SELECT v FROM rs_t WHERE id = 9", "9");
            // The change mark counts what a statement without a row count changed, also after an
            // earlier statement of the run changed more rows.
            add("update then with insert, no",
                {"UPDATE rs_t SET v = 1", "/", "WITH x AS (SELECT 9 AS id)", "INSERT INTO rs_t SELECT id, 9 FROM x"},
                "no", "asked", "4件 更新しようとしています。", count, "3");
            add("with naming delete", {"WITH x (\"delete\") AS (SELECT 'delete') SELECT * FROM x -- update"},
                "", "ran", "", count, "delete");
            if (!pg) {
                add("pragma", {"PRAGMA table_info(rs_t)"}, "", "ran", "", count, "0");
                add("create trigger, yes",
                    {"CREATE TRIGGER rs_g AFTER INSERT ON rs_t BEGIN", "  UPDATE rs_t SET v = 0 WHERE id = 1;",
                     "  DELETE FROM rs_t WHERE id = 2;", "END;"},
                    "yes", "asked", "件数の分からない更新",
                    "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'rs_g'", "1");
                add("trigger then a statement", {"CREATE TRIGGER rs_g AFTER INSERT ON rs_t BEGIN SELECT 1; END;",
                                                 "DELETE FROM rs_t"},
                    "", "refused", SeveralText, count, "3");
                add("explain query plan", {"EXPLAIN QUERY PLAN SELECT * FROM rs_t"}, "", "ran", "", count, "");
                continue;
            }
            add("dollar body before", {"SELECT $$;$$; DELETE FROM rs_t WHERE id = 1"}, "", "refused",
                SeveralText, count, "3");
            add("dollar body", {"SELECT $$x;y$$"}, "", "ran", "", count, "x;y");
            add("do block without writes", {"DO $$ BEGIN PERFORM 1; PERFORM 2; END $$"}, "", "ran", "", count,
                "");
            add("do block that deletes, no", {"DO $$ BEGIN DELETE FROM rs_t WHERE id = 1; END $$"}, "no",
                "asked", "件数の分からない更新", count, "3");
            add("do block that deletes, yes", {"DO $$ BEGIN DELETE FROM rs_t WHERE id = 1; END $$"}, "yes",
                "asked", "件数の分からない更新", count, "2");
            add("writing function, no", {"SELECT rs_del()"}, "no", "asked", "件数の分からない更新", count,
                "3");
            add("writing function, yes", {"SELECT rs_del()"}, "yes", "asked", "件数の分からない更新", count,
                "2");
            // Each call runs once, inside the run's transaction and before the question, whatever row of
            // the result it is called for.
            add("writing function per row, yes", {"SELECT rs_add(g) FROM generate_series(1, 2000) g"}, "yes",
                "asked", "件数の分からない更新", count, "2003");
            add("writing function per row, no", {"SELECT rs_add(g) FROM generate_series(1, 2000) g"}, "no",
                "asked", "件数の分からない更新", count, "3");
            add("writing function on a later row, yes",
                {"SELECT CASE WHEN g = 3000 THEN rs_add(g) END FROM generate_series(1, 3000) g"}, "yes", "asked",
                "件数の分からない更新", count, "4");
            add("writing function on a later row, no",
                {"SELECT CASE WHEN g = 3000 THEN rs_add(g) END FROM generate_series(1, 3000) g"}, "no", "asked",
                "件数の分からない更新", count, "3");
            // A WITH that changes rows and returns them runs without the driver's cursor.
            add("writing CTE with result, no",
                {"WITH d AS (DELETE FROM rs_t WHERE id = 1 RETURNING id)", "SELECT * FROM d"}, "no", "asked",
                "件数の分からない更新", count, "3");
            add("writing CTE with result, yes",
                {"WITH d AS (DELETE FROM rs_t WHERE id = 1 RETURNING id)", "SELECT * FROM d"}, "yes", "asked",
                "件数の分からない更新", count, "2");
            add("with update returning, yes",
                {"WITH x AS (SELECT 2 AS id)",
                 "UPDATE rs_t SET v = 0 FROM x WHERE rs_t.id = x.id RETURNING rs_t.id"},
                "yes", "asked", "件数の分からない更新", "SELECT sum(v) FROM rs_t", "40");
            add("create function",
                {"CREATE FUNCTION rs_fn() RETURNS integer LANGUAGE plpgsql AS $$", "BEGIN",
                 "  PERFORM 1; RETURN 2;", "END $$"},
                "yes", "asked", "件数の分からない更新", "SELECT rs_fn()", "2");
            add("explain counts nothing", {"EXPLAIN SELECT 1"}, "", "ran", "", count, "");
            add("show counts nothing", {"SHOW search_path"}, "", "ran", "", count, "");
            add("show shows its row", {"SHOW max_identifier_length"}, "", "ran", "", count, "63");
            add("table", {"TABLE rs_t ORDER BY id"}, "", "ran", "", count, "1");
            add("values", {"VALUES (5)"}, "", "ran", "", count, "5");
            add("dollar body over lines",
                {"SELECT length($x$a", "", " -- b", "/* c", "$x$) AS n"}, "", "ran", "", count, "18");
            add("update then update, yes",
                {"UPDATE rs_t SET v = 1 WHERE id = 1", "/", "UPDATE rs_t SET v = 1"}, "yes", "asked",
                "4件 更新しようとしています。", "SELECT sum(v) FROM rs_t", "3");
        }
    }
    void texts()
    {
        QFETCH(QString, dsn);
        QFETCH(QStringList, lines);
        QFETCH(QString, answer);
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        StartConnected();
        if (answer == QLatin1String("yes"))
            TPrompt::Instance().QueueYes();
        else if (answer == QLatin1String("no"))
            TPrompt::Instance().QueueNo();
        Run(lines);
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY(!Form1->ODBC->InTransaction());
        if (outcome == QLatin1String("ran")) {
            QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
            QCOMPARE(Form1->StatusText(8), QString::number(CutCount(lines)) + QStringLiteral("件SQL実行"));
            if (!expected.isEmpty()) {
                QVERIFY(Form1->Query1->Active());
                QCOMPARE(Form1->Query1->Fields(0)->AsString(), expected);
            }
            return;
        }
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains(message), qPrintable(asked[0].Text));
        if (outcome == QLatin1String("asked"))
            QCOMPARE(asked[0].Kind, TPrompt::TKind::Question);
        else
            QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
        QCOMPARE(Value(check), expected);
    }

    // A variable value that holds a second statement is refused like a typed one.
    void variableValueWithSecondStatement_data() { AddDsnColumn(); }
    void variableValueWithSecondStatement()
    {
        StartConnected();
        Form1->chkVals->setChecked(true);
        Form1->FValuesList = QStringList{"RSV=1; DELETE FROM rs_t"};
        Run({"SELECT RSV FROM rs_t"});
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains(SeveralText), qPrintable(asked[0].Text));
        QCOMPARE(Value("SELECT count(*) FROM rs_t"), QString("3"));
    }

    // A result's rows are no changed rows; a DELETE ... RETURNING is a change all the same.
    // A query that wrote is read to its end under the progress window before the question; STOP
    // there ends the run and undoes what it wrote.
    void stopWhileReadingAWritingQuery()
    {
        FDsn = PgDsn();
        CreateFixture();
        StartConnected();
        PressStopAtStep(2);
        Run({"SELECT rs_add(g) FROM generate_series(1, 30000) g"});
        zarn::SetTickSource({});
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("処理を中断しました"), qPrintable(asked[0].Text));
        QVERIFY(!Form1->ODBC->InTransaction());
        QVERIFY(!Form7->Busy());
        QCOMPARE(Value("SELECT count(*) FROM rs_t"), QString("3"));
    }

    void resultsAndReturning()
    {
        FDsn = PgDsn();
        CreateFixture();
        StartConnected();
        TPrompt::Instance().QueueNo();
        Run({"DELETE FROM rs_t WHERE id > 1 RETURNING id"});
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Question);
        QCOMPARE(Value("SELECT count(*) FROM rs_t"), QString("3"));
        // A query runs inside the run's transaction; ending it keeps the result's cursor.
        Run({"SELECT g FROM generate_series(1, 5000) g"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QVERIFY(!Form1->ODBC->InTransaction());
        QVERIFY(!Form1->Query1->AllFetched()); // ending it did not read the rest first
        QCOMPARE(Form1->Query1->RecordCount(), 5000);
        // A WITH that only reads keeps the cursor too; one that deletes shows the rows it returns.
        Run({"WITH s AS (SELECT g FROM generate_series(1, 5000) g) SELECT * FROM s"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QVERIFY(!Form1->Query1->AllFetched());
        TPrompt::Instance().QueueNo();
        Run({"WITH d AS (DELETE FROM rs_t WHERE id > 1 RETURNING id) SELECT id FROM d ORDER BY id"});
        QCOMPARE(TPrompt::Instance().TakeAsked().size(), 1);
        QVERIFY(!Form1->ODBC->InTransaction());
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->RecordCount(), 2);
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("2"));
        QCOMPARE(Value("SELECT count(*) FROM rs_t"), QString("3"));
    }

    // After いいえ the grid shows nothing the rollback undid: a result read after the change is
    // closed with a word; a failed query says nothing was undone when nothing was.
    void resultAfterRollback_data() { AddDsnColumn(); }
    void resultAfterRollback()
    {
        StartConnected();
        TPrompt::Instance().QueueNo();
        Run({"UPDATE rs_t SET v = 0 WHERE id <= 2", "/", "SELECT * FROM rs_t WHERE id <= 3 ORDER BY id"});
        QCOMPARE(TPrompt::Instance().TakeAsked().size(), 1);
        QVERIFY(!Form1->Query1->Active());
        QCOMPARE(Form1->StatusText(8), QString("2件SQL実行：2レコード更新（取り消したため結果を閉じました）"));
        QCOMPARE(Value("SELECT sum(v) FROM rs_t"), QString("60"));
        // A result read before the change still shows what is stored.
        TPrompt::Instance().QueueNo();
        Run({"SELECT * FROM rs_t ORDER BY id", "/", "UPDATE rs_t SET v = 0 WHERE id <= 2"});
        QCOMPARE(TPrompt::Instance().TakeAsked().size(), 1);
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->StatusText(8), QString("2件SQL実行：2レコード更新"));

        Run({"SELECT * FROM rs_no_such_table"});
        QCOMPARE(TPrompt::Instance().TakeAsked().size(), 1);
        QCOMPARE(Form1->StatusText(8), QString("1件目SQL実行中"));
        Run({"UPDATE rs_t SET v = 0 WHERE id = 1", "/", "SELECT * FROM rs_no_such_table"});
        QCOMPARE(TPrompt::Instance().TakeAsked().size(), 1);
        QCOMPARE(Form1->StatusText(8), QString("2件目SQL実行失敗：更新を取り消しました"));
        QCOMPARE(Value("SELECT sum(v) FROM rs_t"), QString("60"));
    }

    // In reference mode a query is a query after its comments, and a typed end of a transaction
    // is refused like every command.
    void referenceModeReadsAfterComments_data() { AddDsnColumn(); }
    void referenceModeReadsAfterComments()
    {
        FHome->Start();
        ConnectProgram(FDsn, 1);
        Run({"/* 一覧 */ SELECT count(*) FROM rs_t"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("3"));
        Run({"-- 一覧", "SELECT v FROM rs_t WHERE id = 2"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("20"));
        Run({"COMMIT"});
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("参照モード"), qPrintable(asked[0].Text));
    }

    // A commit the database refuses rolls back: no transaction stays open, and a grid edit made
    // afterwards is stored at once.
    void failedCommitLeavesNoTransaction()
    {
        FDsn = PgDsn();
        CreateFixture();
        {
            auto c = OpenChecker(FDsn);
            c->Execute("DROP TABLE IF EXISTS rs_child");
            c->Execute("DROP TABLE IF EXISTS rs_parent");
            c->Execute("CREATE TABLE rs_parent (id INTEGER PRIMARY KEY)");
            c->Execute(
                "CREATE TABLE rs_child (pid INTEGER REFERENCES rs_parent DEFERRABLE INITIALLY DEFERRED)");
        }
        StartConnected();
        TPrompt::Instance().QueueYes();
        Run({"INSERT INTO rs_child VALUES (99)", "/", "SELECT * FROM rs_t ORDER BY id"});
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Question);
        QCOMPARE(asked[1].Kind, TPrompt::TKind::Error);
        QVERIFY2(asked[1].Text.contains("更新を取り消しました"), qPrintable(asked[1].Text));
        QCOMPARE(Form1->StatusText(8), QString("2件SQL実行：確定できないため更新を取り消しました"));
        QVERIFY(!Form1->ODBC->InTransaction());
        QCOMPARE(Value("SELECT count(*) FROM rs_child"), QString("0"));
        // The result stays; an edit through it is stored for everyone to see.
        QVERIFY(Form1->Query1->Active());
        Form1->Query1->Edit();
        Form1->Query1->Fields(1)->SetAsString("77");
        Form1->Query1->Post();
        QCOMPARE(Value("SELECT v FROM rs_t WHERE id = 1"), QString("77"));
    }

    // A statement blocked by a lock or by a stopped server process ends within the time-out and
    // two seconds; a lost connection is closed on this side once, and the next run connects again.
    void timeOutAndLostConnection()
    {
        FDsn = PgDsn();
        CreateFixture();
        StartConnected();
        Form1->Query1->SetCommandTimeout(3);
        QElapsedTimer timer;

        auto locker = OpenChecker(FDsn);
        locker->BeginTrans();
        locker->Execute("LOCK TABLE rs_t IN ACCESS EXCLUSIVE MODE");
        timer.start();
        Run({"SELECT * FROM rs_t"});
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
        QVERIFY(Form1->Connected());
        locker->RollbackTrans();

        Run({"SELECT pg_backend_pid()"});
        const int pid = Form1->Query1->Fields(0)->AsString().toInt();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        timer.start();
        Run({"SELECT count(*) FROM rs_t"});
        const qint64 elapsed = timer.elapsed();
        ::kill(pid, SIGCONT);
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("応答しなかった") && asked[0].Text.contains("接続が切れた"),
                 qPrintable(asked[0].Text));
        QVERIFY(!Form1->Connected());
        QCOMPARE(Form1->BtnConn->text(), QString("接続"));
        QCOMPARE(Form1->LbLConn->text(), QString("ＤＢ切断"));
        QVERIFY(Form1->BoxOdbc->isEnabled());

        // Ended by the server: recognised once, the next run logs in again.
        AnswerLogin(UserFor(FDsn), PasswordFor(FDsn), true, 0);
        Run({"SELECT pg_backend_pid()"});
        QVERIFY(Form1->Connected());
        const QString second = Form1->Query1->Fields(0)->AsString();
        QCOMPARE(Value("SELECT pg_terminate_backend(" + second + ")"), QString("1"));
        Run({"SELECT 1"});
        asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("接続が切れた"), qPrintable(asked[0].Text));
        QVERIFY(!Form1->Connected());
        AnswerLogin(UserFor(FDsn), PasswordFor(FDsn), true, 0);
        Run({"SELECT count(*) FROM rs_t"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("3"));
    }

private:
    static int CutCount(const QStringList &lines) { return int(lines.count(QStringLiteral("/"))) + 1; }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestRunSafety t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_RunSafety.moc"
