// Storing a typed record through the real main window when the database cannot take it: a session
// that dies (ended from a second connection, or its server process stopped) goes the one
// lost-connection way wherever the record is stored (↓, 実行, 切断, closing) within the query's
// time-out, with the cause and the typed values in its one message; a SQLite database locked by
// another connection says so and ends at the time-out, the record left pending; a record the
// database refuses keeps the highlight, so what is typed next goes into it.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateCluster.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

constexpr int TimeOut = 1; // seconds
const char PgName[] = "zpg_storetrouble";

// How the session of the program's window ends.
enum TDeath { dTerminated, dFrozen };
// Where the typed record is stored.
enum TStoreBy { sDown, sRun, sDisconnect, sClose };

} // namespace

Q_DECLARE_METATYPE(TDeath)
Q_DECLARE_METATYPE(TStoreBy)

class TestStoreTrouble : public QObject
{
    Q_OBJECT

    std::unique_ptr<TPrivateCluster> FCluster;
    std::unique_ptr<TProgramHome> FHome;
    std::unique_ptr<zarn::TConnection> FLocker;
    QString FSqliteDsn;
    int FFrozen = 0;

    TZarnDBGrid *Grid() { return Form1->DBGrid1; }
    QStringList Asked()
    {
        QStringList texts;
        for (const auto &a : TPrompt::Instance().TakeAsked())
            texts << a.Text;
        return texts;
    }
    QString Stored(const QString &dsn, const QString &sql)
    {
        auto c = OpenChecker(dsn);
        return QueryValue(*c, sql);
    }
    // The program connected to DSN with the time-out set as the settings window sets it (the
    // query's), the grid showing table st and holding the focus.
    void Start(const QString &dsn)
    {
        FHome->Start();
        Form1->show();
        ConnectProgram(dsn, 0);
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->Query1->SetCommandTimeout(TimeOut);
        ShowTable();
    }
    void ShowTable()
    {
        RunInProgram({"SELECT id, v FROM st ORDER BY id"});
        QCoreApplication::processEvents();
        QVERIFY(Form1->Query1->Active());
        Grid()->setFocus();
        TPrompt::Instance().Clear();
    }
    // The server process of the program's session.
    int BackendPid()
    {
        RunInProgram({"SELECT pg_backend_pid()"});
        return Form1->Query1->Fields(0)->AsString().toInt();
    }
    void Terminate(int pid)
    {
        Stored(PgName, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        QTest::qWait(200);
    }
    // Types TEXT into the cell at ROW, COLUMN with real keys and presses Enter: the record stays
    // current and pending.
    void Type(int row, int column, const QString &text)
    {
        Grid()->setFocus();
        Grid()->setCurrentIndex(Grid()->model()->index(row, column));
        QTest::keyClick(Grid(), Qt::Key_F2);
        auto *editor = Grid()->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(editor, char(c.unicode()));
            else
                editor->insert(c); // typed through an input method
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(Grid()->currentIndex().row(), row);
        QVERIFY(Form1->Query1->State() != zarn::dsBrowse);
    }
    // The rows the view draws selected.
    QList<int> SelectedRows()
    {
        QList<int> rows;
        for (const QModelIndex &i : Grid()->selectionModel()->selectedIndexes())
            if (!rows.contains(i.row()))
                rows << i.row();
        return rows;
    }
    void Settle()
    {
        if (FFrozen)
            TPrivateCluster::ThawBackend(FFrozen);
        FFrozen = 0;
        if (FLocker && FLocker->Connected())
            FLocker->Execute("ROLLBACK");
        FLocker.reset();
    }

private slots:
    void initTestCase()
    {
        InitOdbc();
        FCluster = std::make_unique<TPrivateCluster>(PgName);
        FSqliteDsn = "zsqlite_storetrouble";
        AddSqliteDsn(FSqliteDsn, TempDir() + "/storetrouble.db");
    }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        for (const QString &dsn : {QString(PgName), FSqliteDsn, PgDsn()}) {
            auto c = OpenChecker(dsn);
            c->Execute("DROP TABLE IF EXISTS st");
            c->Execute("CREATE TABLE st (id INTEGER PRIMARY KEY, v VARCHAR(20))");
            c->Execute("INSERT INTO st VALUES (1, 'a')");
            c->Execute("INSERT INTO st VALUES (2, 'b')");
            c->Execute("INSERT INTO st VALUES (3, 'c')");
        }
    }
    void cleanup()
    {
        Settle();
        FHome.reset();
    }
    void cleanupTestCase()
    {
        for (const QString &dsn : {FSqliteDsn, PgDsn()})
            OpenChecker(dsn)->Execute("DROP TABLE IF EXISTS st");
    }

