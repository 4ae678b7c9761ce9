// The SELECT wizard: the statement rules, and the wizard in the table information window on SQLite
// and on the Oracle stand-in, with real keys, its commands and its runs through the main window.
#include "browsers/SelectWizard.h"
#include "browsers/TableInfoWindow.h"
#include "controls/CkBoxCel.h"
#include "controls/CtrlGrid.h"
#include "oracle/support/OraEmu.h"
#include "oracle/support/OraSession.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;
using zarn::TWizardColumn;

Q_DECLARE_METATYPE(QList<TWizardColumn>)

class TestSelectWizard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    void StartConnected(bool oracle)
    {
        FHome = std::make_unique<TProgramHome>();
        FHome->Start();
        Form1->BoxOdbc->setEditText(oracle ? ZarnOra::OraDsn() : SqliteDsn());
        AnswerLogin(oracle ? PgUser() : QString(), oracle ? PgPassword() : QString(), true, 0);
        Form1->BtnConn->click();
        QVERIFY2(Form1->Connected(), qPrintable(Form1->LbLConn->text()));
        Form1->FSysDat.NotOracle = !oracle;
        TPrompt::Instance().Clear();
        Form1->BtnTableList->click();
        Form5->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form5));
        Form5->BtnUser->click();
    }
    void Pick(const QString &name)
    {
        const QList<QListWidgetItem *> found = Form5->ListTable->findItems(name, Qt::MatchFixedString);
        QVERIFY2(found.size() == 1, qPrintable(name));
        Form5->ListTable->setCurrentItem(found.first());
        Form5->BtnTableDef->click();
    }
    QStringList Statement() const { return Form5->Memo->Lines(); }
    void NoErrors()
    {
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
    }
    // Types TEXT into the condition cell of ROW: the first key opens the cell editor.
    void TypeCondition(int row, const QString &text)
    {
        TCtrlGrid *g = Form5->GridCols;
        g->setFocus();
        g->FocusCell(7, row);
        QTest::keyClick(g, text.at(0).toLatin1());
        QVERIFY(g->InplaceEditor());
        QTest::keyClicks(g->InplaceEditor(), text.mid(1));
    }

