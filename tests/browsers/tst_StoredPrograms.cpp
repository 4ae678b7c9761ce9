// The stored programs window on the Oracle stand-in: the list, the source, recompiling, the search
// keys, the editor's look, marks, caret panel and wheel. Each test asserts the texts sent and what
// the window shows.
#include "browsers/StoredProgramsWindow.h"
#include "controls/SqlFountain.h"
#include "oracle/support/OraEmu.h"
#include "oracle/support/OraSession.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/DictSql.h"
#include "workspace/MainWindow.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

// Joins lines with CR LF, the form in which the session records a statement of several lines;
// {"A", "B"} becomes "A\r\nB", so a built statement can be compared with an entry of
// session.Sent().
QString Joined(const QStringList &lines)
{
    return lines.join("\r\n");
}

// The list as "name|err|type|time" rows.
QStringList ListRows()
{
    // Builds one string per top-level item from its four column texts joined by '|'. An empty
    // error column gives two bars in a row, as in "EMP_BIU||TRIGGER|…", so a whole list compares
    // with Fixture in one QCOMPARE.
    QStringList rows;
    for (int i = 0; i < Form10->ListStore->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = Form10->ListStore->topLevelItem(i);
        rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join('|');
    }
    return rows;
}

// Both name and type must match, because one name can fill two rows: EMP_PKG is row 1 as PACKAGE
// and row 2 as PACKAGE BODY. Returns -1 when no row matches.
int IndexOf(const QString &name, const QString &type)
{
    for (int i = 0; i < Form10->ListStore->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = Form10->ListStore->topLevelItem(i);
        if (item->text(0) == name && item->text(2) == type)
            return i;
    }
    return -1;
}

void Select(int index)
{
    // Sets the current item only; the tests then rely on Form10->SelectedItem() reporting this
    // item, which is what the source and compile commands act on.
    Form10->ListStore->setCurrentItem(Form10->ListStore->topLevelItem(index));
}

int SelectedIndex()
{
    // Row of the window's selected item, or -1 when it reports none; the key tests read the search
    // results through this.
    QTreeWidgetItem *item = Form10->SelectedItem();
    return item ? Form10->ListStore->indexOfTopLevelItem(item) : -1;
}

void Exec(const QString &sql)
{
    // A query of its own on the main window's connection, so what it runs shares the session, and
    // any open transaction, with the window's queries.
    zarn::TQuery q(Form1->ODBC.get());
    q.SetSQL({sql});
    q.ExecSQL();
}

// The list expected right after the reset, in list order. Tests index into it by position: row 3
// is GET_SAL, and row 6 is the last of the seven rows, where F3 lands when nothing further
// matches.
const QStringList Fixture = {
    "EMP_BIU||TRIGGER|2023/02/03 04:05:06",       "EMP_PKG||PACKAGE|2023/04/05 09:08:07",
    "EMP_PKG|*|PACKAGE BODY|2023/04/05 21:08:07", "GET_SAL||FUNCTION|2022/12/31 23:59:59",
    "O'NEIL|*|PROCEDURE|2023/07/08 09:10:11",     "RAISE_SAL|*|PROCEDURE|2023/01/02 03:04:05",
    "社員チェック||PROCEDURE|2023/06/07 08:09:10"};

} // namespace

// The slots share one program home and run in declaration order; later slots depend on the
// connection made at the end of nothingWithoutConnection and on the editor text "kept" it leaves
// behind.
class TestStoredPrograms : public QObject
{
    Q_OBJECT

    TProgramHome FHome;

    void Connect()
    {
        // The login answers are queued before the click so the login prompt is answered without a
        // user.
        Form1->BoxOdbc->setEditText(ZarnOra::OraDsn());
        AnswerLogin(PgUser(), PgPassword(), true, 0);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        // Drains the prompts the login raised, so cleanup does not report them as unexpected.
        TPrompt::Instance().TakeAsked();
    }

