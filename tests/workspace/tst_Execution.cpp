// Runs of the editor's statements through the main window on SQLite and PostgreSQL: commit
// confirmation, rollback, reference mode, failures, library update and the status texts.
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

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

// Each test gets a fresh TProgramHome and a fresh mx_emp table from init. The database is chosen
// from the data tag, and untagged tests run on SQLite.
class TestExecution : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QString FDsn;

    // mx_emp: ten rows, three in department 10, four in 20, three in 30, every salary 100.
    void CreateFixture()
    {
        // The fixture goes through a connection of the test's own, not the program's.
        auto c = OpenChecker(FDsn);
        c->Execute("DROP TABLE IF EXISTS mx_emp");
        c->Execute(
            "CREATE TABLE mx_emp (id INTEGER PRIMARY KEY, dept INTEGER, sal INTEGER, note VARCHAR(200))");
        // Worked example: ids 1–3 go to department 10, 4–7 to 20, 8–10 to 30. The salaries sum to
        // 10 × 100 = 1000.
        for (int id = 1; id <= 10; ++id)
            c->Execute(QStringLiteral("INSERT INTO mx_emp VALUES (%1, %2, 100, 'n%1')")
                           .arg(id)
                           .arg(id <= 3   ? 10
                                : id <= 7 ? 20
                                          : 30));
    }
    // Read through OpenChecker rather than Form1->ODBC, so a rollback by the program shows as the
    // untouched sum 1000.
    QString Sum()
    {
        auto c = OpenChecker(FDsn);
        return QueryValue(*c, "SELECT SUM(sal) FROM mx_emp");
    }
    // READONLY 1 is the reference mode exercised in referenceModeRefusesCommands.
    void StartConnected(int readOnly = 0)
    {
        FHome->Start();
        ConnectProgram(FDsn, readOnly);
    }
    void Run(const QStringList &lines) { RunInProgram(lines); }
    // The tag names are the ones init maps back to a data source.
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
        // currentDataTag is null or empty for tests without a _data function.
        if (QTest::currentDataTag() && *QTest::currentDataTag())
            FDsn = QTest::currentDataTag() == QByteArray("postgresql") ? PgDsn() : SqliteDsn();
        else
            FDsn = SqliteDsn();
        CreateFixture();
    }
    void cleanup()
    {
        FHome.reset();
        // Clears the tick source that elapsedTimeAcrossTickWrap replaces, so later tests read the
        // real clock.
        zarn::SetTickSource({});
    }

    void commitConfirmation_data() { AddDsnColumn(); }
    // The "/" line splits two statements, updating 3 + 4 = 7 rows, which the one confirmation
    // reports. Answering No rolls back and the sum stays 1000; Yes commits, giving 1000 + 7 =
    // 1007.
    void commitConfirmation()
    {
        StartConnected();
        const QStringList updates = {"UPDATE mx_emp SET sal = sal + 1 WHERE dept = 10", "/",
                                     "UPDATE mx_emp SET sal = sal + 1 WHERE dept = 20"};
        TPrompt::Instance().QueueNo();
        Run(updates);
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Title, QString("確認"));
        QCOMPARE(asked[0].Text, QString("7件 更新しようとしています。\n確定してよろしいですか？"));
        QCOMPARE(asked[0].Buttons, QStringList({"はい(&Y)", "いいえ(&N)"}));
        QCOMPARE(Form1->StatusText(8), QString("2件SQL実行：7レコード更新"));
        QVERIFY(!Form1->ODBC->InTransaction());
        QCOMPARE(Sum(), QString("1000"));

        TPrompt::Instance().QueueYes();
        Run(updates);
        QCOMPARE(TPrompt::Instance().TakeAsked().size(), 1);
        QCOMPARE(Sum(), QString("1007"));
    }

    void noChangedRowsNoPrompt_data() { AddDsnColumn(); }
    void noChangedRowsNoPrompt()
    {
        StartConnected();
        // Department 99 matches no row, so nothing asks and no transaction stays open.
        Run({"UPDATE mx_emp SET sal = 0 WHERE dept = 99"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->StatusText(8), QString("1件SQL実行"));
        QVERIFY(!Form1->ODBC->InTransaction());
    }

    void nothingToRun()
    {
        StartConnected();
        Form1->SetStatusText(3, "9.9s");
        // Blank lines, separators and comment-only lines leave no statement. Elapsed time resets
        // to 0.0s, and the library and its counter stay empty.
        Run({"   ", "/", "-- comment", "", " / ", "\t--x"});
        QCOMPARE(Form1->StatusText(8), QString("SQL文なし"));
        QCOMPARE(Form1->StatusText(3), QString("0.0s"));
        QVERIFY(Form1->FSqlLibList.isEmpty());
        QCOMPARE(Form1->StatusText(7), QString("000/000"));
    }

    void failingStatementRollsBackAtOnce_data() { AddDsnColumn(); }
    void failingStatementRollsBackAtOnce()
    {
        StartConnected();
        // The second statement fails, so the first update is undone at once and the third never
        // runs. Hence a single error prompt and the sum 1000.
        Run({"UPDATE mx_emp SET sal = 5 WHERE dept = 10", "/", "UPDATE mx_no_such_table SET x = 1", "/",
             "UPDATE mx_emp SET sal = 5"});
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
        QVERIFY2(asked[0].Text.contains("mx_no_such_table", Qt::CaseInsensitive), qPrintable(asked[0].Text));
        QVERIFY(!Form1->ODBC->InTransaction());
        QCOMPARE(Form1->StatusText(8), QString("2件目SQL実行失敗：更新を取り消しました"));
        QCOMPARE(Sum(), QString("1000"));
        QVERIFY(Form1->FSqlLibList.isEmpty());
    }

    void failingFirstQueryKeepsRunningText()
    {
        StartConnected();
        // A failing query keeps the "running" text for statement 1 instead of a failure text.
        Run({"SELECT * FROM mx_no_such_table"});
        QCOMPARE(TPrompt::Instance().TakeAsked().size(), 1);
        QCOMPARE(Form1->StatusText(8), QString("1件目SQL実行中"));
    }

    void referenceModeRefusesCommands_data() { AddDsnColumn(); }
    void referenceModeRefusesCommands()
    {
        // The first SELECT runs and stays in the grid with 4 columns and 10 rows. The INSERT is
        // refused with one message and the third statement never runs, so the status still names
        // statement 2.
        StartConnected(1);
        Run({"SELECT * FROM mx_emp ORDER BY id", "/", "INSERT INTO mx_emp VALUES (11, 10, 1, 'x')", "/",
             "SELECT 1 FROM mx_emp"});
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Text, QString("参照モードによりSelect文以外は実行できません。"));
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->FieldCount(), 4);
        QCOMPARE(Form1->Query1->RecordCount(), 10);
        QCOMPARE(Form1->StatusText(5), QString("不可"));
        QVERIFY(Form1->DBGrid1->ReadOnly());
        QCOMPARE(Form1->StatusText(8), QString("2件目SQL実行中"));
        QVERIFY(Form1->FSqlLibList.isEmpty());
        QCOMPARE(QueryValue(*OpenChecker(FDsn), "SELECT COUNT(*) FROM mx_emp"), QString("10"));
    }

    void queryShowsInGridWithCappedWidths_data() { AddDsnColumn(); }
    void queryShowsInGridWithCappedWidths()
    {
        StartConnected();
        Form1->show();
        Run({"  select id, note", "from mx_emp", "order by id"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QVERIFY(Form1->LbLConn->isHidden());
        QVERIFY(!Form1->FSwallowKeyPress); // a run swallows no character that the user types next
        QCOMPARE(Form1->StatusText(8), QString("1件SQL実行"));
        // "0/0" while the query opens; its first record then shows.
        QCoreApplication::processEvents();
        QCOMPARE(Form1->StatusText(1), QString("1/1"));
        QCOMPARE(Form1->DBGrid1->model()->columnCount(), 2);
        QVERIFY(Form1->DBGrid1->model()->rowCount() > 0);
        // note is VARCHAR(200), so its width is capped at 300. The id column stays narrower.
        QCOMPARE(Form1->DBGrid1->columnWidth(1), 300);
        QVERIFY(Form1->DBGrid1->columnWidth(0) < 300);
        // Columns of one table with its primary key: editable.
        QCOMPARE(Form1->StatusText(5), QString("可"));
        QVERIFY(!Form1->DBGrid1->ReadOnly());
        // An aggregate and a join cannot be stored back.
        for (const QStringList &query :
             {QStringList{"SELECT count(*) FROM mx_emp"},
              QStringList{"SELECT a.id, b.note FROM mx_emp a", "JOIN mx_emp b ON b.id = a.id"}}) {
            Run(query);
            QCOMPARE(Form1->StatusText(5), QString("不可"));
            QVERIFY(Form1->DBGrid1->ReadOnly());
        }
        // Editability is recomputed on each run: a plain single-table query is editable again
        // after the read-only ones.
        Run({"select id, note from mx_emp"});
        QCOMPARE(Form1->StatusText(5), QString("可"));
    }

    void runWhileDisconnectedConnectsFirst()
    {
        FHome->Start();
        Form1->BoxOdbc->setEditText(FDsn);
        const QStringList typed = {"SELECT COUNT(*) FROM mx_emp"};
        Form1->Memo->SetLines(typed);
        TLoginSeen seen;
        // The first login answer declines, so nothing connects and the editor text is kept. The
        // second accepts, and that same click both connects and runs, counting 10 rows.
        AnswerLogin("", "", false, -1, &seen);
        Form1->BtnExec->click();
        QVERIFY(seen.Shown);
        QVERIFY(!Form1->Connected());
        QCOMPARE(Form1->Memo->Lines(), typed);
        AnswerLogin("", "", true, 0, &seen);
        Form1->BtnExec->click();
        QVERIFY(Form1->Connected());
        QCOMPARE(Form1->Memo->Lines(), typed);
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("10"));
    }

    void libraryUpdate()
    {
        StartConnected();
        Run({"SELECT 1 FROM mx_emp", "-- first"});
        // A successful run stores the editor lines in the library and clears the editor's modified
        // flag.
        QCOMPARE(Form1->FSqlLibList, QList<QStringList>({{"SELECT 1 FROM mx_emp", "-- first"}}));
        QVERIFY(!Form1->Memo->Modified());
        QCOMPARE(Form1->StatusText(7), QString("001/001"));
        Run({"SELECT 2 FROM mx_emp"});
        QCOMPARE(Form1->FSqlLibList.size(), 2);
        // The index is 0-based, so 1 is the newer of the two entries.
        QCOMPARE(Form1->FCurSqlIndex, 1);
        // An unchanged older entry moves to the newest place.
        Form1->Memo->SetLines(Form1->FSqlLibList[0]);
        Form1->Memo->SetModified(false);
        Form1->FCurSqlIndex = 0;
        // Rerunning the unmodified entry 0 moves it to the end instead of adding a copy, which
        // reverses the order and leaves the index on the last entry.
        Form1->BtnExec->click();
        QCOMPARE(Form1->FSqlLibList,
                 QList<QStringList>({{"SELECT 2 FROM mx_emp"}, {"SELECT 1 FROM mx_emp", "-- first"}}));
        QCOMPARE(Form1->FCurSqlIndex, 1);
        QCOMPARE(Form1->StatusText(7), QString("002/002"));
        // A stale index into an empty library touches nothing.
        Form1->FSqlLibList.clear();
        // Index 3 is out of range for the empty list, and the run resets it to -1 without adding
        // anything.
        Form1->FCurSqlIndex = 3;
        Form1->Memo->SetModified(false);
        Form1->BtnExec->click();
        QVERIFY(Form1->FSqlLibList.isEmpty());
        QCOMPARE(Form1->FCurSqlIndex, -1);
        QCOMPARE(Form1->StatusText(7), QString("000/000"));
    }

    void elapsedTimeAcrossTickWrap()
    {
        StartConnected();
        bool first = true;
        zarn::SetTickSource([&] {
            // The first reading is 0xFFFFF000 and every later one is 125000 more, which wraps past
            // 2^32. The unsigned difference is still 125000, shown as 02:05, that is 125 seconds.
            uint32_t t = first ? 0xFFFFF000u : 0xFFFFF000u + 125000u; // wraps past zero
            first = false;
            return t;
        });
        Run({"SELECT 1 FROM mx_emp"});
        QCOMPARE(Form1->StatusText(3), QString("02:05"));
    }

    void screenshotAfterQueryOnDemo()
    {
        // The demo database, built from the demo script.
        const QString file = TempDir() + "/demo.sqlite";
        QFile::remove(file);
        QProcess sqlite;
        // Builds the demo database by feeding demo.sql to the sqlite3 command on its standard
        // input.
        sqlite.setStandardInputFile(ZARN_SOURCE_DIR "/demo/demo.sql");
        sqlite.start("sqlite3", {file});
        QVERIFY(sqlite.waitForFinished(60000));
        QCOMPARE(sqlite.exitCode(), 0);
        // Registered under a private name in this process's ODBC file, and then used as FDsn by
        // StartConnected.
        AddSqliteDsn("zdemo", file);
        FDsn = "zdemo";
        StartConnected();
        Form1->resize(900, 620);
        Form1->show();
        // Waits until the window is exposed and the short wait has passed, so grab() captures
        // painted content.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Run({"SELECT 社員番号, 氏名, フリガナ, 部署コード, 入社日, 給与", "FROM 社員",
             "WHERE 部署コード = 20 -- 営業部", "ORDER BY 社員番号"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->DBGrid1->model()->columnCount(), 6);
        QVERIFY(Form1->DBGrid1->model()->rowCount() >= 20);
        QCOMPARE(Form1->StatusText(8), QString("1件SQL実行"));
        QCOMPARE(Form1->StatusText(7), QString("001/001"));
        QTest::qWait(50);
        const QImage shot = Form1->grab().toImage();
        QVERIFY(shot.save(ZARN_BINARY_DIR "/mainwindow-query.png"));
        qInfo("screenshot: %s", ZARN_BINARY_DIR "/mainwindow-query.png");
        // Keywords in the editor are drawn in colour.
        const QRect editor(Form1->Memo->mapTo(Form1, QPoint(0, 0)), Form1->Memo->size());
        int coloured = 0;
        for (int y = editor.top(); y <= editor.bottom(); ++y)
            for (int x = editor.left(); x <= editor.right(); ++x) {
                QColor c = shot.pixelColor(x, y);
                // Each pixel counts 0 or 1 depending on whether it is strongly blue (blue above
                // 150, red and green below 100). More than 20 such pixels inside the editor shows
                // that keywords are coloured.
                coloured += c.blue() > 150 && c.red() < 100 && c.green() < 100;
            }
        QVERIFY2(coloured > 20, qPrintable(QString::number(coloured)));
    }

    void columnDefinitionText()
    {
        FHome->Start();
        QStringList lines = {"old"};
        // LINES starts with "old", and the comparison shows it is replaced rather than appended
        // to.
        Form1->BuildColumnDefSql(lines, "EMP");
        const QStringList expected = {
            "SELECT ",
            "X.ID, ",
            "SUBSTR(DECODE(Y.COLUMN_NAME,NULL,NULL,'PK'||TO_CHAR(Y.ID) ),1,4) PK, ",
            "X.COLUMN_NAME, ",
            "X.TYPE, ",
            "X.LENGTH, ",
            "X.NotNull ",
            "FROM ",
            "( ",
            "SELECT  COLUMN_ID as ID, ",
            "COLUMN_NAME, ",
            "DATA_TYPE as TYPE, ",
            "SUBSTR(DECODE(SUBSTR(DATA_TYPE,1,1) ",
            ",'D',NULL ",
            ",'N',TO_CHAR(DATA_PRECISION)||DECODE(DATA_SCALE,NULL,NULL,'0',NULL,','||TO_CHAR(DATA_SCALE)) ",
            ",DATA_LENGTH) ",
            ",1,5) as LENGTH, ",
            "DECODE(NULLABLE,'N','NOT NULL',NULL) as NotNull ",
            "FROM ALL_TAB_COLUMNS ",
            "WHERE TABLE_NAME ='EMP' ",
            "AND   OWNER IN ((SELECT USERNAME FROM USER_USERS),'SYS') ",
            ") X, ",
            "( ",
            "SELECT  COLUMN_POSITION AS ID, ",
            "COLUMN_NAME ",
            "FROM    ALL_IND_COLUMNS ",
            "WHERE   INDEX_OWNER IN ((SELECT USERNAME FROM USER_USERS),'SYS') ",
            "AND     INDEX_NAME =( ",
            "SELECT CONSTRAINT_NAME ",
            "FROM   ALL_CONSTRAINTS ",
            "WHERE  CONSTRAINT_TYPE ='P'  ",
            "AND    TABLE_NAME = 'EMP' ",
            "AND    ROWNUM =1 ",
            ") ",
            ") Y ",
            "WHERE X.COLUMN_NAME = Y.COLUMN_NAME(+) ",
            "ORDER BY X.ID ",
        };
        QCOMPARE(lines, expected);
        // A quote in the name is doubled, so it stays inside the literal.
        Form1->BuildColumnDefSql(lines, "O'X");
        QStringList quoted = expected;
        // Entries 19 and 31 are the two lines that carry the table name.
        quoted[19] = "WHERE TABLE_NAME ='O''X' ";
        quoted[31] = "AND    TABLE_NAME = 'O''X' ";
        QCOMPARE(lines, quoted);
        // Lowercase "o'x" is stored upper-cased as FDescTableName. With NotOracle set, the same
        // kind of text is classified as 2 instead of 3.
        QCOMPARE(Form1->GetSqlKind({"  desc o'x"}), uint8_t(3));
        QCOMPARE(Form1->FDescTableName, QString("O'X"));
        Form1->FSysDat.NotOracle = true;
        QCOMPARE(Form1->GetSqlKind({"desc emp"}), uint8_t(2));
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestExecution t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_Execution.moc"
