// The main window's SQL editor: history keys with their repeat guards, the dropped character, the
// library search keys, runs, the clipboard keys, double click and the wheel, on the real windows.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/LibrarySearchDialog.h"
#include "workspace/MainWindow.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;

// Registering the modifier flags as a meta type is what lets searchKeys_data declare them as a
// QTest data column.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestEditorCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    // The program's clock: initTestCase points the tick source at this value, so a test moves time
    // only by adding to it. It is 32 bits wide, so historyGuardAcrossTickWrap can carry it past
    // the top and back to small numbers.
    uint32_t FNow = 1000;

    zarn::TEditor *Memo() const { return Form1->Memo; }
    // The seventh status panel shows the shown entry's place in the library and the library's
    // size, as "002/003" for the second of three entries.
    QString Panel7() const { return Form1->StatusText(7); }

    // A library of N entries "select K" (K from 1), the newest shown and unchanged.
    void SetLibrary(int n)
    {
        // Builds entries "select 1"/"from t1" up to "select N"/"from tN". For N = 3 the index
        // becomes 2, the editor holds "select 3"/"from t3", and the panel reads "003/003". With N
        // = 0 the index is -1 and the editor keeps its text. The text is marked unmodified, so a
        // test can check that typing sets the mark and a history step clears it.
        Form1->FSqlLibList.clear();
        for (int k = 1; k <= n; ++k)
            Form1->FSqlLibList.append(
                {QStringLiteral("select %1").arg(k), QStringLiteral("from t%1").arg(k)});
        Form1->FCurSqlIndex = n - 1;
        if (n > 0)
            Memo()->SetLines(Form1->FSqlLibList.last());
        Memo()->SetModified(false);
        Form1->ShowSqlPosition();
    }
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false)
    {
        // The event carries no text and the caller's repeat flag. Sent directly to the editor, it
        // lets a test mark a press as a held-down repeat without real key repeat.
        QKeyEvent e(QEvent::KeyPress, key, mods, QString(), autoRepeat);
        QApplication::sendEvent(Memo(), &e);
    }
    void Release(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent e(QEvent::KeyRelease, key, mods, QString(), autoRepeat);
        QApplication::sendEvent(Memo(), &e);
    }
    // A point inside the character at COLUMN of LINE (past the line's end: further right).
    QPoint PointAt(int line, int column)
    {
        // A block's length counts its line end, hence the minus one. The column is clamped to the
        // line, and the cursor rectangle gives its left edge. A quarter of a column moves the
        // point inside the character. Columns past the end add whole column widths: on a
        // 35-character line, column 38 is three widths right of the end.
        QTextCursor c(Memo()->document()->findBlockByNumber(line));
        const int length = c.block().length() - 1;
        c.setPosition(c.block().position() + qMin(column, length));
        const QRect r = Memo()->cursorRect(c);
        return QPoint(r.x() + Memo()->ColWidth() / 4 + qMax(0, column - length) * Memo()->ColWidth(),
                      r.center().y());
    }
    void Wheel(int notches)
    {
        // One notch is an angle delta of 120. A positive count turns the wheel away from the user,
        // a negative one toward them.
        const QPoint at(10, 10);
        QWheelEvent e(at, Memo()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Memo()->viewport(), &e);
    }