    // The fixture's statuses as this session sees them: the changes a test makes stay in its own
    // transaction, so that other test processes reading the fixture never see them.
    void BeginFixture()
    {
        // The transaction starts before the reset, so the reset and everything the test changes
        // are undone by the rollback in EndFixture.
        Form1->ODBC->BeginTrans();
        Exec("CALL oraemu.reset_programs()");
    }
    void EndFixture()
    {
        // Slots that never began a fixture, or whose connection was cut, as in
        // failuresKeepWhatWasShown, skip the rollback.
        if (Form1->ODBC->Connected() && Form1->ODBC->InTransaction())
            Form1->ODBC->RollbackTrans();
    }

private slots:
    // The program home starts once for the whole run and is stopped only in cleanupTestCase.
    void initTestCase()
    {
        InitOdbc();
        FHome.Start();
    }

    void cleanupTestCase() { FHome.Stop(); }

    // Runs after every slot: rolls back any fixture, then fails if a prompt was asked that the
    // slot did not take itself, showing the first prompt's text.
    void cleanup()
    {
        EndFixture();
        auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
    }

    // Without a connection the commands do nothing and say nothing; the tool bar button does not
    // open the window.
    void nothingWithoutConnection()
    {
        // Checked while still unconnected and never shown; showTakesMainEditorLook covers the
        // value taken on showing.
        QCOMPARE(Form10->EditorSQL->TabSpaceCount(), 8); // until the first showing
        // A hand-made row: had any command refilled the list, ListRows would no longer be exactly
        // this row.
        auto *kept = new QTreeWidgetItem(Form10->ListStore, {"KEPT", "", "PROCEDURE", ""});
        Form10->EditorSQL->SetLines({"kept"});
        Select(0);
        Form10->btnStoreList->click();
        Form10->btnSoruce->click();
        Form10->PopComp->trigger();
        // Without a connection this must not show the window.
        Form1->btnTreePrgClick();
        QVERIFY(!Form10->isVisible());
        QCOMPARE(ListRows(), QStringList{"KEPT||PROCEDURE|"});
        QCOMPARE(Form10->EditorSQL->Lines(), QStringList{"kept"});
        // Query3 did not even receive a statement, not merely stay closed.
        QVERIFY(Form1->Query3->SQL().isEmpty());
        delete kept;
        // The remaining slots all need the connection made here.
        Connect();
    }

    // The tool bar button shows the window and runs no query; showing keeps what the window held.
    void showingRunsNoQuery()
    {
        // The session records each text sent from this point on, so an empty record shows that
        // showing ran no query.
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form1->btnTreePrgClick();
        QVERIFY(Form10->isVisible());
        QVERIFY(session.Sent().isEmpty());
        // "kept" was left by the previous slot: showing does not clear the editor.
        QCOMPARE(Form10->EditorSQL->Lines(), QStringList{"kept"});
        Form10->hide();
    }

    void listShowsPrograms()
    {
        BeginFixture();
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form10->btnStoreList->click();
        // One list query, sent as BuildStoredListSql's lines joined with CR LF.
        QCOMPARE(session.Sent(), QStringList{Joined(zarn::BuildStoredListSql())});
        QCOMPARE(ListRows(), Fixture);
        QVERIFY(!Form1->Query3->Active());
        // The list must end with updates enabled, so the fill turned them back on.
        QVERIFY(Form10->ListStore->updatesEnabled());
    }

    void source_data()
    {
        // Each row names a program and the exact lines the editor must show for it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("package") << "EMP_PKG"
                                 << "PACKAGE"
                                 << QStringList{"PACKAGE EMP_PKG IS", "  FUNCTION COUNT_EMP RETURN NUMBER;",
                                                "END EMP_PKG;"};
        QTest::newRow("package body") << "EMP_PKG"
                                      << "PACKAGE BODY"
                                      << QStringList{"PACKAGE BODY EMP_PKG IS",
                                                     "  FUNCTION COUNT_EMP RETURN NUMBER IS N NUMBER;",
                                                     "  BEGIN SELECT COUNT(*) INTO N FROM EMP;",
                                                     "    RETURN N;",
                                                     "  END;",
                                                     "END EMP_PKG;"};
        // A quote in the name is doubled in the literal; CR LF is cut as one line end.
        QTest::newRow("quote, CR LF")
            << "O'NEIL"
            << "PROCEDURE" << QStringList{"PROCEDURE \"O'NEIL\" IS", "BEGIN NULL; END;"};
        QTest::newRow("japanese, TAB")
            << "社員チェック"
            << "PROCEDURE"
            << QStringList{"PROCEDURE 社員チェック IS", "  -- 氏名は必須\tです", "BEGIN NULL; END;"};
    }

