#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Errors.h"
#include "results/ProgressWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace zarn;

static const QString NoEstimate = QStringLiteral("\?\?/\?\?/\?\?");

// The progress window under a fake tick count.
class TestProgress : public QObject
{
    Q_OBJECT
    uint32_t FNow = 0;
    TForm7 *FForm = nullptr;
    int FEventsRun = 0;

    QString Text(const char *label) const { return FForm->findChild<QLabel *>(label)->text(); }
    // Posts an event that runs only when the application processes pending events.
    void PostEvent()
    {
        QMetaObject::invokeMethod(
            this, [this] { ++FEventsRun; }, Qt::QueuedConnection);
    }
    void PressStopWhenEventsRun()
    {
        QMetaObject::invokeMethod(FForm->findChild<QPushButton *>("BitBtn1"), "click", Qt::QueuedConnection);
    }
    // Steps, turning the interruption error into its message.
    QString Step(int count)
    {
        try {
            FForm->StepProgress(count);
            return QString();
        } catch (const EZarnError &e) {
            return e.Message();
        }
    }

private slots:
    void init()
    {
        FNow = 1000;
        SetTickSource([this] { return FNow; });
        FForm = new TForm7;
        FEventsRun = 0;
        QCoreApplication::processEvents();
    }
    void cleanup()
    {
        QCoreApplication::processEvents();
        delete FForm;
        SetTickSource({});
    }

    void runUnderTwoSecondsStaysHidden()
    {
        FForm->StartProgress("全件選択中", 0);
        const QString start = Text("LblStart");
        QVERIFY(QTime::fromString(start, "HH:mm:ss").isValid());
        PostEvent();
        for (int i = 1; i <= 2000; ++i) {
            FNow = 1000 + i; // the last step comes exactly 2000 ms after the start: not later
            QCOMPARE(Step(i), QString());
        }
        QVERIFY(!FForm->isVisible());
        QCOMPARE(FEventsRun, 0);
        QCOMPARE(Text("LblCnt"), "0");
        QCOMPARE(Text("LblStart"), start);
        QCOMPARE(Text("LblEnd"), NoEstimate);
        QCOMPARE(FForm->windowTitle(), "全件選択中");
        FForm->EndProgress();
    }

    void knownTotalRefreshesEvery200ms()
    {
        FForm->StartProgress("CSVファイルへ出力中", 200);
        FNow += 10000;
        PostEvent();
        QCOMPARE(Step(50), QString());
        QVERIFY(FForm->isVisible());
        QCOMPARE(FEventsRun, 1);
        QCOMPARE(Text("LblCnt"), "50");
        // 10 s for 50 of 200 items: the end is 40 s after the start.
        const QTime start = QTime::fromString(Text("LblStart"), "HH:mm:ss");
        QCOMPARE(Text("LblEnd"), start.addSecs(40).toString("HH:mm:ss"));
        QVERIFY(FForm->grab().save(ZARN_BINARY_DIR "/progress-window.png"));

        PostEvent();
        FNow += 200; // not later than the deadline
        QCOMPARE(Step(51), QString());
        QCOMPARE(Text("LblCnt"), "50");
        QCOMPARE(FEventsRun, 1);
        FNow += 1;
        QCOMPARE(Step(52), QString());
        QCOMPARE(Text("LblCnt"), "52");
        QCOMPARE(FEventsRun, 2);
        FForm->EndProgress();
        QVERIFY(!FForm->isVisible());
    }

    void stepReachingTotalHides()
    {
        FForm->StartProgress("x", 5);
        FNow += 3000;
        QCOMPARE(Step(4), QString());
        QVERIFY(FForm->isVisible());
        FNow += 1000;
        PostEvent();
        QCOMPARE(Step(5), QString());
        QVERIFY(!FForm->isVisible());
        QCOMPARE(Text("LblCnt"), "4");
        QCOMPARE(FEventsRun, 0);
    }