private slots:
    void initTestCase()
    {
        InitOdbc();
        auto c = OpenChecker(SqliteDsn());
        c->Execute(
            "CREATE TABLE sw_emp (empno INTEGER PRIMARY KEY, ename VARCHAR(10), job VARCHAR(9), mgr INTEGER, "
            "hiredate DATE, deptno INTEGER)");
        c->Execute("INSERT INTO sw_emp VALUES (7369, 'SMITH', 'CLERK', 7566, '1980-12-17', 20), "
                   "(7499, 'ALLEN', 'SALESMAN', 7566, '1981-02-20', 30), (7566, 'JONES', 'MANAGER', NULL, "
                   "'1981-04-02', 20)");
        c->Execute("CREATE TABLE sw_dept (DeptNo INTEGER, dname TEXT)");
        c->Execute("CREATE TABLE \"sw odd\" (\"a b\" INTEGER)");
    }
    void cleanup() { FHome.reset(); }

    void statement_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<TWizardColumn>>("columns");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("condLine");
        const QList<TWizardColumn> none = {{"EMPNO", false, ""}, {"ENAME", false, ""}, {"JOB", false, ""}};
        QTest::newRow("nothing chosen") << "EMP" << none << 0 << QStringList{"Select *", "From  EMP"} << -1;
        QTest::newRow("two ticks") << "EMP"
                                   << QList<TWizardColumn>{{"EMPNO", false, ""},
                                                           {"ENAME", true, ""},
                                                           {"JOB", false, ""},
                                                           {"MGR", false, ""},
                                                           {"HIREDATE", true, ""}}
                                   << 0 << QStringList{"Select ENAME ,HIREDATE", "From  EMP"} << -1;
        const QList<TWizardColumn> conds = {
            {"EMPNO", false, "= 10"}, {"ENAME", false, ""}, {"JOB", true, "LIKE 'A%'"}};
        QTest::newRow("two conditions, current third")
            << "EMP" << conds << 2
            << QStringList{"Select JOB", "From  EMP", "Where EMPNO = 10", "And   JOB LIKE 'A%'"} << 3;
        QTest::newRow("current without condition")
            << "EMP" << conds << 1
            << QStringList{"Select JOB", "From  EMP", "Where EMPNO = 10", "And   JOB LIKE 'A%'"} << -1;
        QTest::newRow("names that are not plain identifiers are quoted")
            << "O'BRIEN"
            << QList<TWizardColumn>{{"b c", true, "= 1"}, {"a\"b", true, ""}, {"社員番号", true, ""}} << 0
            << QStringList{"Select \"b c\" ,\"a\"\"b\" ,社員番号", "From  \"O'BRIEN\"", "Where \"b c\" = 1"}
            << 2;
        QTest::newRow("plain names stay")
            << "SYS$T#1" << QList<TWizardColumn>{{"_x1", false, "IS NULL"}, {"9a", false, "= 1"}} << 1
            << QStringList{"Select *", "From  SYS$T#1", "Where _x1 IS NULL", "And   \"9a\" = 1"} << 3;
    }
    void statement()
    {
        QFETCH(QString, table);
        QFETCH(QList<TWizardColumn>, columns);
        QFETCH(int, current);
        QFETCH(QStringList, lines);
        QFETCH(int, condLine);
        int line = -2;
        QCOMPARE(zarn::BuildWizardSelect(table, columns, current, &line), lines);
        QCOMPARE(line, condLine);
    }

    void asciiSearch()
    {
        QVERIFY(zarn::ContainsAsciiNoCase("EMP_V", "mp_v"));
        QVERIFY(!zarn::ContainsAsciiNoCase("EMP", ""));
        QVERIFY(!zarn::ContainsAsciiNoCase("ＥＭＰ", "ｅｍｐ")); // only a to z fold
        QCOMPARE(zarn::AsciiUpperCase("aZ社ä"), QString("AZ社ä"));
    }

    // Switching on and off: the extra columns, the statement view in the index grid's place.
    void switching()
    {
        StartConnected(false);
        Pick("sw_emp");
        QCOMPARE(Form5->StatusText(1), QString("SW_EMP"));
        Form5->BtnSQL->click();
        TCtrlGrid *g = Form5->GridCols;
        QCOMPARE(g->ColCount(), 8);
        QCOMPARE(g->FixedCols(), 6);
        QCOMPARE(g->Cells(6, 0), QString("取得"));
        QCOMPARE(g->Cells(7, 0), QString("条件値"));
        // The Part's 30 pixels, wider only where the title would be cut.
        const int margin = g->horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr,
                                                                       g->horizontalHeader());
        QCOMPARE(g->ColWidths(6),
                 qMax(30, g->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("取得")) +
                              2 * margin));
        QCOMPARE(g->ColWidths(7), 100);
        for (int r = 1; r < g->RowCount(); ++r)
            QCOMPARE(g->Cells(6, r), QString("0"));
        QVERIFY(Form5->Memo->isVisible());
        QVERIFY(!Form5->GridIndex->isVisible());
        QCOMPARE(Statement(), QStringList({"Select *", "From  SW_EMP"}));
        QVERIFY(g->Options() & zarn::goEditing);
        QVERIFY(!(g->Options() & zarn::goRangeSelect));

        Form5->BtnSQL->click();
        QCOMPARE(g->ColCount(), 6);
        QCOMPARE(g->FixedCols(), 0);
        QVERIFY(!Form5->Memo->isVisible());
        QVERIFY(Form5->GridIndex->isVisible());
        QVERIFY(!Form5->ChckCell1->isVisible());
        QCOMPARE(Statement(), QStringList({"Select *", "From  SW_EMP"}));
        QVERIFY(g->Options() & zarn::goRangeSelect);
        // While off Ctrl+C copies ranges again; the popup works on the last statement.
        Form1->Memo->SetLines({"old"});
        Form5->PopSQLEdit->trigger();
        QCOMPARE(Form1->Memo->Lines(), QStringList({"Select *", "From  SW_EMP"}));
    }

    // Ticks through the box (mouse, Space on the grid) and conditions typed in the cell editor;
    // conditions live by column name, ticks only in the grid.
    void ticksAndConditions()
    {
        StartConnected(false);
        Pick("sw_emp");
        Form5->BtnSQL->click();
        TCtrlGrid *g = Form5->GridCols;
        g->setFocus();
        g->FocusCell(6, 2);
        QVERIFY(Form5->ChckCell1->isVisible());
        QTest::mouseClick(Form5->ChckCell1, Qt::LeftButton);
        QCOMPARE(g->Cells(6, 2), QString("1"));
        QVERIFY(Form5->ChckCell1->Checked());
        g->setFocus();
        g->FocusCell(6, 5);
        QTest::keyClick(g, Qt::Key_Space);
        QCOMPARE(Statement(), QStringList({"Select ename ,hiredate", "From  SW_EMP"}));

        TypeCondition(1, "= 7369");
        QCOMPARE(Statement(), QStringList({"Select ename ,hiredate", "From  SW_EMP", "Where empno = 7369"}));
        QCOMPARE(g->Cells(7, 1), QString("= 7369"));
        TypeCondition(3, "LIKE 'C%'");
        QCOMPARE(Statement(), QStringList({"Select ename ,hiredate", "From  SW_EMP", "Where empno = 7369",
                                           "And   job LIKE 'C%'"}));
        QCOMPARE(Form5->Condition("JOB"), QString("LIKE 'C%'"));
        // Enter neither closes the editor nor types into the condition.
        QTest::keyClick(g->InplaceEditor(), Qt::Key_Return);
        QCOMPARE(g->Cells(7, 3), QString("LIKE 'C%'"));
        // Emptying the condition forgets it and drops its line.
        auto *edit = qobject_cast<QLineEdit *>(g->InplaceEditor());
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(Form5->Condition("job"), QString());
        QCOMPARE(Statement(), QStringList({"Select ename ,hiredate", "From  SW_EMP", "Where empno = 7369"}));

        // Off and on: the condition stays, the ticks are cleared.
        Form5->BtnSQL->click();
        Form5->BtnSQL->click();
        QCOMPARE(Statement(), QStringList({"Select *", "From  SW_EMP", "Where empno = 7369"}));
        QCOMPARE(g->Cells(7, 1), QString("= 7369"));

        // A condition comes back on a column of the same name, any letter case, of the next table.
        TypeCondition(6, "= 20");
        Pick("sw_dept");
        QCOMPARE(g->Cells(7, 1), QString("= 20"));
        QCOMPARE(Statement(), QStringList({"Select *", "From  SW_DEPT", "Where DeptNo = 20"}));
        QCOMPARE(Form5->GridIndex->RowCount(), 2);
    }

    // Ctrl+Enter on the tick column ticks as a click does, box and cell alike, and runs nothing; in the
    // condition column and in the statement view it runs the statement through the main window.
    void ctrlEnter()
    {
        StartConnected(false);
        Pick("sw_emp");
        Form5->BtnSQL->click();
        Form1->Memo->SetLines({"original"});
        TCtrlGrid *g = Form5->GridCols;
        g->setFocus();
        g->FocusCell(6, 1);
        QTest::keyClick(g, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(Form5->ChckCell1->Checked());
        QCOMPARE(g->Cells(6, 1), QString("1"));
        QTest::keyClick(g, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!Form5->ChckCell1->Checked());
        QCOMPARE(g->Cells(6, 1), QString("0"));
        Form5->ChckCell1->setFocus();
        QTest::keyClick(Form5->ChckCell1, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(Form1->Memo->Lines(), QStringList({"original"}));
        QVERIFY(!Form1->Query1->Active());

        TypeCondition(1, "= 7499");
        QTest::keyClick(g->InplaceEditor(), Qt::Key_Return, Qt::ControlModifier);
        NoErrors();
        QCOMPARE(g->Cells(7, 1), QString("= 7499"));
        QCOMPARE(Form1->Memo->Lines(), QStringList({"Select *", "From  SW_EMP", "Where empno = 7499"}));
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->RecordCount(), 1);
        QCOMPARE(Form1->Query1->FieldByName("ename")->AsString(), QString("ALLEN"));
        QCOMPARE(Form1->StatusText(8), QString("1件SQL実行"));

        Form1->Query1->Close();
        Form1->Memo->SetLines({"original"});
        QTest::keyClick(Form5->Memo, Qt::Key_Return, Qt::ControlModifier);
        NoErrors();
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Memo->Lines(), Statement());
    }

    // The condition editor holds one line: a pasted line break of any kind becomes a blank in the
    // cell, the remembered condition and the statement, also after the next keystroke, and the run
    // returns what the statement shows. Ctrl+C and Ctrl+V work inside it.
    void pastedConditionStaysOneLine()
    {
        StartConnected(false);
        Pick("sw_emp");
        Form5->BtnSQL->click();
        TypeCondition(1, "= 7369");
        auto *edit = qobject_cast<QLineEdit *>(Form5->GridCols->InplaceEditor());
        QVERIFY(edit);
        edit->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("= 7369\nOR 1=1\u2028OR 2=2\r\n"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, " ");
        const QString condition = "= 7369 OR 1=1 OR 2=2  ";
        QCOMPARE(Form5->GridCols->Cells(7, 1), condition);
        QCOMPARE(Form5->Condition("empno"), condition);
        QCOMPARE(Statement(), QStringList({"Select *", "From  SW_EMP", "Where empno " + condition}));
        Form5->MakeSelectSQL();
        QCOMPARE(Statement(), QStringList({"Select *", "From  SW_EMP", "Where empno " + condition}));
        // Taking the pasted OR parts out again leaves no line of them behind: the run returns the
        // one row the statement shows.
        for (int i = 0; i < 16; ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(Form5->GridCols->Cells(7, 1), QString("= 7369"));
        QCOMPARE(Statement(), QStringList({"Select *", "From  SW_EMP", "Where empno = 7369"}));
        Form5->PopExec->trigger();
        NoErrors();
        QCOMPARE(Form1->Memo->Lines(), Statement());
        QCOMPARE(Form1->Query1->RecordCount(), 1);
        QCOMPARE(Form1->Query1->FieldByName("ename")->AsString(), QString("SMITH"));

        // Ctrl+C copies the condition editor's selection.
        edit = qobject_cast<QLineEdit *>(Form5->GridCols->InplaceEditor());
        if (!edit) {
            TypeCondition(2, "= 'SMITH'");
            edit = qobject_cast<QLineEdit *>(Form5->GridCols->InplaceEditor());
        }
        QVERIFY(edit);
        Form5->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form5));
        edit->setFocus();
        edit->setSelection(0, 1);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("="));
    }

    // The run through the popup replaces the main editor's text even when the statement fails; a
    // quoted table name runs.
    void popupCommands()
    {
        StartConnected(false);
        Pick("sw odd");
        Form5->BtnSQL->click();
        QCOMPARE(Statement(), QStringList({"Select *", "From  \"SW ODD\""}));
        Form5->PopExec->trigger();
        NoErrors();
        QVERIFY(Form1->Query1->Active());

        Pick("sw_emp");
        TypeCondition(2, "= 'x");
        Form5->PopExec->trigger();
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
        QCOMPARE(Form1->Memo->Lines(), QStringList({"Select *", "From  SW_EMP", "Where ename = 'x"}));

        QGuiApplication::clipboard()->setText("before");
        Form5->Memo->SelectRange(0, 0);
        Form5->PopClip->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        Form5->Memo->SelectAll();
        Form5->PopClip->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("Select *\r\nFrom  SW_EMP\r\nWhere ename = 'x\r\n"));
        // While the wizard is on, Ctrl+C in the grid copies no range.
        Form5->GridCols->setFocus();
        QTest::keyClick(Form5->GridCols, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("Select *\r\nFrom  SW_EMP\r\nWhere ename = 'x\r\n"));
    }

    // On the Oracle stand-in: the statement goes to the database as the view shows it.
    void oracleRun()
    {
        StartConnected(true);
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form5->BtnSQL->click();
        Pick("EMP");
        TCtrlGrid *g = Form5->GridCols;
        g->setFocus();
        g->FocusCell(6, 2);
        QTest::keyClick(g, Qt::Key_Space);
        TypeCondition(8, "= 20");
        QCOMPARE(Statement(), QStringList({"Select ENAME", "From  EMP", "Where DEPTNO = 20"}));
        session.Clear();
        Form5->PopExec->trigger();
        NoErrors();
        QCOMPARE(session.Sent(), QStringList{"Select ENAME\r\nFrom  EMP\r\nWhere DEPTNO = 20"});
        QCOMPARE(Form1->Query1->RecordCount(), 2);
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestSelectWizard t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_SelectWizard.moc"