    // Fills the list first so IndexOf can find the row, puts known text in the editor and then
    // asks for the source three ways.
    void source()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QStringList, lines);
        Form10->btnStoreList->click();
        Select(IndexOf(name, type));
        Form10->EditorSQL->SetLines({"old text"});
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form10->btnSoruce->click();
        QCOMPARE(session.Sent(), QStringList{Joined(zarn::BuildSourceSql(name, type))});
        QCOMPARE(Form10->EditorSQL->Lines(), lines);
        QVERIFY(!Form1->Query3->Active());
        // The popup item and a double click do the same.
        Form10->EditorSQL->SetLines({"old text"});
        Form10->PopSource->trigger();
        QCOMPARE(Form10->EditorSQL->Lines(), lines);
        Form10->EditorSQL->SetLines({"old text"});
        emit Form10->ListStore->itemDoubleClicked(Form10->SelectedItem(), 0);
        QCOMPARE(Form10->EditorSQL->Lines(), lines);
        // Button, popup item and double click each send their own query; nothing is reused between
        // them.
        QCOMPARE(session.Sent().size(), 3);
    }

    void sourceNeedsSelection()
    {
        // No row is selected, so neither the source command nor the compile command may send
        // anything or touch the editor.
        Form10->btnStoreList->click();
        Form10->ListStore->clearSelection();
        Form10->EditorSQL->SetLines({"old text"});
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form10->btnSoruce->click();
        Form10->PopComp->trigger();
        QVERIFY(session.Sent().isEmpty());
        QCOMPARE(Form10->EditorSQL->Lines(), QStringList{"old text"});
    }

    // Compiling the selected program, then the list again with the state after the compile.
    void compile_data()
    {
        // err is the error column expected after the compile: "*" stays for RAISE_SAL, while
        // EMP_PKG's body and O'NEIL lose theirs.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("err");
        QTest::newRow("package body") << "EMP_PKG"
                                      << "PACKAGE BODY"
                                      << "ALTER PACKAGE \"EMP_PKG\" COMPILE BODY"
                                      << "";
        QTest::newRow("quoted name") << "O'NEIL"
                                     << "PROCEDURE"
                                     << "ALTER PROCEDURE \"O'NEIL\" COMPILE"
                                     << "";
        QTest::newRow("stays invalid") << "RAISE_SAL"
                                       << "PROCEDURE"
                                       << "ALTER PROCEDURE \"RAISE_SAL\" COMPILE"
                                       << "*";
        QTest::newRow("trigger") << "EMP_BIU"
                                 << "TRIGGER"
                                 << "ALTER TRIGGER \"EMP_BIU\" COMPILE"
                                 << "";
    }

    // Expects two texts in order, the compile command and then the list query, after which only
    // the compiled row may differ from Fixture.
    void compile()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, command);
        QFETCH(QString, err);
        BeginFixture();
        Form10->btnStoreList->click();
        const int index = IndexOf(name, type);
        const QString before = ListRows().at(index);
        Select(index);
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form10->PopComp->trigger();
        QCOMPARE(session.Sent(), QStringList({command, Joined(zarn::BuildStoredListSql())}));
        QStringList after = ListRows();
        QCOMPARE(after.size(), Fixture.size());
        const QStringList row = after.at(index).split('|');
        QCOMPARE(row.mid(0, 3), QStringList({name, err, type}));
        // The rows differ at least by the definition time, even when the error column is
        // unchanged.
        QVERIFY(after.at(index) != before); // the definition time moved on
        // Every other row must equal Fixture, except that compiling EMP_PKG's body leaves both
        // EMP_PKG rows unchecked.
        for (int i = 0; i < after.size(); ++i)
            if (i != index && !(name == "EMP_PKG" && Fixture[i].startsWith("EMP_PKG|")))
                QCOMPARE(after[i], Fixture[i]);
        QVERIFY(!Form1->Query3->Active());
    }

    // A failed compile shows the database's error and does not fill the list again.
    void compileFailure()
    {
        // The shown name is changed to one the database lacks; the compile command is built from
        // the shown name, so it fails.
        BeginFixture();
        Form10->btnStoreList->click();
        Select(IndexOf("GET_SAL", "FUNCTION"));
        Form10->SelectedItem()->setText(0, "NO_SUCH");
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form10->PopComp->trigger();
        QCOMPARE(session.Sent(), QStringList{"ALTER FUNCTION \"NO_SUCH\" COMPILE"});
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
        QVERIFY2(asked[0].Text.contains("ORA-04043"), qPrintable(asked[0].Text));
        // Row 3 still shows the renamed text with the old time, which proves the list was not
        // filled again.
        QCOMPARE(ListRows().at(3), QString("NO_SUCH||FUNCTION|2022/12/31 23:59:59"));
        QVERIFY(!Form1->Query3->Active());
    }

    // In reference mode the compile is refused with the run's message before anything is sent.
    void compileRefusedInReferenceMode()
    {
        // The first click drops the connection; the second logs in again with a different last
        // login answer.
        Form1->BtnConn->click();
        AnswerLogin(PgUser(), PgPassword(), true, 1);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        TPrompt::Instance().TakeAsked();
        Form10->btnStoreList->click();
        Select(IndexOf("GET_SAL", "FUNCTION"));
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form10->PopComp->trigger();
        QVERIFY(session.Sent().isEmpty());
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Text, QString("参照モードによりSelect文以外は実行できません。"));
        // Disconnects and connects with the usual answers so later slots run with full rights.
        Form1->BtnConn->click();
        Connect();
    }

    // F3 and Shift+F3 in the list, Ctrl+F with its input box, Ctrl+C of the selected row.
    void listKeys()
    {
        // Clears both selection and current item so the searches start from no row.
        BeginFixture();
        Form10->btnStoreList->click();
        QTreeWidget *list = Form10->ListStore;
        list->clearSelection();
        list->setCurrentItem(nullptr);
        auto &prompt = TPrompt::Instance();
        // No search text: F3 goes to the last item, Shift+F3 from there to the first.
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(SelectedIndex(), 6);
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(SelectedIndex(), 6);
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(SelectedIndex(), 0);
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(SelectedIndex(), 0);
        // Ctrl+F: letter case of ASCII letters ignored.
        prompt.QueueInput(true, "pkg");
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        auto asked = prompt.TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Title, QString("検索"));
        QCOMPARE(asked[0].Text, QString("検索したいストアド名の一部を入力してください"));
        QCOMPARE(Form10->StoredFind(), QString("pkg"));
        QCOMPARE(SelectedIndex(), 1);
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(SelectedIndex(), 2);
        QTest::keyClick(list, Qt::Key_F3); // no further match: the last item
        QCOMPARE(SelectedIndex(), 6);
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(SelectedIndex(), 2);
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(SelectedIndex(), 1);
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier); // no match above: the first item
        QCOMPARE(SelectedIndex(), 0);
        // Row 6 is selected so that the cancelled search is seen to keep it.
        Select(6);
        // Cancel keeps the text and the selection.
        prompt.QueueInput(false);
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        prompt.TakeAsked();
        QCOMPARE(Form10->StoredFind(), QString("pkg"));
        QCOMPARE(SelectedIndex(), 6);
        // Starting from row 0, the only match for this text is row 6.
        prompt.QueueInput(true, "社員");
        Select(0);
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        prompt.TakeAsked();
        QCOMPARE(SelectedIndex(), 6);
        // Ctrl+C: the selected row's cells.
        Select(2);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        // The selected row's four cells joined by TAB.
        QCOMPARE(QApplication::clipboard()->text(), QString("EMP_PKG\t*\tPACKAGE BODY\t2023/04/05 21:08:07"));
        // Ctrl+Shift+F3 is no search key.
        QTest::keyClick(list, Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(SelectedIndex(), 2);
    }

    // F3, Shift+F3 and Ctrl+F in the source editor; Ctrl+F takes the selection first.
    void editorKeys()
    {
        // The editor's search runs on the editor's own text and keeps its text in TextFind, apart
        // from the list's StoredFind.
        zarn::TEditor *e = Form10->EditorSQL;
        e->SetLines({"BEGIN", "  x := count_emp;", "  y := COUNT_EMP;", "END;"});
        auto &prompt = TPrompt::Instance();
        e->SelectRange(0, 5); // "BEGIN"
        prompt.QueueInput(false);
        QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
        auto asked = prompt.TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Title, QString("検索"));
        // Unlike the list's input box, this one is asked with an empty text.
        QCOMPARE(asked[0].Text, QString());
        QCOMPARE(Form10->TextFind(), QString("BEGIN"));
        // Cancelling the box keeps both the search text taken from the selection and the selection
        // itself.
        QCOMPARE(e->SelText(), QString("BEGIN"));
        e->SetCaret(0, 0);
        // "Count_Emp" matches "count_emp" on row 1 and "COUNT_EMP" on row 2; the search ignores
        // case and selects the hit.
        prompt.QueueInput(true, "Count_Emp");
        QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
        prompt.TakeAsked();
        QCOMPARE(e->CaretRow(), 1);
        QCOMPARE(e->SelText(), QString("count_emp"));
        QTest::keyClick(e, Qt::Key_F3);
        QCOMPARE(e->CaretRow(), 2);
        QTest::keyClick(e, Qt::Key_F3); // no further hit: nothing changes
        QCOMPARE(e->CaretRow(), 2);
        QCOMPARE(e->SelText(), QString("COUNT_EMP"));
        QTest::keyClick(e, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(e->CaretRow(), 1);
        // The keys go on to the editor: F3 types nothing, the text is unchanged.
        QCOMPARE(e->Lines().size(), 4);
    }

    void caretPanel()
    {
        zarn::TEditor *e = Form10->EditorSQL;
        // Panel 0 holds the label, panel 1 the caret as column:row counted from 0.
        QCOMPARE(Form10->StatusText(0), QString("位置"));
        e->SetLines({"PROCEDURE 社員チェック IS", "BEGIN", "END;"});
        QCOMPARE(Form10->StatusText(1), QString("0:0"));
        // Arguments are row then column: row 2, column 0 shows "0:2".
        e->SetCaret(2, 0);
        QCOMPARE(Form10->StatusText(1), QString("0:2"));
        e->SetCaret(0, 14); // after "PROCEDURE 社員": double-byte characters count two columns
        QCOMPARE(Form10->StatusText(1), QString("14:0"));
    }

    // Each showing takes the main editor's font, colours, caret options and return marks.
    void showTakesMainEditorLook()
    {
        zarn::TEditor *memo = Form1->Memo;
        zarn::TEditor *e = Form10->EditorSQL;
        // Two rounds with opposite settings, so a look copied only at the first showing would fail
        // in the second round.
        for (int round = 0; round < 2; ++round) {
            QFont font = memo->font();
            font.setPixelSize(round ? 20 : 16);
            memo->SetEditorFont(font);
            memo->SetColors(Qt::darkBlue, round ? Qt::yellow : Qt::cyan);
            memo->SetTabSpaceCount(round ? 2 : 4);
            memo->SetAutoIndent(round == 1);
            memo->SetFreeCaret(round == 0);
            memo->SetReturnMarksVisible(round == 1);
            Form10->show();
            QCOMPARE(e->font().pixelSize(), memo->font().pixelSize());
            QCOMPARE(e->font().family(), memo->font().family());
            QCOMPARE(e->BackgroundColor(), memo->BackgroundColor());
            QCOMPARE(e->TextColor(), memo->TextColor());
            QCOMPARE(e->TabSpaceCount(), memo->TabSpaceCount());
            QCOMPARE(e->AutoIndent(), memo->AutoIndent());
            QCOMPARE(e->FreeCaret(), memo->FreeCaret());
            QCOMPARE(e->ReturnMarksVisible(), memo->ReturnMarksVisible());
            Form10->hide();
        }
        // The same highlighter object as the main editor's, compared by pointer; line numbers and
        // ruler are on whatever the main editor shows.
        QCOMPARE(e->Fountain(), static_cast<zarn::TFountain *>(Form1->SqlFountain1.get()));
        QVERIFY(e->LineNumbersVisible());
        QVERIFY(e->RulerVisible());
    }

    // TAB and full-width space marks follow the main window's switches at every drawing.
    void marksFollowSwitches()
    {
        zarn::TEditor *e = Form10->EditorSQL;
        Form10->show();
        e->SetLines({"\tSELECT\t1", "SELECT　2"});
        // Sets both switches and grabs the viewport without any call to the window, so each
        // picture shows the switches as read while drawing.
        auto picture = [&](bool tab, bool dspc) {
            Form1->FSysDat.TabMark = tab;
            Form1->FSysDat.DspcMark = dspc;
            return e->viewport()->grab().toImage();
        };
        const QImage none = picture(false, false);
        const QImage tabs = picture(true, false);
        const QImage spaces = picture(false, true);
        QVERIFY(none != tabs);
        QVERIFY(none != spaces);
        QVERIFY(tabs != spaces);
        // Turning both off again draws exactly the first picture.
        QCOMPARE(picture(false, false), none);
        // Leaves both marks on for the slots that follow.
        Form1->FSysDat.TabMark = Form1->FSysDat.DspcMark = true;
        Form10->hide();
    }

    void wheelScrollsOneRow()
    {
        zarn::TEditor *e = Form10->EditorSQL;
        Form10->show();
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QString::number(i);
        e->SetLines(lines);
        // Sends one wheel event to the viewport; 120 is one notch, negative scrolls down.
        auto wheel = [&](int delta) {
            QPoint pos(10, 10);
            // Angle delta only, no pixel delta, no scroll phase and not inverted.
            QWheelEvent ev(pos, e->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(e->viewport(), &ev);
        };
        wheel(-120);
        QCOMPARE(e->TopRow(), 1);
        wheel(-120);
        QCOMPARE(e->TopRow(), 2);
        // Three notches up from row 2 stop at row 0: the top row is clamped.
        wheel(120);
        wheel(120);
        wheel(120);
        QCOMPARE(e->TopRow(), 0);
        Form10->hide();
    }

    // A lost connection: the database's error; the list and the editor keep what they held.
    void failuresKeepWhatWasShown()
    {
        // Fills the list and the editor first, so there is something to keep.
        Form10->btnStoreList->click();
        Select(1);
        Form10->btnSoruce->click();
        const QStringList source = Form10->EditorSQL->Lines();
        const QStringList shown = ListRows();
        // The process id is read over the window's own connection, so the process terminated next
        // is the one the window uses.
        const QString pid = [] {
            zarn::TQuery q(Form1->ODBC.get());
            q.SetSQL({"SELECT pg_backend_pid()"});
            q.Open();
            return q.Fields(0)->AsString();
        }();
        Psql("SELECT pg_terminate_backend(" + pid + ")");
        // Each button must raise exactly one error prompt and leave the list, the editor and
        // Query3 as they were.
        for (QToolButton *button : {Form10->btnStoreList, Form10->btnSoruce}) {
            button->click();
            auto asked = TPrompt::Instance().TakeAsked();
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
            QCOMPARE(ListRows(), shown);
            QCOMPARE(Form10->EditorSQL->Lines(), source);
            QVERIFY(!Form1->Query3->Active());
        }
    }
};

int main(int argc, char **argv)
{
    // The locale is set before the application object exists; fonts and translations are loaded
    // into that application before any test runs.
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestStoredPrograms t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_StoredPrograms.moc"
