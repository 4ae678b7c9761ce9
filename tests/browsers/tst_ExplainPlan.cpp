// The execution plan command on the Oracle stand-in and the plan window: the texts sent (EXPLAIN
// with the statement identifier from the tick count, then the plan query), the tree in the grid,
// variable substitution, failures, and the grid's search, select-all and copy keys.
#include "browsers/PlanWindow.h"
#include "oracle/support/OraEmu.h"
#include "oracle/support/OraSession.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/DictSql.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

QString Joined(const QStringList &lines)
{
    return lines.join("\r\n");
}

// The grid's rows from row 1 on, cells joined by "|".
QStringList GridRows()
{
    QStringList rows;
    for (int r = 1; r < Form12->RowCount(); ++r)
        rows << QStringList{Form12->Cells(0, r), Form12->Cells(1, r), Form12->Cells(2, r)}.join('|');
    return rows;
}

// A grid of known cells for the keys: 3 columns, rows 1 to 3.
void FillGrid()
{
    const QStringList cells[3] = {{"alpha", "Beta", "gamma"}, {"1", "2", "beta"}, {"x", "ALPHA", "z"}};
    Form12->SetRowCount(4);
    for (int c = 0; c < 3; ++c)
        for (int r = 1; r <= 3; ++r)
            Form12->SetCells(c, r, cells[c][r - 1]);
}

} // namespace

class TestExplainPlan : public QObject
{
    Q_OBJECT

    TProgramHome FHome;
    uint32_t FTick = 0;

    // Runs the plan command on the editor LINES; returns the statement identifier it used.
    QString Explain(const QStringList &lines)
    {
        Form1->Memo->SetLines(lines);
        ++FTick;
        Form1->btnTrace->click();
        return zarn::PlanStatementId(FTick);
    }

private slots:
    void initTestCase()
    {
        InitOdbc();
        FHome.Start();
        // Identifiers unique to this process, so that parallel runs never read each other's plans.
        FTick = uint32_t(QCoreApplication::applicationPid()) * 1000u;
        zarn::SetTickSource([this] { return FTick; });
    }

    void cleanupTestCase()
    {
        zarn::SetTickSource({});
        FHome.Stop();
    }

    void cleanup()
    {
        auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
        Form12->hide();
        QHeaderView *titles = Form12->Grid->horizontalHeader();
        for (int c = 0; c < 3; ++c)
            titles->moveSection(titles->visualIndex(c), c);
    }

    // Without a connection, or with another database type, the command does nothing at all.
    void nothingWithoutConnectionOrOracle()
    {
        Form12->SetCells(0, 1, "kept");
        Explain({"SELECT 1 FROM DEPT"});
        QVERIFY(!Form12->isVisible());
        QCOMPARE(Form12->Cells(0, 1), QString("kept"));
        QVERIFY(Form1->Query2->SQL().isEmpty());

        Form1->BoxOdbc->setEditText(ZarnOra::OraDsn());
        AnswerLogin(PgUser(), PgPassword(), true, 0);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        TPrompt::Instance().TakeAsked();

        ZarnOra::TOraSession session(*Form1->ODBC);
        Form1->btnTrace->setEnabled(false);
        Form1->btnTraceClick();
        Form1->btnTrace->setEnabled(true);
        QVERIFY(session.Sent().isEmpty());
        QCOMPARE(Form12->Cells(0, 1), QString("kept"));
    }

