// The main window answers while the database is waited for, through the real window on SQLite and
// PostgreSQL, timed as the longest stretch without processed events: a writing query read to its
// end under the progress window (which shows two seconds after the reading starts; STOP, clicked or
// by Esc, ends the run within about a second however slowly the rows come); a SQLite lock held by
// another connection, met by a typed UPDATE and by a record stored with ↓, ends at the time-out the
// message names, the window repainting meanwhile.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "results/ProgressWindow.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

// Watches the window while something runs: the longest stretch in which no event was processed
// (a timer that should fire every few milliseconds), when the progress window was given its
// caption and shown, and whether the main window was painted after a resize.
class TWatch : public QObject
{
public:
    TWatch()
    {
        FTicks.setInterval(5);
        QObject::connect(&FTicks, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            FLongest = qMax(FLongest, now - FLast);
            FLast = now;
            for (size_t i = 0; i < FPlans.size(); ++i)
                if (FPlans[i].first >= 0 && now >= FPlans[i].first) {
                    FPlans[i].first = -1;
                    const std::function<void()> what = FPlans[i].second;
                    what();
                }
        });
        Form1->installEventFilter(this);
        Form7->installEventFilter(this);
    }
    ~TWatch() override
    {
        if (Form1)
            Form1->removeEventFilter(this);
        if (Form7)
            Form7->removeEventFilter(this);
    }
    void Start()
    {
        FClock.start();
        FLast = 0;
        FTicks.start();
    }
    void Stop()
    {
        FTicks.stop();
        FLongest = qMax(FLongest, FClock.elapsed() - FLast);
    }
    // Runs WHAT from the event loop once AT milliseconds have passed.
    void At(qint64 at, std::function<void()> what) { FPlans.push_back({at, std::move(what)}); }
    // Resizes the main window at AT; Repainted() tells whether it was painted afterwards.
    void ResizeAt(qint64 at)
    {
        At(at, [this] {
            FResized = true;
            FPainted = false;
            Form1->resize(Form1->width() + 40, Form1->height() + 20);
        });
    }
    qint64 Now() const { return FClock.elapsed(); }
    qint64 Longest() const { return FLongest; }
    bool Repainted() const { return FResized && FPainted; }
    qint64 Captioned = -1; // the progress window given its caption (its run started)
    qint64 Shown = -1;     // the progress window shown

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == Form7 && event->type() == QEvent::WindowTitleChange && Captioned < 0)
            Captioned = FClock.elapsed();
        if (watched == Form7 && event->type() == QEvent::Show && Shown < 0)
            Shown = FClock.elapsed();
        if (watched == Form1 && event->type() == QEvent::Paint && FResized)
            FPainted = true;
        if (watched == Form1 && event->type() == QEvent::UpdateRequest && FResized)
            FPainted = true;
        return false;
    }

private:
    QTimer FTicks;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
    std::vector<std::pair<qint64, std::function<void()>>> FPlans;
    bool FResized = false;
    bool FPainted = false;
};

// How STOP is pressed.
enum TPress { pClick, pEscape };

} // namespace

Q_DECLARE_METATYPE(TPress)

class TestWaitingWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    std::unique_ptr<zarn::TConnection> FLocker;
    QString FSqliteDsn;

    TZarnDBGrid *Grid() { return Form1->DBGrid1; }
    void Start(const QString &dsn)
    {
        FHome->Start();
        Form1->resize(800, 600);
        Form1->show();
        ConnectProgram(dsn, 0);
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    void Unlock()
    {
        if (FLocker && FLocker->Connected())
            FLocker->Execute("ROLLBACK");
        FLocker.reset();
    }
    QString Stored(const QString &sql) { return QueryValue(*OpenChecker(FSqliteDsn), sql); }

private slots:
    void initTestCase()
    {
        InitOdbc();
        FSqliteDsn = SqliteDsn();
    }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        auto c = OpenChecker(FSqliteDsn);
        c->Execute("DROP TABLE IF EXISTS ww");
        c->Execute("CREATE TABLE ww (id INTEGER PRIMARY KEY, v VARCHAR(20))");
        c->Execute("INSERT INTO ww VALUES (1, 'a')");
        c->Execute("INSERT INTO ww VALUES (2, 'b')");
        c->Execute("INSERT INTO ww VALUES (3, 'c')");
    }
    void cleanup()
    {
        Unlock();
        zarn::TPrompt::Instance().Clear();
        FHome.reset();
    }

    // A writing query read to its end: the progress window shows two seconds after the reading
    // starts, the window answers throughout, and STOP ends the run within about a second, the
    // rows coming every few milliseconds or, past the first ones, a fifth of a second apart.
    void stopWhileReading_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<TPress>("press");
        const QString steady = "SELECT g, pg_sleep(0.002) FROM generate_series(1, 20000) g";
        const QString slowing = "SELECT g, CASE WHEN g > 1100 THEN pg_sleep(0.2) END FROM generate_series(1, 5000) g";
        const QString text = "SELECT g, repeat('x', g % 7) AS t, pg_sleep(0.002) FROM generate_series(1, 20000) g";
        QTest::newRow("steady rows, STOP clicked") << steady << pClick;
        QTest::newRow("steady rows, Esc") << steady << pEscape;
        QTest::newRow("slowing rows, STOP clicked") << slowing << pClick;
        QTest::newRow("slowing rows, Esc") << slowing << pEscape;
        QTest::newRow("text column, STOP clicked") << text << pClick;
    }
    void stopWhileReading()
    {
        QFETCH(QString, sql);
        QFETCH(TPress, press);
        Start(PgDsn());
        TWatch watch;
        qint64 pressed = -1;
        watch.ResizeAt(500);
        // STOP half a second after the progress window shows.
        std::function<void()> pressWhenShown = [&] {
            if (watch.Shown < 0 || watch.Now() < watch.Shown + 500) {
                watch.At(watch.Now() + 10, pressWhenShown);
                return;
            }
            pressed = watch.Now();
            if (press == pClick)
                QTest::mouseClick(Form7->findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
            else
                QTest::keyClick(Form7, Qt::Key_Escape);
        };
        watch.At(100, pressWhenShown);
        watch.Start();
        RunInProgram({sql});
        const qint64 ended = watch.Now();
        watch.Stop();
        qInfo("%s: caption %lld, shown %lld, STOP %lld, ended %lld, longest gap %lld ms", QTest::currentDataTag(),
              watch.Captioned, watch.Shown, pressed, ended, watch.Longest());
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("件目で処理を中断しました"), qPrintable(asked[0].Text));
        QVERIFY(watch.Captioned >= 0 && watch.Shown >= 0 && pressed >= 0);
        // Shown on the progress window's schedule: two seconds after its run started.
        QVERIFY2(watch.Shown - watch.Captioned >= 1900 && watch.Shown - watch.Captioned <= 3000,
                 qPrintable(QString::number(watch.Shown - watch.Captioned)));
        QVERIFY2(ended - pressed <= 1500, qPrintable(QString::number(ended - pressed)));
        QVERIFY2(watch.Longest() <= 1000, qPrintable(QString::number(watch.Longest())));
        QVERIFY(watch.Repainted());
        QVERIFY(!Form7->isVisible());
        QVERIFY(!Form7->Busy());
        QVERIFY(!Form1->ODBC->InTransaction());
        QVERIFY(Form1->Connected());
        // The next run works.
        RunInProgram({"SELECT 7"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("7"));
    }

    // SQLite locked by another connection (BEGIN EXCLUSIVE): a typed UPDATE and a record stored
    // with ↓ end at the time-out the message names, not at a multiple of it, and the window
    // answers meanwhile; the record stays pending and is stored once the lock is gone.
    void sqliteLockEndsAtTimeOut_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("down"); // stored with ↓, else a typed UPDATE
        for (int seconds : {2, 3}) {
            QTest::addRow("%d s, typed UPDATE", seconds) << seconds << false;
            QTest::addRow("%d s, stored with ↓", seconds) << seconds << true;
        }
    }
    void sqliteLockEndsAtTimeOut()
    {
        QFETCH(int, seconds);
        QFETCH(bool, down);
        Start(FSqliteDsn);
        Form1->Query1->SetCommandTimeout(seconds);
        RunInProgram({"SELECT id, v FROM ww ORDER BY id"});
        QVERIFY(Form1->Query1->Active());
        if (down) {
            Grid()->setFocus();
            Grid()->setCurrentIndex(Grid()->model()->index(0, 1));
            QTest::keyClick(Grid(), Qt::Key_F2);
            auto *editor = Grid()->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, "typed");
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
            QCOMPARE(Form1->Query1->State(), zarn::dsEdit);
        } else {
            Form1->Memo->SetLines({"UPDATE ww SET v = 'run' WHERE id = 2"});
        }
        FLocker = OpenChecker(FSqliteDsn);
        FLocker->Execute("BEGIN EXCLUSIVE");
        TPrompt::Instance().Clear();
        TWatch watch;
        watch.ResizeAt(300);
        watch.Start();
        if (down)
            QTest::keyClick(Grid(), Qt::Key_Down);
        else
            QTest::mouseClick(Form1->BtnExec, Qt::LeftButton);
        const qint64 elapsed = watch.Now();
        watch.Stop();
        qInfo("%s: ended after %lld ms, longest gap %lld ms", QTest::currentDataTag(), elapsed, watch.Longest());
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.startsWith(
                     QStringLiteral("データベースがほかの接続にロックされていて%1秒以内に応答しなかったため").arg(seconds)),
                 qPrintable(asked[0].Text));
        // The wait is the time-out: not cut short, and not repeated.
        QVERIFY2(elapsed >= seconds * 1000 - 100 && elapsed <= seconds * 1000 + 900,
                 qPrintable(QString::number(elapsed)));
        QVERIFY2(watch.Longest() <= 500, qPrintable(QString::number(watch.Longest())));
        QVERIFY(watch.Repainted());
        QVERIFY(Form1->Connected());
        Unlock();
        if (down) {
            QCOMPARE(Form1->Query1->State(), zarn::dsEdit);
            QCOMPARE(Grid()->currentIndex().row(), 0);
            QTest::keyClick(Grid(), Qt::Key_Down);
            QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
            QCOMPARE(Stored("SELECT v FROM ww WHERE id = 1"), QString("typed"));
        } else {
            TPrompt::Instance().QueueYes();
            QTest::mouseClick(Form1->BtnExec, Qt::LeftButton);
            QCOMPARE(TPrompt::Instance().TakeAsked().size(), 1);
            QCOMPARE(Stored("SELECT v FROM ww WHERE id = 2"), QString("run"));
        }
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestWaitingWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_WaitingWindow.moc"
