// The record commands through the main window's result grid on SQLite and PostgreSQL: the
// multi-row selection on the indicator column, copy, paste, duplicate and delete by the keys, and
// the guard that keeps a second long operation out of a running one.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/data/RecordSelection.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "results/DataSearchDialog.h"
#include "results/ProgressWindow.h"
#include "support/DbFixture.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

class TestGridRecords : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QString FDsn;

    std::unique_ptr<zarn::TConnection> Checker() { return OpenChecker(FDsn); }
    void Exec(const QString &sql) { Checker()->Execute(sql); }
    // Rows of TABLE through a second connection: the fields' texts joined by "|", NULL as "<null>".
    QStringList Stored(const QString &table)
    {
        auto c = Checker();
        zarn::TQuery q(c.get());
        q.SetSQL({"SELECT * FROM " + table + " ORDER BY id"});
        q.Open();
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int k = 0; k < q.FieldCount(); ++k)
                cells << (q.Fields(k)->IsNull() ? QStringLiteral("<null>") : q.Fields(k)->AsString());
            rows << cells.join('|');
        }
        return rows;
    }
    QStringList Asked()
    {
        QStringList texts;
        for (const auto &a : TPrompt::Instance().TakeAsked())
            texts << a.Text;
        return texts;
    }
    void StartConnected()
    {
        FHome->Start();
        ConnectProgram(FDsn, 0);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        TPrompt::Instance().Clear();
    }
    void Run(const QString &sql)
    {
        Form1->Memo->SetLines({sql});
        Form1->BtnExec->click();
        QCoreApplication::processEvents();
        Grid()->setFocus();
    }
    TZarnDBGrid *Grid() { return Form1->DBGrid1; }
    bool MultiSelect() { return Grid()->Options() & dgMultiSelect; }
    // Which of the first N records are selected, as "1" and "0".
    QString Selected(int n)
    {
        QString s;
        for (int r = 0; r < n; ++r)
            s += Grid()->RowSelected(r) ? '1' : '0';
        return s;
    }
    void ClickIndicator(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QHeaderView *vh = Grid()->verticalHeader();
        const QPoint at(vh->width() / 2, vh->sectionViewportPosition(row) + vh->sectionSize(row) / 2);
        QTest::mouseClick(vh->viewport(), Qt::LeftButton, modifiers, at);
    }
    void ClickCell(int row, int column, Qt::KeyboardModifiers modifiers = {})
    {
        const QRect cell = Grid()->visualRect(Grid()->model()->index(row, column));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    // Ctrl pressed in the grid (the mode goes on), then Ctrl+clicks on the indicators of ROWS.
    void CtrlSelect(const QList<int> &rows)
    {
        QTest::keyPress(Grid(), Qt::Key_Control);
        for (int r : rows)
            ClickIndicator(r, Qt::ControlModifier);
        QTest::keyRelease(Grid(), Qt::Key_Control, Qt::ControlModifier);
    }
    void CtrlKey(Qt::Key key) { QTest::keyClick(Grid(), key, Qt::ControlModifier); }
    void AddDsnColumn()
    {
        QTest::addColumn<int>("unused");
        QTest::newRow("sqlite") << 0;
        QTest::newRow("postgresql") << 0;
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        FDsn = QTest::currentDataTag() == QByteArray("postgresql") ? PgDsn() : SqliteDsn();
        const QString cols = "id INTEGER, name VARCHAR(20), amount NUMERIC(10,2), note VARCHAR(20)";
        for (const char *t : {"gr_src", "gr_dst"}) {
            Exec(QStringLiteral("DROP TABLE IF EXISTS ") + t);
            Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(t), cols));
        }
        Exec("INSERT INTO gr_src VALUES (1, '一郎', 10.25, 'a')");
        Exec("INSERT INTO gr_src VALUES (2, '二郎', NULL, 'b')");
        Exec("INSERT INTO gr_src VALUES (3, '三郎', 3.75, 'c')");
        Exec("INSERT INTO gr_src VALUES (4, '', -4.25, NULL)");
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        FHome.reset();
        zarn::SetTickSource({});
    }
    void cleanupTestCase()
    {
        for (const QString &dsn : {SqliteDsn(), PgDsn()}) {
            auto c = OpenChecker(dsn);
            for (const char *t : {"gr_src", "gr_dst", "gr_fail", "gr_kept"})
                c->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + t);
        }
    }

    // Ctrl+click on indicator cells adds and removes records; a plain click there selects one
    // record alone; Shift, another key or a click on a data cell ends the mode and the selection.
    void indicatorSelection()
    {
        StartConnected();
        Run("SELECT * FROM gr_src ORDER BY id");
        QVERIFY(!MultiSelect());
        CtrlSelect({0, 1, 3});
        QVERIFY(MultiSelect());
        QCOMPARE(Selected(4), QString("1101"));
        CtrlSelect({1});
        QCOMPARE(Selected(4), QString("1001"));
        QCOMPARE(Grid()->SelectedRows().Count(), 2);
        // The current record follows the clicks.
        QCOMPARE(Form1->Query1->RecNo(), 2);

        ClickIndicator(2);
        QVERIFY(MultiSelect());
        QCOMPARE(Selected(4), QString("0010"));

        QTest::keyClick(Grid(), Qt::Key_Shift);
        QVERIFY(!MultiSelect());
        QCOMPARE(Selected(4), QString("0000"));
        QVERIFY(Grid()->SelectedRows().IsEmpty());

        CtrlSelect({0, 2});
        QCOMPARE(Selected(4), QString("1010"));
        ClickCell(1, 1);
        QVERIFY(!MultiSelect());
        QVERIFY(Grid()->SelectedRows().IsEmpty());

        CtrlSelect({3});
        QTest::keyClick(Grid(), Qt::Key_Down);
        QVERIFY(Grid()->SelectedRows().IsEmpty());

        // Without the mode, an indicator click only moves the current record.
        ClickIndicator(1, Qt::ControlModifier);
        QVERIFY(Grid()->SelectedRows().IsEmpty());
        QCOMPARE(Form1->Query1->RecNo(), 2);

        // Ctrl+A marks every record; a new result empties the list.
        CtrlKey(Qt::Key_A);
        QCOMPARE(Selected(4), QString("1111"));
        QCOMPARE(Form1->StatusText(8), QString("4件選択"));
        Run("SELECT * FROM gr_src ORDER BY id");
        QVERIFY(Grid()->SelectedRows().IsEmpty());

        // Ctrl+Tab: the SQL editor takes the focus, the current cell stays.
        Form1->activateWindow();
        Grid()->setFocus();
        const QModelIndex cell = Grid()->currentIndex();
        CtrlKey(Qt::Key_Tab);
        QVERIFY(Form1->Memo->hasFocus());
        QCOMPARE(Grid()->currentIndex(), cell);
    }

    // Ctrl+F: the search dialog, then one search in its direction; F3 and Shift+F3 repeat it.
    void searchKeys()
    {
        StartConnected();
        Exec("UPDATE gr_src SET note = 'key' WHERE id IN (1, 3, 4)");
        Run("SELECT * FROM gr_src ORDER BY id");
        QTimer::singleShot(0, Form6, [] {
            Form6->EditFind->setText("KEY");
            Form6->RdoAllDat->setChecked(true);
            Form6->RdoDown->setChecked(true);
            Form6->BtnFind->click();
        });
        CtrlKey(Qt::Key_F);
        QCOMPARE(Form1->Query1->RecNo(), 1);
        QCOMPARE(Grid()->currentIndex(), Grid()->model()->index(0, 3));
        QTest::keyClick(Grid(), Qt::Key_F3);
        QCOMPARE(Form1->Query1->RecNo(), 3);
        QTest::keyClick(Grid(), Qt::Key_F3);
        QCOMPARE(Grid()->currentIndex(), Grid()->model()->index(3, 3));
        QTest::keyClick(Grid(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Grid()->currentIndex(), Grid()->model()->index(2, 3));
        QCOMPARE(Asked(), QStringList());
    }

    void copyAndPaste_data() { AddDsnColumn(); }
    void copyAndPaste()
    {
        StartConnected();
        Run("SELECT * FROM gr_src ORDER BY id");
        Grid()->hideColumn(3);
        CtrlSelect({0, 1, 3});
        CtrlKey(Qt::Key_C);
        const QString hidden = QGuiApplication::clipboard()->text();
        QCOMPARE(hidden, QString("id\tname\tamount\r\n1\t一郎\t10.25\r\n2\t二郎\t\r\n4\t\t-4.25\r\n"));
        QCOMPARE(Form1->StatusText(8), QString("3件コピー"));
        QCOMPARE(Form1->Query1->RecNo(), 4);
        QVERIFY(MultiSelect());

        // Pasted into a result of the same columns, all shown: the header line has too few cells.
        Run("SELECT * FROM gr_dst ORDER BY id");
        CtrlKey(Qt::Key_V);
        QCOMPARE(Asked(), QStringList{"1レコードのデータ項目数が一致していません。"});
        QCOMPARE(Stored("gr_dst"), QStringList());

        // A new run shows every column again; copied with all of them, the paste stores the records.
        Run("SELECT * FROM gr_src ORDER BY id");
        QVERIFY(!Grid()->isColumnHidden(3));
        CtrlSelect({0, 1, 3});
        CtrlKey(Qt::Key_C);
        Run("SELECT * FROM gr_dst ORDER BY id");
        CtrlKey(Qt::Key_V);
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(Form1->StatusText(8), QString("3件貼付"));
        QCOMPARE(Stored("gr_dst"), (QStringList{"1|一郎|10.25|a", "2|二郎|<null>|b", "4||-4.25|"}));
        QCOMPARE(Form1->Query1->RecordCount(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(Grid()->model()->rowCount(), 3);

        // No record selected: the current cell's own text, without a line end or status text.
        Run("SELECT * FROM gr_src ORDER BY id");
        ClickCell(2, 1);
        CtrlKey(Qt::Key_C);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("三郎"));
        QCOMPARE(Form1->StatusText(8), QString("1件SQL実行"));
    }

    void pasteStoreFailure_data() { AddDsnColumn(); }
    void pasteStoreFailure()
    {
        StartConnected();
        Exec("DROP TABLE IF EXISTS gr_fail");
        Exec("CREATE TABLE gr_fail (id INTEGER PRIMARY KEY, qty INTEGER)");
        Exec("INSERT INTO gr_fail VALUES (5, 50)");
        Run("SELECT * FROM gr_fail ORDER BY id");

        // A value the field cannot take: the message names it.
        QGuiApplication::clipboard()->setText("1\t10\r\n2\tx\r\n3\t30\r\n");
        CtrlKey(Qt::Key_V);
        QStringList asked = Asked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains("x") && asked[0].endsWith("\r異常のため処理を中断しました。"),
                 qPrintable(asked[0]));
        QCOMPARE(Stored("gr_fail"), (QStringList{"1|10", "5|50"}));

        // A record the database refuses: the database's own text; the lines before it stay stored.
        QGuiApplication::clipboard()->setText("6\t60\n5\t51\n7\t70\n");
        CtrlKey(Qt::Key_V);
        asked = Asked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(FDsn == PgDsn() ? "duplicate key" : "UNIQUE", Qt::CaseInsensitive),
                 qPrintable(asked[0]));
        QVERIFY(asked[0].endsWith("\r異常のため処理を中断しました。"));
        QCOMPARE(Stored("gr_fail"), (QStringList{"1|10", "5|50", "6|60"}));
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);

        // A record being edited that cannot be stored: its own error, nothing pasted, the typed
        // value kept.
        Form1->Query1->Last();
        Form1->Query1->Edit();
        Form1->Query1->Fields(0)->SetAsString("1");
        QGuiApplication::clipboard()->setText("8\t80\n9\t90\n");
        CtrlKey(Qt::Key_V);
        asked = Asked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(!asked[0].contains("異常のため処理を中断しました。"), qPrintable(asked[0]));
        QCOMPARE(Form1->Query1->State(), zarn::dsEdit);
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("1"));
        QCOMPARE(Stored("gr_fail"), (QStringList{"1|10", "5|50", "6|60"}));
    }

    // Ctrl+Insert and the popup's "データ複製": the copy goes right after the current record, or
    // at the end from the last one, and reaches the database only when it is posted.
    void duplicate_data() { AddDsnColumn(); }
    void duplicate()
    {
        StartConnected();
        Run("SELECT * FROM gr_src ORDER BY id");
        ClickCell(0, 1);
        CtrlKey(Qt::Key_Insert);
        QCOMPARE(Form1->Query1->State(), zarn::dsInsert);
        QCOMPARE(Form1->Query1->RecNo(), 2);
        QCOMPARE(Form1->Query1->Fields(1)->AsString(), QString("一郎"));
        QCOMPARE(Form1->Query1->Fields(2)->AsString(), QString("10.25"));
        QCOMPARE(Stored("gr_src").size(), 4);
        // Esc discards it.
        QTest::keyClick(Grid(), Qt::Key_Escape);
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
        QCOMPARE(Form1->Query1->RecordCount(), 4);

        // From the last record: appended; moving to another record stores it.
        ClickCell(3, 0);
        Form1->PopDatCopy->trigger();
        QCOMPARE(Form1->Query1->State(), zarn::dsInsert);
        QCOMPARE(Form1->Query1->RecNo(), 5);
        QCOMPARE(Stored("gr_src").size(), 4);
        QCoreApplication::processEvents();
        ClickCell(0, 0);
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
        QCOMPARE(Stored("gr_src"), (QStringList{"1|一郎|10.25|a", "2|二郎|<null>|b", "3|三郎|3.75|c",
                                                "4||-4.25|<null>", "4||-4.25|<null>"}));
    }

    // Ctrl+Insert (then moving on) and Ctrl+V store values as the database holds them: a column
    // without a type keeps integers and reals as numbers, a text holding NUL stays whole, money
    // goes as its text, and identity and generated columns are left to the database.
    void copiesKeepTheStoredForm_data()
    {
        QTest::addColumn<bool>("pg");
        QTest::addColumn<QString>("setup"); // statements separated by ";"
        QTest::addColumn<int>("row");       // the record duplicated
        QTest::addColumn<QString>("id");    // typed into the copy's first field ("": nothing)
        QTest::addColumn<QString>("paste"); // then pasted ("": nothing)
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        // The driver types a column without a type by its first value: a text here.
        const QString sqlite = "CREATE TABLE gr_kept (id INTEGER PRIMARY KEY, c, g INTEGER GENERATED ALWAYS AS "
                               "(id * 10) STORED);INSERT INTO gr_kept (id, c) VALUES (1, 'x');"
                               "INSERT INTO gr_kept (id, c) VALUES (2, 7);INSERT INTO gr_kept (id, c) VALUES (3, 2.5);"
                               "INSERT INTO gr_kept (id, c) VALUES (4, 'a' || char(0) || 'b')";
        const QString sqliteRows = "SELECT group_concat(t, ';') FROM (SELECT id || ':' || typeof(c) || ':' || hex(c) "
                                   "|| ':' || g AS t FROM gr_kept ORDER BY id)";
        const QString sqliteBefore = "1:text:78:10;2:integer:37:20;3:real:322E35:30;4:text:610062:40;";
        QTest::newRow("sqlite integer, paste") << false << sqlite << 1 << "11" << "21\t8\t0\r\n22\t-0.5\t0\r\n"
                                               << sqliteRows
                                               << sqliteBefore + "11:integer:37:110;21:integer:38:210;22:real:2D302E35:220";
        QTest::newRow("sqlite real") << false << sqlite << 2 << "12" << "" << sqliteRows
                                     << sqliteBefore + "12:real:322E35:120";
        QTest::newRow("sqlite text holding NUL") << false << sqlite << 3 << "13" << "" << sqliteRows
                                                 << sqliteBefore + "13:text:610062:130";
        QTest::newRow("postgresql identity, generated, money")
            << true
            << "CREATE TABLE gr_kept (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, m money, n numeric, "
               "g int GENERATED ALWAYS AS (id * 10) STORED);INSERT INTO gr_kept (m, n) VALUES ('$1,234,567.89', 1.10)"
            << 0 << "" << "0\t$5.00\t2.50\t0\r\n"
            << "SELECT string_agg(id || ':' || m || ':' || n || ':' || g, ';' ORDER BY id) FROM gr_kept"
            << "1:$1,234,567.89:1.10:10;2:$1,234,567.89:1.10:20;3:$5.00:2.50:30";
    }
    void copiesKeepTheStoredForm()
    {
        QFETCH(bool, pg);
        QFETCH(QString, setup);
        QFETCH(int, row);
        QFETCH(QString, id);
        QFETCH(QString, paste);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        FDsn = pg ? PgDsn() : SqliteDsn();
        Exec("DROP TABLE IF EXISTS gr_kept");
        for (const QString &sql : setup.split(';'))
            Exec(sql);
        StartConnected();
        Run("SELECT * FROM gr_kept ORDER BY id");
        ClickCell(row, 1);
        CtrlKey(Qt::Key_Insert);
        QCOMPARE(Form1->Query1->State(), zarn::dsInsert);
        if (!id.isEmpty())
            Form1->Query1->Fields(0)->SetAsString(id);
        QCoreApplication::processEvents();
        ClickCell(0, 0);
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
        if (!paste.isEmpty()) {
            QGuiApplication::clipboard()->setText(paste);
            CtrlKey(Qt::Key_V);
            QCOMPARE(Asked(), QStringList());
        }
        QCOMPARE(QueryValue(FDsn, check), expected);
    }

    // Ctrl+Delete deletes the selected records after the confirmation; they leave the list.
    void deleteSelected()
    {
        StartConnected();
        Exec("DROP TABLE IF EXISTS gr_fail");
        Exec("CREATE TABLE gr_fail (id INTEGER PRIMARY KEY, qty INTEGER)");
        for (int i = 1; i <= 5; ++i)
            Exec(QStringLiteral("INSERT INTO gr_fail VALUES (%1, %1)").arg(i));
        Run("SELECT * FROM gr_fail ORDER BY id");
        CtrlSelect({1, 3});
        TPrompt::Instance().QueueNo();
        CtrlKey(Qt::Key_Delete);
        QCOMPARE(Asked(), QStringList{"選択したすべてのレコードを削除しますか?"});
        QCOMPARE(Stored("gr_fail").size(), 5);
        QVERIFY(MultiSelect());
        TPrompt::Instance().QueueYes();
        CtrlKey(Qt::Key_Delete);
        QCOMPARE(Asked().size(), 1);
        QCOMPARE(Stored("gr_fail"), (QStringList{"1|1", "3|3", "5|5"}));
        QVERIFY(Grid()->SelectedRows().IsEmpty());
        QCOMPARE(Form1->Query1->RecordCount(), 3);

        // Without a selection, the current record.
        QTest::keyClick(Grid(), Qt::Key_Up);
        ClickCell(0, 0);
        TPrompt::Instance().QueueYes();
        CtrlKey(Qt::Key_Delete);
        QCOMPARE(Asked(), QStringList{"レコードを削除しますか?"});
        QCOMPARE(Stored("gr_fail"), (QStringList{"3|3", "5|5"}));
    }

    // While a long operation processes events at a refresh, a second one, a new run and a
    // disconnect are refused; STOP ends select all with the interruption error and its count.
    void longOperationGuard()
    {
        StartConnected();
        Run("SELECT * FROM gr_src ORDER BY id");
        // The start reads the tick count at 0; every step after it is due for a refresh.
        zarn::SetTickSource([first = true]() mutable {
            const uint32_t now = first ? 0 : 5000;
            first = false;
            return now;
        });
        QGuiApplication::clipboard()->setText("9\tz\t1\tn\r\n8\ty\t2\tm\r\n");
        Form1->Memo->SetLines({"DELETE FROM gr_src"});
        bool tried = false;
        QLabel *count = Form7->findChild<QLabel *>("LblCnt");
        QString shownCount;
        QMetaObject::invokeMethod(
            Form1,
            [&] {
                tried = true;
                shownCount = count->text();
                QVERIFY(Form7->isVisible());
                QVERIFY(Form7->isModal());
                Form1->PasteRecords();
                Form1->BtnExec->click();
                Form1->BtnConn->click();
                Form1->SelectAllRecords();
            },
            Qt::QueuedConnection);
        CtrlKey(Qt::Key_A);
        QVERIFY(tried);
        QCOMPARE(shownCount, QString("1"));
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(Form1->StatusText(8), QString("4件選択"));
        QCOMPARE(Stored("gr_src").size(), 4);
        QVERIFY(Form1->Connected());
        QVERIFY(!Form7->Busy());
        QVERIFY(!Form7->isVisible());

        // STOP during the refresh of step 2: step 3 raises; the two records marked stay marked.
        Grid()->SetOptions(Grid()->Options() & ~TGridOptions(dgMultiSelect));
        QTest::keyPress(Grid(), Qt::Key_Control);
        PressStopAtStep(2);
        CtrlKey(Qt::Key_A);
        QCOMPARE(Asked(), QStringList{"3件目で処理を中断しました"});
        QCOMPARE(Form1->StatusText(8), QString("2件選択"));
        QCOMPARE(Selected(4), QString("1100"));

        // The copy stopped the same way puts nothing on the clipboard and writes no status.
        QGuiApplication::clipboard()->setText("before");
        Form1->SetStatusText(8, "");
        QTest::keyClick(Grid(), Qt::Key_Shift);
        CtrlSelect({0, 1, 2, 3});
        PressStopAtStep(1);
        CtrlKey(Qt::Key_C);
        QCOMPARE(Asked(), QStringList{"2件目で処理を中断しました"});
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        QCOMPARE(Form1->StatusText(8), QString());
    }
};

int main(int argc, char **argv)
{
    zarn::TApplication app(argc, argv);
    TestGridRecords t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_GridRecords.moc"