    // The session dies while a typed value waits to be stored: storing it (by ↓, 実行, 切断 or
    // closing) ends within the time-out and two seconds with one message, in Japanese, giving the
    // cause and the typed values; the window is disconnected and nothing was stored; closing works
    // and the next run logs in again.
    void lostWhileStoring_data()
    {
        QTest::addColumn<TDeath>("death");
        QTest::addColumn<TStoreBy>("by");
        for (auto [death, name] : {std::pair{dTerminated, "terminated"}, std::pair{dFrozen, "frozen"}}) {
            QTest::addRow("%s, ↓", name) << death << sDown;
            QTest::addRow("%s, run", name) << death << sRun;
            QTest::addRow("%s, disconnect", name) << death << sDisconnect;
            QTest::addRow("%s, close", name) << death << sClose;
        }
    }
    void lostWhileStoring()
    {
        QFETCH(TDeath, death);
        QFETCH(TStoreBy, by);
        Start(PgName);
        const int pid = BackendPid();
        QVERIFY(pid > 0);
        ShowTable();
        Type(0, 1, "typed値");
        if (death == dTerminated) {
            Terminate(pid);
        } else {
            TPrivateCluster::FreezeBackend(pid);
            FFrozen = pid;
        }
        QElapsedTimer timer;
        timer.start();
        switch (by) {
        case sDown:
            QTest::keyClick(Grid(), Qt::Key_Down);
            break;
        case sRun:
            QTest::mouseClick(Form1->BtnExec, Qt::LeftButton);
            break;
        case sDisconnect:
            QTest::mouseClick(Form1->BtnConn, Qt::LeftButton);
            break;
        case sClose:
            QVERIFY(Form1->close());
            break;
        }
        const qint64 elapsed = timer.elapsed();
        Settle();
        qInfo("%s: ended after %lld ms", QTest::currentDataTag(), elapsed);
        QVERIFY2(elapsed < (TimeOut + 2) * 1000, qPrintable(QString::number(elapsed)));
        const QStringList asked = Asked();
        QCOMPARE(asked.size(), 1);
        const QString text = asked[0];
        QVERIFY2(text.startsWith("データベースとの接続が切れたため、切断しました。"), qPrintable(text));
        QVERIFY2(text.contains(death == dFrozen ? "1秒以内に応答しなかった" : "原因: "), qPrintable(text));
        // The typed record, as clipboard record text.
        QVERIFY2(text.contains("id\tv\n1\ttyped値"), qPrintable(text));
        for (const char *internal : {"SAVEPOINT", "zarn_record", "connection", "SQL"})
            QVERIFY2(!text.contains(internal, Qt::CaseInsensitive), qPrintable(text));
        QVERIFY(!Form1->Connected());
        QCOMPARE(Form1->BtnConn->text(), QString("接続"));
        QCOMPARE(Form1->LbLConn->text(), QString("ＤＢ切断"));
        QCOMPARE(Stored(PgName, "SELECT v FROM st WHERE id = 1"), QString("a"));
        if (by != sClose) {
            // The next run logs in again.
            AnswerLogin(UserFor(PgName), PasswordFor(PgName), true, 0);
            RunInProgram({"SELECT count(*) FROM st"});
            QCOMPARE(Asked(), QStringList());
            QVERIFY(Form1->Connected());
            QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("3"));
            QVERIFY(Form1->close());
        }
        QCOMPARE(Asked(), QStringList());
    }

    // The cause of a lost session is named in the message, in the program's own words.
    void lostCauseNamed()
    {
        Start(PgName);
        Terminate(BackendPid());
        TPrompt::Instance().Clear();
        RunInProgram({"SELECT 1"});
        const QStringList asked = Asked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QRegularExpression("\n\n原因: データベース(側でセッションが終了されました|との通信が途絶えました)")),
                 qPrintable(asked[0]));
        QVERIFY(!Form1->Connected());
    }

    // SQLite locked by another connection: storing a record (↓) and a typed UPDATE end within the
    // time-out and two seconds, with the lock named and no driver text; the connection stays and the
    // typed record stays pending, highlighted, until the lock is gone.
    void lockedSqlite_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("exclusive") << "BEGIN EXCLUSIVE";
        QTest::newRow("write pending") << "BEGIN IMMEDIATE";
    }
    void lockedSqlite()
    {
        QFETCH(QString, lock);
        Start(FSqliteDsn);
        Type(0, 1, "locked");
        FLocker = OpenChecker(FSqliteDsn);
        FLocker->Execute(lock);
        if (lock == "BEGIN IMMEDIATE")
            FLocker->Execute("UPDATE st SET v = 'other' WHERE id = 3");
        auto checkLockMessage = [&](qint64 elapsed) {
            qInfo("%s: ended after %lld ms", QTest::currentDataTag(), elapsed);
            QVERIFY2(elapsed < (TimeOut + 2) * 1000, qPrintable(QString::number(elapsed)));
            const QStringList asked = Asked();
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].startsWith("データベースがほかの接続にロックされていて1秒以内に応答しなかったため"),
                     qPrintable(asked[0]));
            QVERIFY2(!asked[0].contains("SQLite") && !asked[0].contains("locked"), qPrintable(asked[0]));
            QVERIFY(Form1->Connected());
        };
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(Grid(), Qt::Key_Down);
        checkLockMessage(timer.elapsed());
        QCOMPARE(Form1->Query1->State(), zarn::dsEdit);
        QCOMPARE(Form1->Query1->Fields(1)->AsString(), QString("locked"));
        QCOMPARE(Grid()->currentIndex().row(), 0);
        QCOMPARE(SelectedRows(), QList<int>{0});
        QCOMPARE(Grid()->IndicatorMark(0), QString("I"));

        // A typed UPDATE (the record is stored first: the lock stops that step again).
        Form1->Memo->SetLines({"UPDATE st SET v = 'run' WHERE id = 2"});
        timer.restart();
        QTest::mouseClick(Form1->BtnExec, Qt::LeftButton);
        checkLockMessage(timer.elapsed());
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_Escape);
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
        timer.restart();
        QTest::mouseClick(Form1->BtnExec, Qt::LeftButton);
        checkLockMessage(timer.elapsed());

        Settle();
        ShowTable();
        Type(0, 1, "after");
        QTest::keyClick(Grid(), Qt::Key_Down);
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(Stored(FSqliteDsn, "SELECT v FROM st WHERE id = 1"), QString("after"));
        QCOMPARE(Stored(FSqliteDsn, "SELECT v FROM st WHERE id = 2"), QString("b"));
    }

    // A duplicate (Ctrl+Insert) the database refuses (its key is taken) keeps the highlight and the
    // current record: what is typed next goes into it, and once its key is free it is stored.
    void refusedDuplicateKeepsHighlight_data()
    {
        QTest::addColumn<QString>("db");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "pg";
    }
    void refusedDuplicateKeepsHighlight()
    {
        QFETCH(QString, db);
        const QString dsn = db == "pg" ? PgDsn() : FSqliteDsn;
        Start(dsn);
        Grid()->setCurrentIndex(Grid()->model()->index(0, 0));
        QTest::keyClick(Grid(), Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(Form1->Query1->State(), zarn::dsInsert);
        QCOMPARE(Grid()->currentIndex().row(), 1);
        QTest::keyClick(Grid(), Qt::Key_Down);
        QCOMPARE(Asked().size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(Form1->Query1->State(), zarn::dsInsert);
        QCOMPARE(Form1->Query1->CurrentIndex(), 1);
        QCOMPARE(Grid()->currentIndex().row(), 1);
        QCOMPARE(SelectedRows(), QList<int>{1});
        QCOMPARE(Grid()->IndicatorMark(1), QString("*"));
        QCOMPARE(Grid()->IndicatorMark(2), QString());

        // Typed keys go into the duplicate's key.
        QTest::keyClicks(Grid(), "9");
        auto *editor = Grid()->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("9"));
        QTest::keyClick(Grid(), Qt::Key_Down);
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(Stored(dsn, "SELECT v FROM st WHERE id = 9"), QString("a"));
        QCOMPARE(Stored(dsn, "SELECT count(*) FROM st"), QString("4"));
        QCOMPARE(Stored(dsn, "SELECT v FROM st WHERE id = 2"), QString("b"));
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestStoreTrouble t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_StoreTrouble.moc"
