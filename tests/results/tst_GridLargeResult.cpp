// The result grid on a result larger than what is read at first, through the program's windows:
// the wheel counts notches from the angle it is turned, Ctrl+End reaches the last record of the
// whole result under the progress window (STOP ends it), and the scroll bar reaches the end in a few
// drags.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "results/ProgressWindow.h"
#include "support/MainWindowFixture.h"
#include "support/RecordFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

constexpr int Rows = 20000;

QWheelEvent Wheel(QWidget *target, int angle, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    const QPointF at(20, 20);
    return QWheelEvent(at, target->mapToGlobal(at), QPoint(0, angle / 4), QPoint(0, angle), Qt::NoButton, {},
                       phase, false);
}

} // namespace

class TestGridLargeResult : public QObject
{
    Q_OBJECT

    TRecordDb FDb;
    std::unique_ptr<TProgramHome> FHome;

    static zarn::TQuery *Query() { return Form1->Query1.get(); }

private slots:
    void initTestCase()
    {
        InitOdbc();
        FDb.Open("sqlite");
        FDb.Recreate("big_t", "ID INTEGER PRIMARY KEY, NAME VARCHAR(20), NOTE VARCHAR(40)");
        FDb.Exec(
            QStringLiteral("INSERT INTO big_t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %1) SELECT i, 'name ' || i, 'note ' || (i % 97) FROM n")
                .arg(Rows));
    }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        FHome->Start();
        Form1->resize(800, 600);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->BoxOdbc->setEditText(SqliteDsn());
        AnswerLogin(QString(), QString());
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        Form1->Memo->SetLines({"SELECT * FROM big_t ORDER BY ID"});
        Form1->BtnExec->click();
        QVERIFY(Query()->Active());
        QCoreApplication::processEvents();
        QVERIFY(!Query()->AllFetched());
        TPrompt::Instance().Clear();
    }
    void cleanup()
    {
        zarn::SetTickSource({});
        FHome.reset();
    }

    // Angles of one turn, in the order sent, and the record current afterwards (from record 100).
    // A notch moves two records: the main window's step and the grid's own.
    void wheelCountsNotches_data()
    {
        QTest::addColumn<QList<int>>("angles");
        QTest::addColumn<int>("recNo");
        QTest::newRow("one notch") << QList<int>{-120} << 102;
        QTest::newRow("eight eighths of a notch")
            << QList<int>{-15, -15, -15, -15, -15, -15, -15, -15} << 102;
        QTest::newRow("seven eighths: nothing yet") << QList<int>{-15, -15, -15, -15, -15, -15, -15} << 100;
        QTest::newRow("two notches at once") << QList<int>{-240} << 104;
        QTest::newRow("up, in halves") << QList<int>{60, 60, 60, 60} << 96;
        QTest::newRow("a turn back starts afresh") << QList<int>{-90, 60, 60} << 98;
    }
    void wheelCountsNotches()
    {
        QFETCH(QList<int>, angles);
        QFETCH(int, recNo);
        TZarnDBGrid *grid = Form1->DBGrid1;
        Query()->SetRecNo(100);
        grid->FollowDataSet();
        for (int angle : angles) {
            QWheelEvent event = Wheel(grid->viewport(), angle);
            QApplication::sendEvent(grid->viewport(), &event);
        }
        QCOMPARE(Query()->RecNo(), recNo);
        QCOMPARE(grid->currentIndex().row(), recNo - 1);
    }

    void ctrlEndReachesTheLastRecord()
    {
        TZarnDBGrid *grid = Form1->DBGrid1;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(Query()->AllFetched());
        QCOMPARE(Query()->RecNo(), Rows);
        QCOMPARE(grid->currentIndex().row(), Rows - 1);
        QCOMPARE(Query()->Fields(0)->AsString(), QString::number(Rows));
        QVERIFY(!Form7->Busy());
        QVERIFY(!Form7->isVisible());
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        // The status bar's record panel follows once.
        QCoreApplication::processEvents();
        QVERIFY(Form1->StatusText(1).startsWith(QString::number(Rows) + '/'));
    }

    // STOP at the first refresh: the batch in hand is read, the next step raises, the error box
    // names the first record not read, and the current cell stays.
    void ctrlEndStop()
    {
        TZarnDBGrid *grid = Form1->DBGrid1;
        Query()->SetRecNo(5);
        grid->FollowDataSet();
        const int held = Query()->LoadedCount();
        int reads = 0;
        zarn::SetTickSource([&reads] { return reads++ == 0 ? 1000u : 5000u; });
        QMetaObject::invokeMethod(Form7->findChild<QPushButton *>("BitBtn1"), "click", Qt::QueuedConnection);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Text, QString::number(held + 4096 + 1) + "件目で処理を中断しました");
        QVERIFY(!Query()->AllFetched());
        QCOMPARE(Query()->LoadedCount(), held + 4096);
        QCOMPARE(Query()->RecNo(), 5);
        QCOMPARE(grid->currentIndex().row(), 4);
        QVERIFY(!Form7->Busy());
        QVERIFY(!Form7->isVisible());
        // Rows read ahead before the stop stay for the next reads: every record once, in order.
        QCOMPARE(Query()->RecordCount(), Rows);
        for (int row = 0; row < Rows; ++row)
            QCOMPARE(Query()->CellText(row, 0), QString::number(row + 1));
    }

    // Each drag of the slider to the bottom reads on; a few reach the end (one batch a drag, as
    // before, would take 78).
    void scrollBarReachesTheEnd()
    {
        QScrollBar *bar = Form1->DBGrid1->verticalScrollBar();
        int drags = 0;
        while (!(Query()->AllFetched() && bar->value() == bar->maximum()) && drags < 20) {
            ++drags;
            const QPoint handle = SliderCentre(bar);
            const QPoint end(handle.x(), bar->height() + 50);
            QTest::mousePress(bar, Qt::LeftButton, {}, handle);
            QVERIFY(bar->isSliderDown());
            QTest::mouseMove(bar, end);
            QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
            QCoreApplication::processEvents();
        }
        QVERIFY2(drags <= 5, qPrintable(QString::number(drags)));
        QVERIFY(Query()->AllFetched());
        QCOMPARE(Form1->DBGrid1->rowAt(Form1->DBGrid1->viewport()->height() - 2) + 1 >= Rows - 1, true);
    }
};

int main(int argc, char *argv[])
{
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestGridLargeResult test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_GridLargeResult.moc"
