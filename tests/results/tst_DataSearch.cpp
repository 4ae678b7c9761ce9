// The data search: the search rules on real result sets (SQLite, PostgreSQL for typed values), STOP
// through the real progress window, and the search dialog and its keys through the program's windows.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/DataSearch.h"
#include "results/DataSearchDialog.h"
#include "results/ProgressWindow.h"
#include "support/MainWindowFixture.h"
#include "support/RecordFixture.h"
#include "support/TestEnv.h"
#include "support/WindowProgress.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TDataSearchCriteria;
using zarn::TPrompt;

namespace
{

// srch_t, five columns: ID NAME CODE NOTE QTY.
const QStringList Rows = {
    "1, 'abc', 'K1', 'apple', 10",  "2, 'abcd', 'K2', NULL, 20",       "3, 'ABC', 'k3', 'Apple pie', 30",
    "4, 'xyz', 'K4', '日本語ａｂｃ', 40", "5, 'zzz', 'K5', 'abc', 50",
};

void CreateTable(TRecordDb &db, const QString &table)
{
    db.Recreate(table, "ID INTEGER, NAME VARCHAR(20), CODE VARCHAR(10), NOTE VARCHAR(40), QTY INTEGER");
    for (const QString &row : Rows)
        db.Exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, row));
}

// Where a search starts: a record number, or right after opening (first record, beginning flag
// set), or after a move to the last record (end flag set).
constexpr int AfterOpen = 0;
constexpr int AfterLast = -1;

} // namespace

class TestDataSearch : public QObject
{
    Q_OBJECT

    TRecordDb FDb;

    // Opens the program on SQLite with srch_w shown in the result grid.
    void StartWithResult(TProgramHome &home)
    {
        home.Start();
        Form1->BoxOdbc->setEditText(SqliteDsn());
        AnswerLogin(QString(), QString());
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        Form1->Memo->SetLines({"SELECT * FROM srch_w ORDER BY ID"});
        Form1->BtnExec->click();
        QVERIFY(Form1->Query1->Active());
        TPrompt::Instance().Clear();
    }
    // Runs ACT while the search dialog is shown modally by the grid's Ctrl+F.
    static void FindDataWith(const std::function<void()> &act)
    {
        QTimer::singleShot(0, Form6, [act] {
            QVERIFY(Form6->isVisible());
            act();
            if (Form6->isVisible())
                Form6->reject();
        });
        Form1->FindData();
    }
    static void PlaceGrid(int recNo, int column)
    {
        Form1->Query1->SetRecNo(recNo);
        Form1->DBGrid1->FollowDataSet();
        Form1->SelectGridColumn(column);
        QCOMPARE(Form1->DBGrid1->currentIndex().column(), column);
    }
    // The grid's current cell as record number and column; (-1, -1) when the grid's row and the
    // result's current record differ.
    static QPoint GridCell()
    {
        const QModelIndex cell = Form1->DBGrid1->currentIndex();
        if (cell.row() + 1 != Form1->Query1->RecNo())
            return QPoint(-1, -1);
        return QPoint(cell.row() + 1, cell.column());
    }

private slots:
    void initTestCase()
    {
        InitOdbc();
        FDb.Open("sqlite");
        CreateTable(FDb, "srch_t");
        CreateTable(FDb, "srch_w");
    }

    void searchRules_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("options"); // c: match case, e: exact, s: current column only, b: backward
        QTest::addColumn<int>("startRec");
        QTest::addColumn<int>("startCol");
        QTest::addColumn<int>("hit");
        QTest::addColumn<int>("endRec");
        QTest::addColumn<int>("steps"); // records reported to the progress; -1: no progress run

