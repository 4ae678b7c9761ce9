// The query time-out holds through the real main window whatever the server does: on a private
// PostgreSQL cluster (every server process stopped, one session's process stopped, a long query, a
// lock wait, a stopped server while the rest of a result is read) and on SQLite (a runaway query or
// command, a lock), each run ends within the time-out and two seconds with the time-out message,
// and the next run works, logging in again where the connection died. A server stopped with pg_ctl
// or SIGSTOP is recognised as lost once, in Japanese, without the program's own SQL.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "results/ProgressWindow.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateCluster.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

constexpr int TimeOut = 1; // seconds
constexpr int BigRows = 200000;
const char PgName[] = "zpg_timeouts";

// What the server does while the statement runs.
enum TTrouble {
    tNone,          // the statement itself takes long
    tWholeServer,   // every server process stopped
    tBackend,       // the session's server process stopped
    tLock,          // another session holds a lock on the table
    tServerStopped, // pg_ctl stop
};

} // namespace

Q_DECLARE_METATYPE(TTrouble)

class TestTimeOuts : public QObject
{
    Q_OBJECT

    std::unique_ptr<TPrivateCluster> FCluster;
    std::unique_ptr<TProgramHome> FHome;
    std::unique_ptr<zarn::TConnection> FLocker;
    QString FSqliteDsn;
    int FFrozenBackend = 0;
    bool FServerDown = false;

    QString Dsn(const QString &db) const { return db == "pg" ? QString(PgName) : FSqliteDsn; }

    void Connect(const QString &dsn)
    {
        FHome->Start();
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        ConnectProgram(dsn, 0);
        Form1->ODBC->SetCommandTimeout(TimeOut);
        for (zarn::TQuery *q : {Form1->Query1.get(), Form1->Query2.get(), Form1->Query3.get()})
            q->SetCommandTimeout(TimeOut);
    }
    // Makes the server do TROUBLE for the session of the program's window.
    void Cause(TTrouble trouble, const QString &dsn)
    {
        switch (trouble) {
        case tNone:
            break;
        case tWholeServer:
            FCluster->Freeze();
            break;
        case tBackend:
            RunInProgram({"SELECT pg_backend_pid()"});
            FFrozenBackend = Form1->Query1->Fields(0)->AsString().toInt();
            QVERIFY(FFrozenBackend > 0);
            TPrivateCluster::FreezeBackend(FFrozenBackend);
            break;
        case tLock:
            FLocker = OpenChecker(dsn);
            if (dsn == PgName) {
                FLocker->BeginTrans();
                FLocker->Execute("LOCK TABLE tt IN ACCESS EXCLUSIVE MODE");
            } else {
                FLocker->Execute("BEGIN EXCLUSIVE");
            }
            break;
        case tServerStopped:
            FCluster->StopServer();
            FServerDown = true;
            break;
        }
    }
    void Settle()
    {
        FCluster->Thaw();
        if (FFrozenBackend)
            TPrivateCluster::ThawBackend(FFrozenBackend);
        FFrozenBackend = 0;
        if (FLocker && FLocker->Connected()) {
            if (FLocker->InTransaction())
                FLocker->RollbackTrans();
            else if (FLocker->Dialect() == zarn::TSqlDialect::SQLite)
                FLocker->Execute("ROLLBACK");
        }
        FLocker.reset();
        if (FServerDown)
            FCluster->StartServer();
        FServerDown = false;
    }
    // The next run works: where the connection died, it logs in again first.
    void NextRunWorks(const QString &dsn)
    {
        if (!Form1->Connected())
            AnswerLogin(UserFor(dsn), PasswordFor(dsn), true, 0);
        RunInProgram({"SELECT count(*) FROM tt"});
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.isEmpty() ? QString() : asked[0].Text));
        QVERIFY(Form1->Connected());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("3"));
    }
    // The message of a lost connection: once, in Japanese, without the driver's text or the
    // program's own SQL; the window shows the disconnected state.
    static void CheckLost(const QList<TPrompt::TAsked> &asked)
    {
        QCOMPARE(asked.size(), 1);
        const QString text = asked[0].Text;
        QVERIFY2(text.contains("接続が切れた"), qPrintable(text));
        for (const char *internal : {"txid", "total_changes", "cursor", "SQL_CUR", "SELECT", "SET "})
            QVERIFY2(!text.contains(internal, Qt::CaseInsensitive), qPrintable(text));
        QVERIFY(!Form1->Connected());
        QCOMPARE(Form1->BtnConn->text(), QString("接続"));
        QCOMPARE(Form1->LbLConn->text(), QString("ＤＢ切断"));
        QVERIFY(!Form1->StatusText(8).contains("取り消しました"));
    }