    // Only the first statement, trimmed, empty lines dropped, "--" comment lines kept; then the plan
    // query under the same identifier; the tree in the grid and the window shown.
    void explainFirstStatement()
    {
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form1->chkVals->setChecked(false);
        const QString id = Explain({"", "  -- by name  ", "SELECT ENAME", "", "\tFROM EMP\t", "   ",
                                    "ORDER BY ENAME", "/", "SELECT 1 FROM DEPT"});
        QCOMPARE(id, "'ZARN" + QString::number(FTick) + "'");
        // The identifier's rows are deleted before the EXPLAIN and after they were read.
        const QString remove = Joined(zarn::BuildPlanDeleteSql(id));
        QCOMPARE(remove, "DELETE FROM PLAN_TABLE WHERE STATEMENT_ID=" + id);
        QCOMPARE(session.Sent(),
                 QStringList({remove,
                              Joined(zarn::BuildExplainSql(
                                  id, {"-- by name", "SELECT ENAME", "FROM EMP", "ORDER BY ENAME"})),
                              Joined(zarn::BuildPlanSql(id)), remove}));
        QCOMPARE(
            ZarnOra::StandInPsql("SELECT count(*) FROM oraemu.plan_table WHERE statement_id = " + id, false)
                .trimmed(),
            QString("0"));
        QVERIFY(
            session.Sent()[1].startsWith("EXPLAIN PLAN SET STATEMENT_ID=" + id + " FOR \r\n-- by name\r\n"));
        const QStringList rows = GridRows();
        QCOMPARE(rows.size(), 3);
        QVERIFY2(QRegularExpression("^ SELECT STATEMENT   \\|\\d+\\| $").match(rows[0]).hasMatch(),
                 qPrintable(rows[0]));
        QVERIFY2(QRegularExpression("^   2\\.1 SORT ORDER BY  \\|\\d+\\| $").match(rows[1]).hasMatch(),
                 qPrintable(rows[1]));
        QVERIFY2(QRegularExpression("^      3\\.1 TABLE ACCESS FULL EMP TABLE\\|\\d+\\| $")
                     .match(rows[2])
                     .hasMatch(),
                 qPrintable(rows[2]));
        QCOMPARE(Form12->RowCount(), 4);
        QVERIFY(Form12->isVisible());
        QVERIFY(!Form1->Query2->Active());
        QCOMPARE(Form12->Cells(0, 0), QString("実行計画"));
        QCOMPARE(Form12->Cells(1, 0), QString("コスト"));
        QCOMPARE(Form12->Cells(2, 0), QString("検索条件"));

        // A plan of one step fills row 1 alone.
        const QString one = Explain({"SELECT 1"});
        QCOMPARE(session.Sent().size(), 8);
        QCOMPARE(session.Sent()[5], Joined(zarn::BuildExplainSql(one, {"SELECT 1"})));
        QCOMPARE(Form12->RowCount(), 3);
        QVERIFY(GridRows()[1].startsWith("   2.1 FAST DUAL"));
    }

    // Access predicates show without Oracle's double quotes.
    void predicatesWithoutQuotes()
    {
        ZarnOra::TOraSession session(*Form1->ODBC);
        Explain({"SELECT A.氏名 FROM 社員 A, 社員 B WHERE A.部門 = B.部門"});
        const QStringList rows = GridRows();
        QVERIFY2(rows.size() >= 2, qPrintable(rows.join('\n')));
        QVERIFY2(rows[1].contains("HASH JOIN"), qPrintable(rows[1]));
        QCOMPARE(Form12->Cells(2, 2), QString("(a.部門 = b.部門)"));
    }