        QTest::newRow("names: right of the current column") << 0 << "code" << "" << 1 << 0 << 2 << 1 << -1;
        QTest::newRow("names: current column not tested") << 0 << "code" << "" << 1 << 2 << -1 << 1 << -1;
        QTest::newRow("names: no wrap from the last column") << 0 << "id" << "" << 1 << 4 << -1 << 1 << -1;
        QTest::newRow("names: backward") << 0 << "name" << "b" << 1 << 4 << 1 << 1 << -1;
        QTest::newRow("names: exact") << 0 << "NAM" << "e" << 1 << 0 << -1 << 1 << -1;
        QTest::newRow("names: part") << 0 << "NAM" << "" << 1 << 0 << 1 << 1 << -1;
        QTest::newRow("record: exact, case ignored") << 1 << "ABC" << "e" << 1 << 0 << 1 << 1 << -1;
        QTest::newRow("record: exact needs the whole text") << 1 << "ABC" << "e" << 2 << 0 << -1 << 2 << -1;
        QTest::newRow("record: part") << 1 << "ABC" << "" << 2 << 0 << 1 << 2 << -1;
        QTest::newRow("record: case must match") << 1 << "ABC" << "c" << 1 << 0 << -1 << 1 << -1;
        QTest::newRow("record: case matches") << 1 << "ABC" << "c" << 3 << 0 << 1 << 3 << -1;
        QTest::newRow("record: number text") << 1 << "20" << "" << 2 << 0 << 4 << 2 << -1;
        QTest::newRow("record: backward, left only") << 1 << "K3" << "b" << 3 << 1 << -1 << 3 << -1;
        QTest::newRow("record: backward") << 1 << "K3" << "b" << 3 << 4 << 2 << 3 << -1;
        QTest::newRow("all: rest of the record, then whole records") << 2 << "abc" << "" << 1 << 1 << 1 << 2 << 2;
        QTest::newRow("all: case must match") << 2 << "ABC" << "c" << 1 << 1 << 1 << 3 << 3;
        QTest::newRow("all: current column skips the current record") << 2 << "abc" << "s" << 1 << 1 << 1 << 2 << 1;
        QTest::newRow("all: current column only") << 2 << "K" << "s" << 1 << 3 << -1 << 5 << 4;
        QTest::newRow("all: other columns") << 2 << "K" << "" << 1 << 3 << 2 << 2 << 2;
        QTest::newRow("all: no hit leaves the last record") << 2 << "nothing" << "" << 1 << 1 << -1 << 5 << 5;
        QTest::newRow("all: from the last column, the next record") << 2 << "K" << "" << 1 << 4 << 2 << 2 << 1;
        QTest::newRow("all: backward") << 2 << "abc" << "b" << 5 << 3 << 1 << 3 << 3;
        QTest::newRow("all: backward, no hit leaves the first") << 2 << "nothing" << "b" << 4 << 2 << -1 << 1 << 4;
        QTest::newRow("all: full-width letters fold") << 2 << "ＡＢＣ" << "" << 1 << 0 << 3 << 4 << 4;
        QTest::newRow("all: full-width, case must match") << 2 << "ＡＢＣ" << "c" << 1 << 0 << -1 << 5 << 5;
        QTest::newRow("all: current column only, backward on the first record")
            << 2 << "abc" << "sb" << 1 << 1 << -1 << 1 << 0;
        // The current record is tested although the flags stand set.
        QTest::newRow("all: backward right after opening") << 2 << "abc" << "b" << AfterOpen << 4 << 1 << 1 << 1;
        QTest::newRow("all: forward after a move to the last") << 2 << "zzz" << "" << AfterLast << 0 << 1 << 5 << 1;
        QTest::newRow("empty text does nothing") << 2 << "" << "" << 1 << 0 << -1 << 1 << -1;
    }
    void searchRules()
    {
        QFETCH(int, area);
        QFETCH(QString, text);
        QFETCH(QString, options);
        QFETCH(int, startRec);
        QFETCH(int, startCol);
        QFETCH(int, hit);
        QFETCH(int, endRec);
        QFETCH(int, steps);
        auto q = FDb.Query("SELECT * FROM srch_t ORDER BY ID");
        if (startRec == AfterLast)
            q->Last();
        else if (startRec != AfterOpen)
            q->SetRecNo(startRec);
        TDataSearchCriteria c;
        c.FindText = text;
        c.FindArea = area;
        c.MatchCase = options.contains('c');
        c.ExactMatch = options.contains('e');
        c.SelectedOnly = options.contains('s');
        TProgressRecorder progress;
        QCOMPARE(zarn::SearchData(q.get(), c, startCol, !options.contains('b'), &progress), hit);
        QCOMPARE(q->RecNo(), endRec);
        QCOMPARE(progress.Calls, steps < 0 ? QStringList() : TProgressRecorder::Run("データ検索中", -1, steps));
    }

    // STOP during the refresh of record 2: record 2 is still searched, step 3 raises, the search
    // ends on record 3 and the window is hidden.
    void stopThroughTheProgressWindow()
    {
        auto q = FDb.Query("SELECT * FROM srch_t ORDER BY ID");
        TDataSearchCriteria c;
        c.FindText = "nothing";
        c.FindArea = zarn::faAllRecords;
        TWindowProgress progress(2);
        QString error;
        try {
            zarn::SearchData(q.get(), c, 0, true, &progress);
        } catch (const zarn::EZarnError &e) {
            error = e.Message();
        }
        QCOMPARE(error, QString("3件目で処理を中断しました"));
        QCOMPARE(progress.Steps, QList<int>({1, 2, 3}));
        QCOMPARE(progress.Ends, 1);
        QCOMPARE(q->RecNo(), 3);
    }

    // Typed values are searched as their own texts; column names keep the database's letter case.
    void typedValuesOnPostgreSql()
    {
        TRecordDb pg;
        pg.Open("pg");
        pg.Recreate("srch_pg", "\"Id\" INTEGER, amount NUMERIC(10,2), day DATE, stamp TIMESTAMP, memo TEXT");
        pg.Exec("INSERT INTO srch_pg VALUES (1, 12.50, '2003-04-05', '2003-04-05 06:07:08', 'ｘ')");
        auto q = pg.Query("SELECT * FROM srch_pg");
        TDataSearchCriteria c;
        c.FindArea = zarn::faCurrentRecord;
        const QList<QPair<QString, int>> cases = {
            {"12.50", 1}, {"2003/04/05", 2}, {"04/05 06:07:08", 3}, {"Ｘ", 4}};
        for (const auto &[text, column] : cases) {
            c.FindText = text;
            QCOMPARE(zarn::SearchData(q.get(), c, 0, true, nullptr), column);
        }
        c.FindArea = zarn::faColumnNames;
        c.FindText = "Id";
        c.MatchCase = true;
        QCOMPARE(zarn::SearchData(q.get(), c, 4, false, nullptr), 0);
        c.FindText = "ID";
        QCOMPARE(zarn::SearchData(q.get(), c, 4, false, nullptr), -1);
        pg.Drop({"srch_pg"});
    }

    // The dialog: its start state, the scope buttons' effect on the options and the direction
    // labels, and the criteria taken only by "検 索".
    void dialogControls()
    {
        TForm6 dlg;
        QCOMPARE(dlg.windowTitle(), QString("データ検索ダイアログ"));
        QVERIFY(dlg.RdoColName->isChecked() && dlg.RdoDown->isChecked());
        QVERIFY(!dlg.ChkSel->isEnabled());
        QCOMPARE(dlg.RdoUp->text() + dlg.RdoDown->text(), QString("左右"));
        QVERIFY(dlg.FFindText.isEmpty() && dlg.FFindArea == 0 && !dlg.FMatchCase);

        dlg.RdoAllDat->click();
        QVERIFY(dlg.ChkSel->isEnabled());
        QCOMPARE(dlg.RdoUp->text() + dlg.RdoDown->text(), QString("上下"));
        dlg.ChkSel->setChecked(true);
        dlg.Rdo1Dat->click();
        QVERIFY(!dlg.ChkSel->isEnabled());
        QVERIFY(dlg.ChkSel->isChecked()); // the tick stays while disabled
        QCOMPARE(dlg.RdoUp->text() + dlg.RdoDown->text(), QString("左右"));

        dlg.EditFind->setText("abc");
        dlg.ChkSame->setChecked(true);
        dlg.BtnClose->click();
        QVERIFY(dlg.FFindText.isEmpty() && dlg.FFindArea == 0 && !dlg.FExactMatch);
        dlg.BtnFind->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.FFindText, QString("abc"));
        QCOMPARE(dlg.FFindArea, 1);
        QVERIFY(dlg.FExactMatch && dlg.FSelectedOnly && !dlg.FMatchCase);
    }

    // Ctrl+F, F3 and Shift+F3 through the program's windows.
    void searchThroughTheMainWindow()
    {
        TProgramHome home;
        StartWithResult(home);
        PlaceGrid(1, 0);

        // F3 and Shift+F3 before any search: nothing.
        Form1->SearchDataForward();
        Form1->SearchDataBackward();
        QCOMPARE(GridCell(), QPoint(1, 0));

        // Ctrl+F over all records: the hit is the grid's current cell.
        FindDataWith([] {
            QTest::keyClicks(Form6->EditFind, "k");
            Form6->RdoAllDat->click();
            Form6->BtnFind->click();
        });
        QCOMPARE(GridCell(), QPoint(1, 2));
        Form1->SearchDataForward();
        QCOMPARE(GridCell(), QPoint(2, 2));
        Form1->SearchDataBackward();
        QCOMPARE(GridCell(), QPoint(1, 2));

        // The dialog opens with the last text selected; Esc keeps the criteria for F3.
        QString selected;
        FindDataWith([&] {
            selected = Form6->EditFind->selectedText();
            QTest::keyClicks(Form6->EditFind, "zzz");
            QTest::keyClick(Form6, Qt::Key_Escape);
        });
        QCOMPARE(selected, QString("k"));
        QCOMPARE(Form6->FFindText, QString("k"));
        QCOMPARE(GridCell(), QPoint(1, 2));
        Form1->SearchDataForward();
        QCOMPARE(GridCell(), QPoint(2, 2));

        // Shift+Esc does not close it; Enter searches, backward when "上" is chosen.
        FindDataWith([] {
            QTest::keyClick(Form6, Qt::Key_Escape, Qt::ShiftModifier);
            QVERIFY(Form6->isVisible());
            Form6->EditFind->setText("apple");
            Form6->RdoUp->click();
            QTest::keyClick(Form6->EditFind, Qt::Key_Return);
        });
        QCOMPARE(GridCell(), QPoint(1, 3));
        Form6->RdoDown->setChecked(true);

        // With the query closed nothing happens, and the dialog does not open.
        Form1->Query1->Close();
        auto shown = std::make_shared<bool>(false);
        QTimer::singleShot(0, Form6, [shown] {
            *shown = Form6->isVisible();
            Form6->reject();
        });
        Form1->FindData();
        QCoreApplication::processEvents();
        QVERIFY(!*shown);
        Form1->SearchDataForward();
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
    }

    // A search over all records is a long operation: refused while another runs, and the record
    // stays where it was.
    void allRecordsRefusedWhileBusy()
    {
        TProgramHome home;
        StartWithResult(home);
        PlaceGrid(2, 0);
        Form6->FFindText = "zzz";
        Form6->FFindArea = zarn::faAllRecords;
        QString error;
        {
            TForm7::TRun other(*Form7, "コピー中", 0);
            try {
                Form1->SearchDataForward();
            } catch (const zarn::EZarnError &e) {
                error = e.Message();
            }
        }
        QCOMPARE(error, QString("他の処理を実行中です。終わるまでお待ちください。"));
        QCOMPARE(GridCell(), QPoint(2, 0));
        Form1->SearchDataForward();
        QCOMPARE(GridCell(), QPoint(5, 1));
        QVERIFY(!Form7->Busy());
    }
};

int main(int argc, char *argv[])
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestDataSearch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DataSearch.moc"