    void unknownTotalRefreshesEveryStep_data()
    {
        QTest::addColumn<int>("total");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
    }
    void unknownTotalRefreshesEveryStep()
    {
        QFETCH(int, total);
        FForm->StartProgress("CSV取込中", total);
        FNow += 2001;
        for (int i = 1; i <= 3; ++i) {
            PostEvent();
            QCOMPARE(Step(i), QString());
            QVERIFY(FForm->isVisible());
            QCOMPARE(Text("LblCnt"), QString::number(i));
            QCOMPARE(FEventsRun, i);
        }
        QCOMPARE(Text("LblEnd"), NoEstimate);
    }

    // STOP can only be pressed while a refresh lets events run; the item in hand finishes and
    // the next step raises the error.
    void stopDuringRefresh_data()
    {
        QTest::addColumn<int>("total");
        QTest::newRow("known total") << 20;
        QTest::newRow("no total") << 0;
    }
    void stopDuringRefresh()
    {
        QFETCH(int, total);
        FForm->StartProgress("検索中", total);
        for (int i = 1; i <= 6; ++i)
            QCOMPARE(Step(i), QString());
        FNow += 5000;
        PressStopWhenEventsRun();
        QCOMPARE(Step(7), QString());
        QVERIFY(!FForm->isVisible());
        QCOMPARE(Step(8), QString("8件目で処理を中断しました"));
        QCOMPARE(Step(9), QString("9件目で処理を中断しました"));
        FForm->EndProgress();

        // The next run works again.
        FForm->StartProgress("検索中", total);
        QCOMPARE(Step(1), QString());
        QCOMPARE(Text("LblCnt"), "0");
    }

    void escapePressesStop()
    {
        FForm->StartProgress("x", 0);
        FNow += 2500;
        QCOMPARE(Step(1), QString());
        QVERIFY(FForm->isVisible());
        QTest::keyClick(FForm, Qt::Key_Escape);
        QVERIFY(!FForm->isVisible());
        QCOMPARE(Step(2), QString("2件目で処理を中断しました"));
    }

    void tickWrapNeitherEarlyNorLate()
    {
        FNow = 0xFFFFFFFFu - 500;
        FForm->StartProgress("x", 100);
        FNow += 10;
        QCOMPARE(Step(1), QString());
        QVERIFY(!FForm->isVisible());
        FNow += 1990; // wrapped past 0; exactly 2000 ms
        QCOMPARE(Step(2), QString());
        QVERIFY(!FForm->isVisible());
        FNow += 1;
        QCOMPARE(Step(3), QString());
        QVERIFY(FForm->isVisible());
        QCOMPARE(Text("LblCnt"), "3");
        // The estimate uses the elapsed 2001 ms for 3 of 100 items, not a wrapped difference.
        const QTime start = QTime::fromString(Text("LblStart"), "HH:mm:ss");
        // The clock may pass midnight between the two.
        const int secs = (start.secsTo(QTime::fromString(Text("LblEnd"), "HH:mm:ss")) + 86400) % 86400;
        QVERIFY2(secs >= 66 && secs <= 67, qPrintable(Text("LblEnd")));
    }

    // A run guard makes the window busy; a second long operation is refused, and the guard ends
    // the progress also when the loop fails.
    void runGuard()
    {
        QVERIFY(!FForm->Busy());
        QVERIFY(!FForm->RefuseWhileBusy());
        try {
            TForm7::TRun run(*FForm, "コピー中", 0);
            QVERIFY(FForm->Busy());
            QVERIFY(FForm->RefuseWhileBusy());
            QVERIFY_THROWS_EXCEPTION(EZarnError, TForm7::TRun(*FForm, "貼付中", 0));
            QVERIFY(FForm->Busy());
            FNow += 3000;
            FForm->StepProgress(1);
            QVERIFY(FForm->isVisible());
            throw EZarnError("ループの失敗");
        } catch (const EZarnError &) {
        }
        QVERIFY(!FForm->Busy());
        QVERIFY(!FForm->isVisible());
        {
            TForm7::TRun again(*FForm, "貼付中", 0);
        }
        QVERIFY(!FForm->Busy());
    }
};

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    InitFontsAndTranslations(app);
    TestProgress test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Progress.moc"