    // With "変数使用" ticked the variables are replaced before the EXPLAIN; unticked, the name goes
    // as written and the database refuses it: its error in a plain box, no plan window.
    void variables_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("sent");
        QTest::newRow("ticked") << true << "SELECT ENAME FROM EMP WHERE DEPTNO = 10";
        QTest::newRow("unticked") << false << "SELECT ENAME FROM EMP WHERE DEPTNO = DNO";
    }

    void variables()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, sent);
        Form1->FValuesList = QStringList{"DNO=10"};
        Form1->chkVals->setChecked(ticked);
        ZarnOra::TOraSession session(*Form1->ODBC);
        const QString id = Explain({"SELECT ENAME FROM EMP WHERE DEPTNO = DNO"});
        Form1->chkVals->setChecked(true);
        Form1->FValuesList.clear();
        QCOMPARE(session.Sent().value(1), Joined(zarn::BuildExplainSql(id, {sent})));
        QCOMPARE(Form1->Memo->Lines(), QStringList{"SELECT ENAME FROM EMP WHERE DEPTNO = DNO"});
        auto asked = TPrompt::Instance().TakeAsked();
        if (ticked) {
            QVERIFY(asked.isEmpty());
            QCOMPARE(session.Sent().size(), 4);
            QVERIFY(Form12->isVisible());
            QVERIFY2(GridRows().size() >= 2 && GridRows().join('\n').contains(" EMP"),
                     qPrintable(GridRows().join('\n')));
        } else {
            QCOMPARE(session.Sent().size(), 2);
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].Kind, TPrompt::TKind::Information);
            QCOMPARE(asked[0].Title, QCoreApplication::applicationName());
            QVERIFY2(asked[0].Text.contains("dno"), qPrintable(asked[0].Text));
            QVERIFY(!Form12->isVisible());
            QCOMPARE(GridRows(), QStringList{"||"});
        }
        QVERIFY(!Form1->Query2->Active());
    }

    // No statement: the grid is reset to one empty row, nothing is sent, the window is not shown;
    // a window already open shows the empty grid.
    void emptyStatement_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("open");
        QTest::newRow("empty editor") << QStringList() << false;
        QTest::newRow("blank lines") << QStringList{"", "  ", "\t"} << false;
        QTest::newRow("first line /*") << QStringList{"/* plan */", "SELECT 1 FROM DEPT"} << false;
        QTest::newRow("slash, window open") << QStringList{"/", "SELECT 1 FROM DEPT"} << true;
    }

    void emptyStatement()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, open);
        FillGrid();
        if (open)
            Form12->show();
        ZarnOra::TOraSession session(*Form1->ODBC);
        Explain(lines);
        QVERIFY(session.Sent().isEmpty());
        QCOMPARE(Form12->RowCount(), 2);
        QCOMPARE(GridRows(), QStringList{"||"});
        QCOMPARE(Form12->isVisible(), open);
    }

    // A line of blanks and "/" does not end the statement: it is sent trimmed and the EXPLAIN fails.
    void indentedSlashIsSent()
    {
        ZarnOra::TOraSession session(*Form1->ODBC);
        const QString id = Explain({"SELECT 1 FROM DEPT", "  /", "SELECT 2 FROM DEPT"});
        QCOMPARE(session.Sent(), (QStringList{Joined(zarn::BuildPlanDeleteSql(id)),
                                              Joined(zarn::BuildExplainSql(
                                                  id, {"SELECT 1 FROM DEPT", "/", "SELECT 2 FROM DEPT"}))}));
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY(!Form12->isVisible());
        QVERIFY(!Form1->Query2->Active());
    }

    // Rows another session left under the same identifier (the tick count restarted) are gone
    // before the EXPLAIN, so the grid shows one statement's plan; within the program an identifier
    // never repeats, even when the tick count has not moved.
    void identifierUsedTwice()
    {
        ZarnOra::TOraSession session(*Form1->ODBC);
        const QString next = zarn::PlanStatementId(FTick + 1);
        ZarnOra::StandInPsql("CALL oraemu.explain_plan(" + next + ", 'SELECT ENAME FROM EMP ORDER BY ENAME')",
                             false);
        Explain({"SELECT 1"});
        QCOMPARE(session.Sent().value(1), Joined(zarn::BuildExplainSql(next, {"SELECT 1"})));
        QCOMPARE(GridRows().size(), 2);
        QVERIFY(GridRows()[1].startsWith("   2.1 FAST DUAL"));

        --FTick; // the clock reads the same millisecond again
        Form1->Memo->SetLines({"SELECT 2"});
        Form1->btnTrace->click();
        const QString after = zarn::PlanStatementId(FTick + 2);
        QVERIFY2(after != next, qPrintable(after));
        QCOMPARE(session.Sent().value(5), Joined(zarn::BuildExplainSql(after, {"SELECT 2"})));
        ++FTick;
        ++FTick;
    }

    // After the user moved a column, the next run still puts each value under its own title.
    void movedColumnKeepsTitles()
    {
        ZarnOra::TOraSession session(*Form1->ODBC);
        QHeaderView *titles = Form12->Grid->horizontalHeader();
        titles->moveSection(0, 2);
        Explain({"SELECT DNAME FROM DEPT"});
        QVERIFY(GridRows()[0].startsWith(" SELECT STATEMENT"));
        QCOMPARE(titles->logicalIndex(2), 0);
        QCOMPARE(Form12->Grid->horizontalHeaderItem(titles->logicalIndex(2))->text(), QString("実行計画"));
    }

    // F3 and Shift+F3: column by column; with no match, the last cell or column 0, row 1.
    void findCells_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QPoint>("start"); // column, row
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QPoint>("found");
        QTest::newRow("next in column") << "beta" << QPoint(0, 1) << true << QPoint(0, 2);
        QTest::newRow("next column") << "beta" << QPoint(0, 2) << true << QPoint(1, 3);
        QTest::newRow("next from row 1") << "alpha" << QPoint(0, 3) << true << QPoint(2, 2);
        QTest::newRow("next none") << "beta" << QPoint(1, 3) << true << QPoint(2, 3);
        QTest::newRow("next empty text") << "" << QPoint(0, 1) << true << QPoint(2, 3);
        QTest::newRow("prev in column") << "a" << QPoint(0, 3) << false << QPoint(0, 2);
        QTest::newRow("prev column") << "BETA" << QPoint(1, 2) << false << QPoint(0, 2);
        QTest::newRow("prev none") << "beta" << QPoint(0, 2) << false << QPoint(0, 1);
        QTest::newRow("prev empty text") << "" << QPoint(2, 3) << false << QPoint(0, 1);
        QTest::newRow("titles not searched") << "コスト" << QPoint(0, 1) << true << QPoint(2, 3);
    }

    void findCells()
    {
        QFETCH(QString, find);
        QFETCH(QPoint, start);
        QFETCH(bool, forward);
        QFETCH(QPoint, found);
        FillGrid();
        Form12->SetCurrentCell(0, 1);
        if (!find.isEmpty()) {
            TPrompt::Instance().QueueInput(true, find);
            QTest::keyClick(Form12->Grid, Qt::Key_F, Qt::ControlModifier);
            auto asked = TPrompt::Instance().TakeAsked();
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].Title, QString("検索"));
            QCOMPARE(asked[0].Text, QString("検索したい文字列を入力してください"));
            QCOMPARE(Form12->FindText(), find);
        } else {
            TPrompt::Instance().QueueInput(true, QString());
            QTest::keyClick(Form12->Grid, Qt::Key_F, Qt::ControlModifier);
            TPrompt::Instance().TakeAsked();
        }
        Form12->SetCurrentCell(start.x(), start.y());
        QTest::keyClick(Form12->Grid, Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QCOMPARE(QPoint(Form12->Col(), Form12->Row()), found);
        QCOMPARE(Form12->Grid->selectedItems().size(), 1);
    }

    // Ctrl+A selects every data cell; Ctrl+C copies the range without titles or a final line end.
    void selectAndCopy()
    {
        FillGrid();
        Form12->SetCurrentCell(1, 2);
        QTest::keyClick(Form12->Grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("2"));
        QTest::keyClick(Form12->Grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Form12->Grid->selectedItems().size(), 9);
        QTest::keyClick(Form12->Grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("alpha\t1\tx\r\nBeta\t2\tALPHA\r\ngamma\tbeta\tz"));
        Form12->Grid->setRangeSelected(QTableWidgetSelectionRange(1, 1, 2, 2), true);
        Form12->SetCurrentCell(1, 2);
        Form12->Grid->setRangeSelected(QTableWidgetSelectionRange(1, 1, 2, 2), true);
        QTest::keyClick(Form12->Grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("2\tALPHA\r\nbeta\tz"));
    }

    // In reference mode the command is refused with the run's message before anything is sent.
    void referenceModeRefuses()
    {
        Form1->BtnConn->click();
        QVERIFY(!Form1->Connected());
        AnswerLogin(PgUser(), PgPassword(), true, 1);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        TPrompt::Instance().TakeAsked();
        ZarnOra::TOraSession session(*Form1->ODBC);
        Explain({"SELECT 1 FROM DEPT"});
        QVERIFY(session.Sent().isEmpty());
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Text, QString("参照モードによりSelect文以外は実行できません。"));
        QVERIFY(!Form12->isVisible());
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestExplainPlan t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ExplainPlan.moc"