private slots:
    void initTestCase()
    {
        InitOdbc();
        FCluster = std::make_unique<TPrivateCluster>(PgName);
        FCluster->Psql(QStringLiteral("CREATE TABLE tt (id INTEGER PRIMARY KEY, v INTEGER);"
                                      "INSERT INTO tt VALUES (1, 10), (2, 20), (3, 30);"
                                      "CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT);"
                                      "INSERT INTO big SELECT i, 'name ' || i FROM generate_series(1, %1) i")
                           .arg(BigRows));
        FSqliteDsn = "zsqlite_timeouts";
        AddSqliteDsn(FSqliteDsn, TempDir() + "/timeouts.db");
        auto c = OpenChecker(FSqliteDsn);
        c->Execute("CREATE TABLE tt (id INTEGER PRIMARY KEY, v INTEGER)");
        c->Execute("INSERT INTO tt VALUES (1, 10), (2, 20), (3, 30)");
    }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup()
    {
        Settle();
        FHome.reset();
    }

    // A statement that gets no answer ends within the time-out and two seconds with the time-out
    // message; where the session had to be cut it is closed as lost.
    void statementEnds_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<TTrouble>("trouble");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("lost");
        const QString count = "SELECT count(*) FROM tt";
        QTest::newRow("pg: every server process stopped, query") << "pg" << tWholeServer << count << true;
        QTest::newRow("pg: every server process stopped, command")
            << "pg" << tWholeServer << "UPDATE tt SET v = v" << true;
        QTest::newRow("pg: session process stopped, query") << "pg" << tBackend << count << true;
        QTest::newRow("pg: session process stopped, command (its change mark)")
            << "pg" << tBackend << "UPDATE tt SET v = v" << true;
        QTest::newRow("pg: long query") << "pg" << tNone << "SELECT pg_sleep(20)" << false;
        QTest::newRow("pg: long command")
            << "pg" << tNone << "UPDATE tt SET v = v WHERE pg_sleep(20) IS NOT NULL" << false;
        QTest::newRow("pg: lock wait, query") << "pg" << tLock << "SELECT * FROM tt" << false;
        QTest::newRow("pg: lock wait, command") << "pg" << tLock << "DELETE FROM tt WHERE id = 99" << false;
        const QString runaway =
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50000000) ";
        QTest::newRow("sqlite: runaway query") << "sqlite" << tNone << runaway + "SELECT count(*) FROM c" << false;
        QTest::newRow("sqlite: runaway command")
            << "sqlite" << tNone << "DELETE FROM tt WHERE id IN (" + runaway + "SELECT max(x) FROM c)" << false;
        QTest::newRow("sqlite: lock, query") << "sqlite" << tLock << count << false;
        QTest::newRow("sqlite: lock, command") << "sqlite" << tLock << "UPDATE tt SET v = v" << false;
    }
    void statementEnds()
    {
        QFETCH(QString, db);
        QFETCH(TTrouble, trouble);
        QFETCH(QString, sql);
        QFETCH(bool, lost);
        const QString dsn = Dsn(db);
        Connect(dsn);
        Cause(trouble, dsn);
        TPrompt::Instance().Clear();
        QElapsedTimer timer;
        timer.start();
        RunInProgram({sql});
        const qint64 elapsed = timer.elapsed();
        Settle();
        qInfo("%s: ended after %lld ms", QTest::currentDataTag(), elapsed);
        QVERIFY2(elapsed < (TimeOut + 2) * 1000, qPrintable(QString::number(elapsed)));
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("応答しなかった"), qPrintable(asked[0].Text));
        if (lost)
            CheckLost(asked);
        else
            QVERIFY(Form1->Connected());
        NextRunWorks(dsn);
    }

    // Reading the rest of a result (Ctrl+End) from a server that stops answering ends within the
    // time-out and two seconds; the session is cut and closed as lost.
    void readingOnEnds_data()
    {
        QTest::addColumn<TTrouble>("trouble");
        QTest::newRow("every server process stopped") << tWholeServer;
        QTest::newRow("session process stopped") << tBackend;
    }
    void readingOnEnds()
    {
        QFETCH(TTrouble, trouble);
        Connect(PgName);
        if (trouble == tBackend) {
            RunInProgram({"SELECT pg_backend_pid()"});
            FFrozenBackend = Form1->Query1->Fields(0)->AsString().toInt();
        }
        RunInProgram({"SELECT * FROM big ORDER BY id"});
        QVERIFY(Form1->Query1->Active());
        QVERIFY(!Form1->Query1->AllFetched());
        TPrompt::Instance().Clear();
        if (trouble == tBackend)
            TPrivateCluster::FreezeBackend(FFrozenBackend);
        else
            FCluster->Freeze();
        QElapsedTimer timer;
        timer.start();
        Form1->DBGrid1->setFocus();
        QTest::keyClick(Form1->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        const qint64 elapsed = timer.elapsed();
        Settle();
        qInfo("%s: ended after %lld ms", QTest::currentDataTag(), elapsed);
        QVERIFY2(elapsed < (TimeOut + 2) * 1000, qPrintable(QString::number(elapsed)));
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY(!asked.isEmpty());
        QVERIFY2(asked[0].Text.contains("応答しなかった"), qPrintable(asked[0].Text));
        CheckLost(asked);
        QVERIFY(!Form7->Busy());
        NextRunWorks(PgName);
    }

    // A server stopped by its administrator (its sessions ended) is recognised as lost at the first
    // statement: once, in Japanese, nothing said about undone updates; the next run logs in again.
    void stoppedServerIsLost_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("readOnly");
        QTest::newRow("query") << "SELECT * FROM tt" << 0;
        QTest::newRow("command") << "UPDATE tt SET v = v" << 0;
        QTest::newRow("query, reference mode") << "SELECT * FROM tt" << 1;
        QTest::newRow("two statements") << "SELECT * FROM tt\n/\nUPDATE tt SET v = v" << 0;
    }
    void stoppedServerIsLost()
    {
        QFETCH(QString, sql);
        QFETCH(int, readOnly);
        FHome->Start();
        ConnectProgram(PgName, readOnly);
        Cause(tServerStopped, PgName);
        TPrompt::Instance().Clear();
        RunInProgram(sql.split('\n'));
        CheckLost(TPrompt::Instance().TakeAsked());
        Settle();
        AnswerLogin(UserFor(PgName), PasswordFor(PgName), true, readOnly);
        RunInProgram({"SELECT count(*) FROM tt"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QVERIFY(Form1->Connected());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("3"));
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestTimeOuts t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_TimeOuts.moc"
