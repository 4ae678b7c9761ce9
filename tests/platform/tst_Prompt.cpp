/*
 * Checks the scripted answers and call record of the TPrompt singleton, the error prompt raised
 * when a widget's event handler throws, tick differences across 32-bit wrap, and the trailing
 * slash of ProgramFolder. Every test begins in scripted mode with an empty queue and record, so
 * prompts take queued answers and never open a dialog.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"

#include <QPushButton>
#include <QtTest>

using namespace zarn;

// Counts each press and then throws EZarnError, so a test can check that one failure neither stops
// later events nor skips the error prompt.
class TThrowingButton : public QPushButton {
public:
    int Clicks = 0;

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        ++Clicks;
        throw EZarnError(QStringLiteral("テストの失敗"));
    }
};

class TestPrompt : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Runs before every test: scripted mode answers from the queue, and Clear drops answers
        // and records left by an earlier test.
        TPrompt::Instance().SetScripted(true);
        TPrompt::Instance().Clear();
    }

    void scriptedAnswersAndRecord()
    {
        TPrompt &p = TPrompt::Instance();
        p.QueueYes();
        p.QueueNo();
        QVERIFY(p.YesNo("確認", "7件 更新しようとしています。"));
        QVERIFY(!p.YesNo("確認", "b"));
        // The queue is empty here, so YesNo returns false as if the box were closed.
        QVERIFY(!p.YesNo("確認", "no answer queued: closed"));
        p.QueueInput(true, "abc");
        QString v = "start";
        QVERIFY(p.InputQuery("検索", "文字列", v));
        QCOMPARE(v, QString("abc"));
        // With no input queued, InputQuery returns false and leaves v as it was.
        QVERIFY(!p.InputQuery("検索", "文字列", v));
        QCOMPARE(v, QString("abc"));
        p.QueueFile("/tmp/x.csv");
        QCOMPARE(p.OpenFile("開く", "/tmp", "*.csv"), QString("/tmp/x.csv"));
        // No file is queued, so SaveFile returns an empty string.
        QCOMPARE(p.SaveFile("保存", "/tmp", "*.csv"), QString());
        auto asked = p.TakeAsked();
        // Three YesNo, two InputQuery, one OpenFile and one SaveFile make seven entries, so index
        // 3 is the first InputQuery.
        QCOMPARE(asked.size(), 7);
        QCOMPARE(asked[0].Title, QString("確認"));
        QCOMPARE(asked[0].Buttons, QStringList({"はい(&Y)", "いいえ(&N)"}));
        QCOMPARE(asked[3].Kind, TPrompt::TKind::Input);
        // TakeAsked hands over the record and empties it.
        QVERIFY(p.Asked().isEmpty());
    }

    void exceptionInEventHandlerShowsErrorBox()
    {
        TThrowingButton b;
        b.show();
        QTest::mouseClick(&b, Qt::LeftButton);
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(b.Clicks, 2); // still running after the first failure
        auto asked = TPrompt::Instance().TakeAsked();
        // Two throwing clicks give two recorded prompts, one error each.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
        QCOMPARE(asked[0].Text, QString("テストの失敗"));
    }

    void tickDifferenceAcrossWrap()
    {
        // This is 256 below 2^32, so adding 0x200 wraps now to 0x100, below start; TickDiff must
        // still give 0x200.
        uint32_t now = 0xFFFFFF00u;
        SetTickSource([&] { return now; });
        uint32_t start = GetTickCount();
        now += 0x200; // wraps
        QCOMPARE(TickDiff(GetTickCount(), start), 0x200u);
        // An empty function puts back the real tick source, and two reads in a row then differ by
        // well under a second.
        SetTickSource({});
        QVERIFY(TickDiff(GetTickCount(), GetTickCount()) < 1000u);
    }

    void programFolderEndsWithSlash()
    {
        // ProgramFolder follows ZARNWICK_HOME and adds a slash only when one is missing.
        qputenv("ZARNWICK_HOME", "/tmp/zarn-home-test");
        QCOMPARE(ProgramFolder(), QString("/tmp/zarn-home-test/"));
        qputenv("ZARNWICK_HOME", "/tmp/zarn-home-test/");
        QCOMPARE(ProgramFolder(), QString("/tmp/zarn-home-test/"));
        qunsetenv("ZARNWICK_HOME");
        QVERIFY(ProgramFolder().endsWith('/'));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestPrompt t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_Prompt.moc"
