// The variables window and the SQL viewer on the real windows: the two views, editing, adding and
// deleting variables, the extraction tool, running the editor's statements and the substituted view.
#include "controls/SqlFountain.h"
#include "editing/VariablesWindow.h"
#include "editing/SqlViewer.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"
#include "workspace/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

// The editor text of most cases: ID and NAME used, USER_ID and IDX are other words.
const QStringList Sql{"SELECT * FROM T", "WHERE ID = ID AND USER_ID = IDX", "  AND NAME=NAME -- NAME"};

int RowOf(const QString &name)
{
    for (int r = 0; r < Form13->valList->rowCount(); ++r)
        if (Form13->valList->item(r, 0)->text() == name)
            return r;
    return -1;
}

} // namespace

class TestVariablesWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    void Start(const QStringList &values, const QStringList &sql = Sql)
    {
        FHome->Start();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->FValuesList = values;
        Form1->Memo->SetLines(sql);
    }
    void ShowVariables()
    {
        Form1->btnValList->click();
        QVERIFY(Form13->isVisible());
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup() { FHome.reset(); }

    void layoutAtStart()
    {
        Start({});
        ShowVariables();
        QCOMPARE(Form13->windowTitle(), QString("変数管理"));
        QCOMPARE(Form13->size(), QSize(204, 461));
        QVERIFY(Form13->btnPartVal->isChecked() && !Form13->btnAlVall->isChecked());
        QVERIFY(!Form13->btnTool->isChecked());
        QCOMPARE(Form13->PnlMenu->height(), 23);
        QVERIFY(Form13->ChkBig->isChecked() && !Form13->ChkBig->isEnabled());
        QCOMPARE(Form13->valList->horizontalHeaderItem(0)->text(), QString("変数名"));
        QCOMPARE(Form13->valList->horizontalHeaderItem(1)->text(), QString("置換文字列"));
        QCOMPARE(Form13->btnExec->toolTip(), QString("SQL実行"));
        Form13->btnTool->click();
        QCOMPARE(Form13->PnlMenu->height(), 137);
        QVERIFY(Form13->GroupBox1->isVisible());
        Form13->btnTool->click();
        QCOMPARE(Form13->PnlMenu->height(), 23);
        // Exactly one view is down.
        Form13->btnAlVall->click();
        Form13->btnAlVall->click();
        QVERIFY(Form13->btnAlVall->isChecked() && !Form13->btnPartVal->isChecked());
    }

    void views()
    {
        Start({"ID=", "NAME='x'", "UNUSED=9", "USER=u", "id=lower"});
        ShowVariables();
        // Used once each, sorted, values as stored (an empty one stays empty).
        QCOMPARE(Form13->GridLines(), (QStringList{"ID=", "NAME='x'"}));
        Form13->btnAlVall->click();
        QCOMPARE(Form13->GridLines(), Form1->FValuesList);
        Form13->btnPartVal->click();
        QCOMPARE(Form13->GridLines(), (QStringList{"ID=", "NAME='x'"}));
        // Names cannot be edited.
        QVERIFY(!(Form13->valList->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(Form13->valList->item(0, 1)->flags() & Qt::ItemIsEditable);
        // The grid is a copy, refreshed when the window becomes visible again.
        Form1->FValuesList = {"NAME=n"};
        QCOMPARE(Form13->GridLines().size(), 2);
        Form13->hide();
        ShowVariables();
        QCOMPARE(Form13->GridLines(), QStringList{"NAME=n"});
        // An empty variable list shows nothing.
        Form1->FValuesList.clear();
        Form13->btnPartVal->click();
        QCOMPARE(Form13->valList->rowCount(), 0);
    }

    void editValue()
    {
        Start({"ID=1", "NAME=a"});
        ShowVariables();
        // Typed into the value cell and committed with Enter.
        const int r = RowOf("NAME");
        Form13->valList->setFocus();
        Form13->valList->setCurrentCell(r, 1);
        Form13->valList->editItem(Form13->valList->item(r, 1));
        auto *editor = Form13->valList->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "'Bob'");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(Form1->FValuesList, (QStringList{"ID=1", "NAME='Bob'"}));

        // A cleared value is stored empty: the variable stays and gives what an empty value gives.
        Form13->valList->item(RowOf("ID"), 1)->setText("");
        QCOMPARE(Form1->FValuesList, (QStringList{"ID=", "NAME='Bob'"}));
        QStringList lines{"WHERE ID = 3"};
        Form1->SubstituteVariables(false, lines);
        QCOMPARE(lines, QStringList{"WHERE NULL = 3"});

        // Line breaks of a pasted value become blanks, in the list and in the cell.
        Form13->valList->item(RowOf("NAME"), 1)->setText("a\r\nb\nc\rd");
        QCOMPARE(Form1->FValuesList, (QStringList{"ID=", "NAME=a b c d"}));
        QCOMPARE(Form13->valList->item(RowOf("NAME"), 1)->text(), QString("a b c d"));

        // A name no longer in the list is ignored.
        Form1->FValuesList = {"OTHER=1"};
        Form13->valList->item(RowOf("ID"), 1)->setText("5");
        QCOMPARE(Form1->FValuesList, QStringList{"OTHER=1"});
    }

    // Variables that differ only in letter case are distinct to the substitution: editing or
    // deleting one leaves the other.
    void nameCaseKeepsOtherVariable()
    {
        Start({"ID=1", "id=2"});
        ShowVariables();
        Form13->btnAlVall->click();
        Form13->valList->item(RowOf("id"), 1)->setText("20");
        QCOMPARE(Form1->FValuesList, (QStringList{"ID=1", "id=20"}));
        Form13->valList->setCurrentCell(RowOf("id"), 1);
        Form13->btnDel->click();
        QCOMPARE(Form1->FValuesList, QStringList{"ID=1"});
        QCOMPARE(Form13->GridLines(), QStringList{"ID=1"});
    }

    void addVariable_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("messages");
        const QStringList values{"B=2", "ID=1"};
        QTest::newRow("trimmed and sorted") << true << "  A1  " << QStringList{"A1=", "B=2", "ID=1"} << 0;
        QTest::newRow("control characters trimmed, full-width blank kept")
            << true << QString::fromUtf8("\t 全角\u3000\x01 ")
            << QStringList{"B=2", "ID=1", QString::fromUtf8("全角\u3000=")} << 0;
        QTest::newRow("exists in another case") << true << "id" << values << 0;
        QTest::newRow("empty") << true << "   " << values << 0;
        QTest::newRow("cancel") << false << "X" << values << 0;
        QTest::newRow("name with =") << true << "C=3" << values << 1;
    }
    void addVariable()
    {
        QFETCH(bool, ok);
        QFETCH(QString, entry);
        QFETCH(QStringList, after);
        QFETCH(int, messages);
        Start({"B=2", "ID=1"});
        ShowVariables();
        Form13->btnAlVall->click();
        const QStringList grid = Form13->GridLines();
        TPrompt::Instance().TakeAsked();
        TPrompt::Instance().QueueInput(ok, entry);
        Form13->btnAdd->click();
        const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1 + messages);
        QCOMPARE(asked[0].Title, QString("変数"));
        QCOMPARE(asked[0].Text, QString("登録する変数名を入力してください"));
        QCOMPARE(Form1->FValuesList, after);
        // The grid is not reloaded.
        QCOMPARE(Form13->GridLines(), grid);
    }

    void deleteVariables()
    {
        Start({"ID=1", "NAME=2", "UNUSED=3"});
        ShowVariables();
        // Delete the current row.
        Form13->valList->setCurrentCell(RowOf("NAME"), 1);
        Form13->btnDel->click();
        QCOMPARE(Form1->FValuesList, (QStringList{"ID=1", "UNUSED=3"}));
        QCOMPARE(Form13->GridLines(), QStringList{"ID=1"});
        // Delete all shown in the used view: the unused variable stays.
        Form1->FValuesList << "NAME=2";
        Form13->btnPartVal->click();
        Form13->btnClr->click();
        QCOMPARE(Form1->FValuesList, QStringList{"UNUSED=3"});
        QCOMPARE(Form13->valList->rowCount(), 0);
        // Nothing to delete: nothing happens.
        Form13->btnDel->click();
        Form13->btnClr->click();
        QCOMPARE(Form1->FValuesList, QStringList{"UNUSED=3"});
        // In the all view the list becomes empty.
        Form1->FValuesList << "A=1"
                           << "b=";
        Form13->btnAlVall->click();
        Form13->btnClr->click();
        QVERIFY(Form1->FValuesList.isEmpty());
    }

    void extraction()
    {
        Start({"b=1", "A=2"}, {"SELECT * FROM T WHERE A = :ID AND B=:NAME", "AND C = x:Z AND D = T.:W"});
        ShowVariables();
        Form13->btnTool->click();
        TPrompt::Instance().TakeAsked();
        // Without a start keyword: a message, nothing changes.
        Form13->btnReload->click();
        QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Text, QString("先頭キーワードが設定されてません"));
        QCOMPARE(Form1->FValuesList, (QStringList{"b=1", "A=2"}));

        QTest::keyClicks(Form13->EditFindS, ":");
        Form13->btnReload->click();
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->FValuesList, (QStringList{":ID=", ":NAME=", "A=2", "b=1"}));
        // The used view was reloaded: the new variables are used by the text (b is not: letter case).
        QCOMPARE(Form13->GridLines(), (QStringList{":ID=", ":NAME=", "A=2"}));

        // Found again, already registered: nothing added, the view reloaded and the list sorted.
        Form1->FValuesList = {"b=1", ":NAME=n", ":ID=i"};
        Form13->btnAlVall->click();
        Form13->btnReload->click();
        QCOMPARE(Form1->FValuesList, (QStringList{":ID=i", ":NAME=n", "b=1"}));
        QCOMPARE(Form13->GridLines(), (QStringList{"b=1", ":NAME=n", ":ID=i"}));

        // Nothing found: nothing happens.
        Form13->EditFindS->setText("&");
        Form1->FValuesList = {"b=1", "A=2"};
        Form13->btnReload->click();
        QCOMPARE(Form1->FValuesList, (QStringList{"b=1", "A=2"}));

        // With an end keyword; the boxes keep their texts while the window is hidden.
        Form1->Memo->SetLines({"x = [A][B] AND [C=1]"});
        Form13->EditFindS->setText("[");
        Form13->EditFindE->setText("]");
        Form13->hide();
        ShowVariables();
        QCOMPARE(Form13->EditFindE->text(), QString("]"));
        QCOMPARE(Form13->PnlMenu->height(), 137);
        Form13->btnReload->click();
        // [C=1] cannot be a name of a "name=value" line.
        QCOMPARE(Form1->FValuesList, (QStringList{"[A]=", "[B]=", "A=2", "b=1"}));
    }

    // The execute button runs the editor's statements as the main window's button does, with the
    // substitution of the "変数使用" box.
    void execute()
    {
        Start({});
        Form1->BoxOdbc->setEditText(SqliteDsn());
        AnswerLogin(QString(), QString(), true, 0);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        Form1->FValuesList = {"V=42"};
        Form1->Memo->SetLines({"SELECT V AS A"});
        Form1->chkVals->setChecked(true);
        ShowVariables();
        Form13->btnExec->click();
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("42"));
        QVERIFY(!Form1->FSwallowKeyPress);
        QCOMPARE(Form1->Memo->Lines(), QStringList{"SELECT V AS A"});
    }

    // The SQL view substitutes every line, whether or not "変数使用" is ticked, and leaves the
    // editor alone; the viewer is read-only, copies with Ctrl+A and Ctrl+C.
    void sqlView()
    {
        Start({"ID=7", "NAME='n'", "E="}, {"-- NAME", "SELECT * FROM T WHERE ID = ID", "\tAND X=E", "/", ""});
        Form1->chkVals->setChecked(false);
        ShowVariables();
        Form13->btnSQL->click();
        QVERIFY(Form15->isVisible());
        const QStringList shown{"-- 'n'", "SELECT * FROM T WHERE 7 = 7", "\tAND X=NULL", "/", ""};
        QCOMPARE(Form15->EditorSQL->Lines(), shown);
        QCOMPARE(Form1->Memo->Lines(),
                 (QStringList{"-- NAME", "SELECT * FROM T WHERE ID = ID", "\tAND X=E", "/", ""}));
        QCOMPARE(Form15->windowTitle(), QString("SQL"));
        QCOMPARE(Form15->EditorSQL->Fountain(), Form1->SqlFountain1.get());
        QVERIFY(Form15->EditorSQL->LineNumbersVisible());
        QVERIFY(!Form15->EditorSQL->OnDrawLine); // no TAB or full-width space marks

        zarn::TEditor *viewer = Form15->EditorSQL;
        viewer->setFocus();
        QApplication::clipboard()->setText("pasted");
        QTest::keyClicks(viewer, "abc");
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Backspace), int(Qt::Key_Delete), int(Qt::Key_Tab)})
            QTest::keyClick(viewer, Qt::Key(key));
        for (int key : {int(Qt::Key_V), int(Qt::Key_X), int(Qt::Key_Z)})
            QTest::keyClick(viewer, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(viewer->Lines(), shown);
        QTest::keyClick(viewer, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), shown.join('\n') + '\n');
        // Ctrl with Shift is no copy key.
        QApplication::clipboard()->setText("kept");
        QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("kept"));

        // Filling it again while it is shown keeps its look; the next showing takes the look anew.
        Form1->FValuesList = {"ID=8"};
        const int tabs = viewer->TabSpaceCount();
        Form1->Memo->SetTabSpaceCount(tabs == 8 ? 2 : 8);
        Form13->btnSQL->click();
        QCOMPARE(viewer->Line(1), QString("SELECT * FROM T WHERE 8 = 8"));
        QCOMPARE(viewer->TabSpaceCount(), tabs);
        Form15->hide();
        Form13->btnSQL->click();
        QCOMPARE(viewer->TabSpaceCount(), Form1->Memo->TabSpaceCount());
    }

    // The viewer takes the main editor's look each time it is shown: after the settings window
    // changed the font, the next showing uses the new font.
    void viewerLook()
    {
        Start({});
        Form1->Memo->SetColors(Qt::darkBlue, Qt::yellow);
        Form1->Memo->SetAutoIndent(true);
        Form1->Memo->SetReturnMarksVisible(false);
        ShowVariables();
        Form13->btnSQL->click();
        zarn::TEditor *viewer = Form15->EditorSQL;
        QCOMPARE(viewer->font(), Form1->Memo->font());
        QCOMPARE(viewer->TextColor(), QColor(Qt::darkBlue));
        QCOMPARE(viewer->BackgroundColor(), QColor(Qt::yellow));
        QVERIFY(viewer->AutoIndent());
        QVERIFY(!viewer->ReturnMarksVisible());
        QCOMPARE(viewer->FreeCaret(), Form1->Memo->FreeCaret());
        Form15->hide();

        Form1->BtnSetting->click();
        Form9->SpinFSize->setValue(Form9->SpinFSize->value() + 6);
        Form9->hide();
        QVERIFY(viewer->font() != Form1->Memo->font());
        Form13->btnSQL->click();
        QCOMPARE(viewer->font(), Form1->Memo->font());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestVariablesWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VariablesWindow.moc"