private slots:
    void initTestCase()
    {
        InitOdbc();
        // The lambda captures this object, so cleanupTestCase hands back an empty source before
        // the test object goes away.
        zarn::SetTickSource([this] { return FNow; });
    }
    void cleanupTestCase() { zarn::SetTickSource({}); }
    void init()
    {
        // Each test starts at tick 1000 with a new program home, and the window is shown and
        // exposed. That way focus checks, painting and the editor's geometry behave as on screen.
        FNow = 1000;
        FHome = std::make_unique<TProgramHome>();
        FHome->Start();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Memo()->setFocus();
    }
    void cleanup() { FHome.reset(); }

    void historyStepsWithRepeatGuard()
    {
        SetLibrary(3);
        QCOMPARE(Panel7(), QString("003/003"));
        QTest::keyClicks(Memo(), "zz");
        QVERIFY(Memo()->Modified());

        // From the newest entry (index 2), Ctrl+Up loads index 1 and clears the modified mark left
        // by typing "zz".
        Press(Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(Memo()->Lines(), QStringList({"select 2", "from t2"}));
        QCOMPARE(Panel7(), QString("002/003"));
        QVERIFY(!Memo()->Modified());
        // Held down: repeats (with the releases some systems send between them) within 200 ms do
        // nothing.
        FNow += 150;
        // 150 ms after the step, a repeat release and press do nothing: the index stays 1.
        Release(Qt::Key_Up, Qt::ControlModifier, true);
        Press(Qt::Key_Up, Qt::ControlModifier, true);
        QCOMPARE(Form1->FCurSqlIndex, 1);
        FNow += 50;
        // At 1200, exactly 200 ms after the last step, the repeat is taken and the index goes to
        // 0. The guard therefore lets a repeat through at 200 ms or more.
        Press(Qt::Key_Up, Qt::ControlModifier, true);
        QCOMPARE(Form1->FCurSqlIndex, 0);
        QCOMPARE(Panel7(), QString("001/003"));
        Memo()->SetCaret(1, 3);
        // The release that ends the hold moves the caret from row 1 to row 0 and scrolls to the
        // top. FKeyTicks then holds 1200, the time of the last step.
        Release(Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(Memo()->CaretRow(), 0);
        QCOMPARE(Memo()->TopRow(), 0);
        QCOMPARE(Form1->FKeyTicks, FNow);

        // The oldest entry stays; the editor is not reloaded.
        Memo()->SetLine(1, "edited");
        // At index 0 there is nothing older: the entry is not reloaded, so the edited second line
        // survives.
        Press(Qt::Key_Up, Qt::ControlModifier);
        Release(Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(Memo()->Line(1), QString("edited"));
        QCOMPARE(Panel7(), QString("001/003"));

        // Presses with releases in between step once each, however fast.
        Press(Qt::Key_Down, Qt::ControlModifier);
        Release(Qt::Key_Down, Qt::ControlModifier);
        // No time passes between these presses, yet each press that follows a release steps once.
        // Index 0 goes to 1, then to 2. A further Ctrl+Down at the newest entry changes nothing.
        Press(Qt::Key_Down, Qt::ControlModifier);
        Release(Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(Panel7(), QString("003/003"));
        Press(Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(Panel7(), QString("003/003"));
    }

    void historyGuardAcrossTickWrap()
    {
        SetLibrary(3);
        // The clock starts 16 ms below the 32-bit limit. The first press is not a repeat, so it
        // steps at once to index 1.
        FNow = 0xFFFFFFF0u;
        Release(Qt::Key_Control);
        Press(Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(Form1->FCurSqlIndex, 1);
        // The elapsed time is the unsigned difference, so 0x50 minus 0xFFFFFFF0 wraps to 0x60 (96
        // ms). That is under 200, so the repeat is ignored.
        FNow = 0x50; // 0x60 ms later
        Press(Qt::Key_Up, Qt::ControlModifier, true);
        QCOMPARE(Form1->FCurSqlIndex, 1);
        // 0xB7 is 0xA7 + 0x10 = 199 ms after the step, still one short of the guard.
        FNow = 0xB7; // 199 ms later
        Press(Qt::Key_Up, Qt::ControlModifier, true);
        QCOMPARE(Form1->FCurSqlIndex, 1);
        // 0xB8 is 200 ms after the step, so this repeat moves to index 0.
        FNow = 0xB8;
        Press(Qt::Key_Up, Qt::ControlModifier, true);
        QCOMPARE(Form1->FCurSqlIndex, 0);
    }

    void deleteRemovesShownEntry()
    {
        SetLibrary(3);
        // Ctrl+Delete removes the shown newest entry (index 2) and shows the one before it. The
        // panel then counts two entries.
        Press(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(Form1->FSqlLibList.size(), 2);
        QCOMPARE(Memo()->Lines(), QStringList({"select 2", "from t2"}));
        QCOMPARE(Panel7(), QString("002/002"));
        // Held down: 500 ms between removals.
        FNow += 499;
        Press(Qt::Key_Delete, Qt::ControlModifier, true);
        QCOMPARE(Form1->FSqlLibList.size(), 2);
        FNow += 1;
        Press(Qt::Key_Delete, Qt::ControlModifier, true);
        QCOMPARE(Form1->FSqlLibList.size(), 1);
        QCOMPARE(Memo()->Lines(), QStringList({"select 1", "from t1"}));
        QCOMPARE(Panel7(), QString("001/001"));
        Release(Qt::Key_Delete, Qt::ControlModifier);

        // The last entry: the library empties, the editor keeps its text.
        Press(Qt::Key_Delete, Qt::ControlModifier);
        Release(Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(Form1->FSqlLibList.isEmpty());
        QCOMPARE(Memo()->Lines(), QStringList({"select 1", "from t1"}));
        QCOMPARE(Panel7(), QString("001/001"));
        // With an empty library, the history and delete keys leave the text alone. After them,
        // FCaretHomeOnKeyUp is left false.
        for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Delete}) {
            Press(key, Qt::ControlModifier);
            Release(key, Qt::ControlModifier);
        }
        QCOMPARE(Memo()->Lines(), QStringList({"select 1", "from t1"}));
        QVERIFY(Form1->FCaretHomeOnKeyUp == false);
    }

    // The history keys type nothing of their own, so nothing typed after them is dropped.
    void characterAfterHistoryKeyIsTyped()
    {
        SetLibrary(2);
        // From index 1, Ctrl+Up loads "select 1" with the caret at the start. The following "xy"
        // is typed there rather than dropped.
        QTest::keyClick(Memo(), Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClicks(Memo(), "xy");
        QCOMPARE(Memo()->Line(0), QString("xyselect 1"));
        QTest::keyClick(Memo(), Qt::Key_Down, Qt::ControlModifier);
        // A committed input-method string is also inserted in full after a history step, and
        // FSwallowKeyPress stays false.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本語"));
        QApplication::sendEvent(Memo(), &commit);
        QCOMPARE(Memo()->Line(0), QString("日本語select 2"));
        QVERIFY(!Form1->FSwallowKeyPress);
    }

    void searchKeys_data()
    {
        // Each row gives the key, its modifiers, the index shown before the key, the index
        // expected after, and the selection expected.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("selected");
        // From index 4, F3 searches older entries and stops at 1. The selection keeps the entry's
        // own case, "FROM T2", although the search text is lower case.
        QTest::newRow("F3 older") << int(Qt::Key_F3) << Qt::KeyboardModifiers() << 4 << 1 << "FROM T2";
        // From index 0, Shift+F3 searches newer entries and reaches 1.
        QTest::newRow("Shift+F3 newer")
            << int(Qt::Key_F3) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << 1 << "FROM T2";
        // With Control or Alt held, F3 neither moves nor selects.
        QTest::newRow("Ctrl+Shift+F3 nothing")
            << int(Qt::Key_F3) << (Qt::ControlModifier | Qt::ShiftModifier) << 4 << 4 << "";
        QTest::newRow("Alt+F3 nothing")
            << int(Qt::Key_F3) << Qt::KeyboardModifiers(Qt::AltModifier) << 4 << 4 << "";
        QTest::newRow("Ctrl+F3 nothing")
            << int(Qt::Key_F3) << Qt::KeyboardModifiers(Qt::ControlModifier) << 4 << 4 << "";
    }
    void searchKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(int, from);
        QFETCH(int, index);
        QFETCH(QString, selected);
        SetLibrary(5);
        // Only entry 1 gets an upper-case second line, so a match there shows that the search
        // ignores case.
        Form1->FSqlLibList[1] = QStringList({"select 2", "FROM T2"});
        Form1->FCurSqlIndex = from;
        // SetLibrary shows the newest entry, so the editor is loaded with the starting entry to
        // match the index.
        Memo()->SetLines(Form1->FSqlLibList[from]);
        Form1->FSqlFindText = "from t2";
        QTest::keyClick(Memo(), Qt::Key(key), mods);
        QCOMPARE(Form1->FCurSqlIndex, index);
        QCOMPARE(Memo()->SelText(), selected);
        // After the key, the editor holds the entry at the resulting index.
        QCOMPARE(Memo()->Lines(), Form1->FSqlLibList[index]);
    }

    void ctrlFAsksThenSearchesOlder()
    {
        SetLibrary(3);
        // Cancelled: nothing changes.
        Form1->FSqlFindText = "old";
        // The zero timer fires from inside the event loop of the modal search dialog that Ctrl+F
        // opens. It fills in the field and cancels, so FSqlFindText stays "old" and the index
        // stays 2.
        QTimer::singleShot(0, Form2, [] {
            Form2->EditFind()->setText("select 1");
            Form2->reject();
        });
        QTest::keyClick(Memo(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(Form1->FSqlFindText, QString("old"));
        QCOMPARE(Form1->FCurSqlIndex, 2);

        // Accepted with "SELECT 1", the search starts from index 2 and goes toward older entries.
        // It ends at index 0 and selects the lower-case "select 1".
        QTimer::singleShot(0, Form2, [] {
            QVERIFY(Form2->isVisible());
            Form2->EditFind()->setText("SELECT 1");
            Form2->accept();
        });
        QTest::keyClick(Memo(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(Form1->FSqlFindText, QString("SELECT 1"));
        QCOMPARE(Form1->FCurSqlIndex, 0);
        QCOMPARE(Memo()->SelText(), QString("select 1"));
        QCOMPARE(Panel7(), QString("001/003"));
    }

    void ctrlEnterRunsOnDemoData()
    {
        // The demo database, registered as the data source "demo".
        const QString file = TempDir() + "/demo.sqlite";
        // The demo database is built by piping demo.sql into the sqlite3 tool. The run must end
        // within 30 s with exit code 0 before the file is registered as the data source "demo".
        QProcess sqlite;
        sqlite.setStandardInputFile(ZARN_SOURCE_DIR "/demo/demo.sql");
        sqlite.start("sqlite3", {file});
        QVERIFY(sqlite.waitForFinished(30000));
        QCOMPARE(sqlite.exitCode(), 0);
        AddSqliteDsn("demo", file);

        // The data source is chosen by typing its name into the combo box.
        Form1->BoxOdbc->setEditText("demo");
        Memo()->SetLines({"select count(*) as n from 部署"});
        Memo()->SetCaret(0, 6);
        // Empty user and password are queued for the log-in prompt that the run brings up.
        AnswerLogin("", "");
        // Ctrl+Enter connects and runs without a line break being typed. Running the text adds it
        // to the library, which then has one entry. The table holds five rows.
        QTest::keyClick(Memo(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(Form1->Connected());
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("5"));
        QCOMPARE(Memo()->Lines(), QStringList({"select count(*) as n from 部署"}));
        QVERIFY(!Form1->FSwallowKeyPress);
        QCOMPARE(Form1->FSqlLibList.size(), 1);
        // A run from the tool bar button swallows nothing: the next character is typed.
        Memo()->SetCaret(0, 0);
        // The tool bar button runs the query too, but leaves the next key press alone: "x" appears
        // at the caret at the start of the line.
        Form1->BtnExec->click();
        QVERIFY(Form1->Query1->Active());
        Memo()->setFocus();
        QTest::keyClicks(Memo(), "x");
        QCOMPARE(Memo()->Lines(), QStringList({"xselect count(*) as n from 部署"}));
        // Backspace takes the typed "x" off again before Ctrl+Tab is tried.
        QTest::keyClick(Memo(), Qt::Key_Backspace);
        // Ctrl+Tab goes to the grid now that a result is open.
        QTest::keyClick(Memo(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(Form1->focusWidget(), static_cast<QWidget *>(Form1->DBGrid1));
    }

    void tabWithoutSelectionTypesTab()
    {
        Memo()->SetLines({"ab"});
        Memo()->SetCaret(0, 1);
        // Without a selection, Tab inserts a tab character at the caret, column 1, between "a" and
        // "b".
        QTest::keyClick(Memo(), Qt::Key_Tab);
        QCOMPARE(Memo()->Line(0), QString("a\tb"));
        // Shift+Tab and Ctrl+Tab type nothing; Ctrl+Tab without a result keeps the focus.
        QTest::keyClick(Memo(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(Memo(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(Memo()->Line(0), QString("a\tb"));
        QCOMPARE(Form1->focusWidget(), static_cast<QWidget *>(Memo()));
    }

    void tabWithSelectionIndents()
    {
        Memo()->SetLines({"a", "  b", "c"});
        Memo()->SelectRange(0, 6); // lines 1 and 2, ending at the start of line 3
        QTest::keyClick(Memo(), Qt::Key_Tab);
        QCOMPARE(Memo()->Lines(), QStringList({"\ta", "\t  b", "c"}));
        QVERIFY(!Form1->FSwallowKeyPress);
        // After two unindents, neither the tabs nor the two spaces before "b" are left.
        QTest::keyClick(Memo(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(Memo(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Memo()->Lines(), QStringList({"a", "b", "c"}));
        QVERIFY(!Form1->FSwallowKeyPress);
        // The popup runs the same commands.
        Memo()->SelectRange(0, 1);
        Form1->PopIndent->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"\ta", "b", "c"}));
        Form1->PopUnIndent->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"a", "b", "c"}));
    }

    void sqlEditPopupCommands()
    {
        Memo()->SetLines({"SELECT a FROM t"});
        // The formatter breaks before FROM and pads it to "FROM   t". The join with a blank then
        // keeps those inner spaces.
        Form1->PopSqlStyle->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"SELECT a", "FROM   t"}));
        Form1->PopSql1Line1->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"SELECT a FROM   t"}));
        Memo()->SetLines({"a", "b"});
        // The join without a blank glues the lines directly: "a" and "b" become "ab".
        Form1->PopSql1Line2->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"ab"}));
        // A text the formatter refuses: a message, the text unchanged.
        Memo()->SetLines({".x"});
        // Pending prompts are taken first, so exactly one error message is counted for the refused
        // ".x".
        zarn::TPrompt::Instance().TakeAsked();
        Form1->PopSqlStyle->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({".x"}));
        const auto asked = zarn::TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, zarn::TPrompt::TKind::Error);
    }

    // The popup's commands read comments as the connected database does; unconnected, a comment
    // the databases end differently is refused.
    void sqlEditFollowsTheConnectedDatabase()
    {
        const QStringList nested{"select 1 /* a /* b */ c */ as x"};
        zarn::TPrompt::Instance().TakeAsked();
        for (QAction *command : {Form1->PopSqlStyle, Form1->PopSql1Line1, Form1->PopSql1Line2}) {
            Memo()->SetLines(nested + QStringList{", 2 as y"});
            command->trigger();
            QCOMPARE(Memo()->Lines(), nested + QStringList{", 2 as y"});
            const auto asked = zarn::TPrompt::Instance().TakeAsked();
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].Text.contains("データベースに接続してから"), qPrintable(asked[0].Text));
        }
        ConnectProgram(PgDsn());
        Memo()->SetLines(nested);
        Form1->PopSqlStyle->trigger();
        // Connected to PostgreSQL, the whole nested comment stays with "select 1", and "as x"
        // moves to the next line.
        QCOMPARE(Memo()->Lines(), QStringList({"select 1 /* a /* b */ c */", "      as x"}));
        Form1->BtnConn->click();
        ConnectProgram(SqliteDsn());
        Memo()->SetLines(nested);
        Form1->PopSqlStyle->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"select 1 /* a /* b */", "      c */ as x"}));
        QVERIFY(zarn::TPrompt::Instance().TakeAsked().isEmpty());
    }

    void ctrlInsertReplacesTextFromClipboard()
    {
        Memo()->SetLines({"old 1", "old 2"});
        Memo()->SetModified(false);
        QGuiApplication::clipboard()->setText("new 1\nnew 2");
        // Ctrl+Insert replaces the whole text with the clipboard's lines and sets the modified
        // mark. Ctrl+Z restores the old text in one step, and Ctrl+Y brings the new text back.
        QTest::keyClick(Memo(), Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(Memo()->Lines(), QStringList({"new 1", "new 2"}));
        QVERIFY(Memo()->Modified());
        QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Memo()->Lines(), QStringList({"old 1", "old 2"}));
        QTest::keyClick(Memo(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Memo()->Lines(), QStringList({"new 1", "new 2"}));

        // With an empty clipboard, the editor ends with no lines and is still marked modified.
        QGuiApplication::clipboard()->clear();
        Memo()->SetModified(false);
        QTest::keyClick(Memo(), Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(Memo()->LineCount(), 0);
        QVERIFY(Memo()->Modified());
    }

    void clipboardKeysActOnce()
    {
        QTest::keyClicks(Memo(), "abc");
        QTest::keyClick(Memo(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Memo()->SelText(), QString("abc"));
        QTest::keyClick(Memo(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("abc"));
        QTest::keyClick(Memo(), Qt::Key_End);
        // End puts the caret after "abc", so the paste appends: "abcabc".
        QTest::keyClick(Memo(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Memo()->Lines(), QStringList({"abcabc"}));
        // One paste is one undo step.
        QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Memo()->Lines(), QStringList({"abc"}));
        // Characters 0 to 2 are "ab". Cutting them leaves "c" and puts "ab" on the clipboard.
        // Ctrl+N then empties the editor.
        Memo()->SelectRange(0, 2);
        QTest::keyClick(Memo(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(Memo()->Lines(), QStringList({"c"}));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("ab"));
        QTest::keyClick(Memo(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(Memo()->LineCount(), 0);

        // The popup's commands.
        Memo()->SetLines({"xyz"});
        Form1->PopSelAll->trigger();
        Form1->PopDel->trigger();
        QCOMPARE(Memo()->LineCount(), 0);
        Form1->PopPaste->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"xyz"}));
        Form1->PopSelAll->trigger();
        QGuiApplication::clipboard()->clear();
        Form1->PopCopy->trigger();
        // The popup's copy of the whole text ends with a line break, unlike the Ctrl+C copy of the
        // typed "abc".
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("xyz\n"));
    }

    void doubleClickSelectsToken_data()
    {
        // Column counts into the line: "abc_def" spans 7-13 and 14 is the blank after it. The
        // comment mark "/" is at 22, "two" spans 29-31, and the line is 35 characters long, so 38
        // is past its end.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("selected");
        // select abc_def from t /* one two */
        QTest::newRow("word") << 10 << "abc_def";
        QTest::newRow("word start") << 7 << "abc_def";
        QTest::newRow("in comment") << 30 << "two";
        QTest::newRow("comment mark") << 22 << "/";
        QTest::newRow("blank") << 14 << "";
        QTest::newRow("past the end") << 38 << "";
    }
    void doubleClickSelectsToken()
    {
        QFETCH(int, column);
        QFETCH(QString, selected);
        Memo()->SetLines({"select abc_def from t /* one two */"});
        QTest::mouseDClick(Memo()->viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(0, column));
        QCOMPARE(Memo()->SelText(), selected);
    }

    // With the program's fonts the editor stands on a grid of columns, a full-width space two of
    // them; each switch turns off the marks in its own characters' columns and nothing else.
    void marksDrawnBySettings()
    {
        // The tab at column 0 is followed by x at 1, the full-width space at 2 and y at 3. An
        // empty selection keeps selection colours out of the pictures.
        Memo()->SetLines({"\tx\u3000y"});
        Memo()->SelectRange(0, 0);
        const int w = Memo()->ColWidth();
        auto xAt = [this](int column) {
            QTextCursor c(Memo()->document()->firstBlock());
            c.setPosition(column);
            return Memo()->cursorRect(c).left();
        };
        const int tab = xAt(0);
        const int wide = xAt(2);
        // The tab is expected to take TabSpaceCount columns and the full-width space two.
        QCOMPARE(xAt(1) - tab, Memo()->TabSpaceCount() * w);
        QCOMPARE(xAt(3) - wide, 2 * w);
        auto shot = [this] {
            // Repainting before the grab makes the picture show the settings just changed.
            Memo()->viewport()->repaint();
            return Memo()->viewport()->grab().toImage();
        };
        // The left and right ends of the pixels that differ between A and B.
        auto changed = [](const QImage &a, const QImage &b) {
            // With no differing pixel, right stays -1. The checks below therefore first require
            // that the switch changed something.
            int left = a.width(), right = -1;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y)) {
                        left = qMin(left, x);
                        right = qMax(right, x);
                    }
            return std::pair(left, right);
        };
        const QImage both = shot();
        Form1->FSysDat.TabMark = false;
        const QImage wideOnly = shot();
        Form1->FSysDat.DspcMark = false;
        const QImage none = shot();
        const auto [tabLeft, tabRight] = changed(both, wideOnly);
        QVERIFY(tabRight >= 0);
        // The tab mark's pixels must lie in the tab's first column, from tab up to but not
        // including tab + w.
        QVERIFY2(tabLeft >= tab && tabRight < tab + w,
                 qPrintable(QString("%1-%2").arg(tabLeft).arg(tabRight)));
        const auto [wideLeft, wideRight] = changed(wideOnly, none);
        QVERIFY(wideRight >= 0);
        // The full-width space's mark must lie within its two columns.
        QVERIFY2(wideLeft >= wide && wideRight <= wide + 2 * w,
                 qPrintable(QString("%1-%2 of %3").arg(wideLeft).arg(wideRight).arg(wide)));
    }

    void wheelScrollsOneRow()
    {
        // Two hundred lines make the text taller than the view, so it can scroll.
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QString::number(i);
        Memo()->SetLines(lines);
        Memo()->SetTopRow(0);
        // Turning the wheel away at the top stays at row 0. Each notch toward the user moves one
        // row: -1 reaches row 1, -3 then row 4, and +2 goes back to row 2.
        Wheel(1);
        QCOMPARE(Memo()->TopRow(), 0);
        Wheel(-1);
        QCOMPARE(Memo()->TopRow(), 1);
        Wheel(-3);
        QCOMPARE(Memo()->TopRow(), 4);
        Wheel(2);
        QCOMPARE(Memo()->TopRow(), 2);
    }
};

int main(int argc, char **argv)
{
    // The program's own application object, fonts and translations are set up here in place of
    // QTEST_MAIN. The column checks in marksDrawnBySettings depend on those fonts.
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestEditorCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_EditorCommands.moc"
