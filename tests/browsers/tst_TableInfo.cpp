// The table information window on the Oracle stand-in (dictionary queries, compared with the
// builders' texts) and on SQLite (the connection's table list and the catalog), with its searches
// and copies driven by real keys.
#include "browsers/TableInfoWindow.h"
#include "controls/CtrlGrid.h"
#include "oracle/support/OraEmu.h"
#include "oracle/support/OraSession.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/StringGrid.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/DictSql.h"
#include "workspace/MainWindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

// The cells of a grid's rows from 1 on, each row's cells joined by "|".
QStringList GridRows(const zarn::TStringGrid *g, int cols = -1)
{
    QStringList rows;
    for (int r = 1; r < g->RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < (cols < 0 ? g->ColCount() : cols); ++c)
            cells << g->Cells(c, r);
        rows << cells.join('|');
    }
    return rows;
}

QStringList ListItems(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

} // namespace

class TestTableInfo : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    void StartConnected(const QString &dsn, bool notOracle)
    {
        FHome = std::make_unique<TProgramHome>();
        FHome->Start();
        Form1->BoxOdbc->setEditText(dsn);
        const bool pg = !notOracle || dsn == PgDsn();
        AnswerLogin(pg ? PgUser() : QString(), pg ? PgPassword() : QString(), true, 0);
        Form1->BtnConn->click();
        QVERIFY2(Form1->Connected(), qPrintable(Form1->LbLConn->text()));
        Form1->FSysDat.NotOracle = notOracle;
        TPrompt::Instance().Clear();
        Form1->BtnTableList->click();
        QVERIFY(Form5->isVisible());
    }
    void Pick(const QString &name)
    {
        const QList<QListWidgetItem *> found = Form5->ListTable->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        Form5->ListTable->setCurrentItem(found.first());
        Form5->BtnTableDef->click();
    }
    void NoErrors()
    {
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void cleanup() { FHome.reset(); }

    // Without a connection the list buttons are released and nothing is asked.
    void noConnection()
    {
        FHome = std::make_unique<TProgramHome>();
        FHome->Start();
        Form5->ListTable->addItem("stale");
        Form5->BtnUser->click();
        QCOMPARE(Form5->ListTable->count(), 0);
        QVERIFY(!Form5->BtnUser->isChecked());
        QVERIFY(!Form5->BtnAll->isChecked());
        Form5->BtnTableDef->click();
        QCOMPARE(Form5->StatusText(1), QString());
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form5->StatusText(0), QString("表示Table"));
        QCOMPARE(Form5->GridCols->ColTitles(), QStringList({"No", "PK", "カラム名", "型", "サイズ", "NULL"}));
    }

    // The list on Oracle: the union of tables and views of the chosen prefix; releasing the button
    // that is down empties the list without a query.
    void oracleList()
    {
        StartConnected(ZarnOra::OraDsn(), false);
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form5->BtnUser->click();
        NoErrors();
        const QStringList user = {"DEPT", "EMP", "EMP_V", "O'BRIEN", "社員"};
        QCOMPARE(ListItems(Form5->ListTable), user);
        QCOMPARE(session.Sent(), QStringList{zarn::BuildTableListSql("USER").join("\r\n")});
        QCOMPARE(Form5->DictPrefix(), QString("USER"));
        session.Clear();
        Form5->BtnAll->click();
        QVERIFY(!Form5->BtnUser->isChecked());
        QCOMPARE(session.Sent(), QStringList{zarn::BuildTableListSql("ALL").join("\r\n")});
        QCOMPARE(ListItems(Form5->ListTable), user);
        session.Clear();
        Form5->BtnAll->click();
        QCOMPARE(Form5->ListTable->count(), 0);
        QVERIFY(session.Sent().isEmpty());
        QCOMPARE(Form5->DictPrefix(), QString("ALL"));
    }

    // A table on Oracle: columns placed by number, indexes with their columns joined by ", ", the
    // primary key's columns numbered; exactly the builders' texts are sent.
    void oracleTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("indexes");
        QTest::newRow("EMP") << "EMP" << QStringList{"1|PK1|EMPNO|NUMBER|4|", "2||ENAME|VARCHAR2|10|可",
                                                     "3||JOB|VARCHAR2|9|可",  "4||MGR|NUMBER|4|可",
                                                     "5||HIREDATE|DATE||可",  "6||SAL|NUMBER|7,2|可",
                                                     "7||COMM|NUMBER|7,2|可", "8||DEPTNO|NUMBER|2|"}
                             << QStringList{"IX_EMP_DEPT_JOB|DEPTNO, JOB|NONUNIQUE",
                                            "PK_EMP|EMPNO|UNIQUE ,PRIMARY", "UK_EMP_ENAME|ENAME|UNIQUE"};
        QTest::newRow("two-column key") << "社員"
                                        << QStringList{"1|PK1|部門|NUMBER|2|", "2|PK2|社員番号|NUMBER|6|",
                                                       "3||氏名|VARCHAR2|20|", "4||入社日|DATE||可"}
                                        << QStringList{"社員_PK|部門, 社員番号|UNIQUE ,PRIMARY"};
        QTest::newRow("quote in name") << "O'BRIEN" << QStringList{"1|PK1|ID|NUMBER||", "2||NOTE|CHAR|5|可"}
                                       << QStringList{"PK_O'BRIEN|ID|UNIQUE ,PRIMARY"};
        QTest::newRow("view") << "EMP_V"
                              << QStringList{"1||EMPNO|NUMBER|4|可", "2||ENAME|VARCHAR2|10|可",
                                             "3||DEPTNO|NUMBER|2|可"}
                              << QStringList{"||"};
    }
    void oracleTable()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, indexes);
        StartConnected(ZarnOra::OraDsn(), false);
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form5->BtnUser->click();
        session.Clear();
        Pick(table);
        NoErrors();
        QCOMPARE(Form5->StatusText(1), table);
        QCOMPARE(GridRows(Form5->GridCols), columns);
        QCOMPARE(GridRows(Form5->GridIndex), indexes);
        QStringList expected = {zarn::BuildTableColumnsSql("USER", table).join("\r\n"),
                                zarn::BuildIndexListSql("USER", table).join("\r\n")};
        if (indexes != QStringList{"||"})
            for (const QString &row : indexes)
                expected << zarn::BuildIndexColumnsSql("USER", row.section('|', 0, 0)).join("\r\n");
        QCOMPARE(session.Sent(), expected);
        QVERIFY(!Form1->Query3->Active());
    }

    // With the ALL prefix both owners' EMP come back; rows are placed by column number.
    void oracleAllPrefix()
    {
        StartConnected(ZarnOra::OraDsn(), false);
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form5->BtnAll->click();
        Pick("EMP");
        NoErrors();
        QCOMPARE(Form5->GridCols->RowCount(), 9);
        QCOMPARE(Form5->GridCols->Cells(2, 8), QString("DEPTNO"));
        QVERIFY(session.Sent().contains(zarn::BuildTableColumnsSql("ALL", "EMP").join("\r\n")));
        // Both owners' PK_EMP are marked primary; the later one numbers the key, once per column
        // record.
        QCOMPARE(Form5->GridIndex->Cells(2, 2), QString("UNIQUE ,PRIMARY"));
        QCOMPARE(Form5->GridIndex->Cells(2, 3), QString("UNIQUE ,PRIMARY"));
        QCOMPARE(Form5->GridIndex->Cells(1, 3), QString("EMPNO, EMPNO"));
        QCOMPARE(Form5->GridCols->Cells(1, 1), QString("PK2"));
    }

    // A failing dictionary query reaches the error box; what was written stays, the query is closed.
    void oracleFailure()
    {
        StartConnected(ZarnOra::OraDsn(), false);
        Form5->BtnUser->click();
        Form5->ListTable->setCurrentRow(1);
        ZarnOra::TOraSession session(*Form1->ODBC);
        Form1->ODBC->SetSqlTranslator([](const QString &sql) {
            return sql.contains("_INDEXES") ? QString("SELECT no_such_column FROM dual") : sql;
        });
        Form5->BtnTableDef->click();
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
        QCOMPARE(Form5->StatusText(1), QString("EMP"));
        QCOMPARE(Form5->GridCols->Cells(2, 1), QString("EMPNO"));
        QVERIFY(!Form1->Query3->Active());
    }

    // Other databases: the connection's table list and the catalog's definitions.
    void catalogTable()
    {
        auto c = OpenChecker(SqliteDsn());
        c->Execute("CREATE TABLE ti_item (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, qty SMALLINT, "
                   "made DATE)");
        c->Execute("CREATE TABLE ti_nokey (a INTEGER, \"b c\" INTEGER NOT NULL, d TEXT)");
        c->Execute("CREATE UNIQUE INDEX ti_nokey_u ON ti_nokey (\"b c\", a)");
        c->Execute("CREATE INDEX ti_nokey_d ON ti_nokey (d)");
        c->Execute("CREATE VIEW ti_view AS SELECT id, name FROM ti_item");
        StartConnected(SqliteDsn(), true);
        Form5->BtnUser->click();
        NoErrors();
        QCOMPARE(ListItems(Form5->ListTable), QStringList({"ti_item", "ti_nokey", "ti_view"}));

        Pick("ti_item");
        NoErrors();
        QCOMPARE(Form5->StatusText(1), QString("TI_ITEM"));
        QCOMPARE(GridRows(Form5->GridCols), QStringList({"001|PK1|id|Integer||可", "002||name|String|20|",
                                                         "003||qty|SmallInt||可", "004||made|Date||可"}));
        QCOMPARE(GridRows(Form5->GridIndex), QStringList({"sqlite_autoindex_0|id|Primary, Unique"}));
        QVERIFY(!Form1->Table1->Active());

        // The first unique index numbers the key, also when it is not the primary key and a name
        // holds a blank.
        Pick("ti_nokey");
        QCOMPARE(GridRows(Form5->GridCols, 3), QStringList({"001|PK2|a", "002|PK1|b c", "003||d"}));
        QCOMPARE(GridRows(Form5->GridIndex), QStringList({"ti_nokey_d|d|", "ti_nokey_u|b c ,a|Unique"}));

        Pick("ti_view");
        QCOMPARE(GridRows(Form5->GridCols, 3), QStringList({"001||id", "002||name"}));
        QCOMPARE(GridRows(Form5->GridIndex), QStringList({"||"}));

        // A table gone since the list was filled: the error box, the catalog closed.
        c->Execute("DROP VIEW ti_view");
        Pick("ti_view");
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY(!Form1->Table1->Active());
    }

    // Searches and copies in the list and the grids, with real keys.
    void keys()
    {
        StartConnected(ZarnOra::OraDsn(), false);
        Form5->BtnUser->click();
        QListWidget *list = Form5->ListTable;
        // No search text yet: F3 goes to the last item, Shift+F3 to the first.
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(list->currentRow(), 4);
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(list->currentRow(), 0);
        TPrompt::Instance().QueueInput(true, "emp");
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Title, QString("検索"));
        QCOMPARE(asked[0].Text, QString("検索したいテーブル名の一部を入力してください"));
        QCOMPARE(list->currentRow(), 1);
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(list->currentRow(), 2);
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(list->currentRow(), 1);
        QGuiApplication::clipboard()->setText("before");
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("EMP"));
        list->clearSelection();
        QGuiApplication::clipboard()->setText("before");
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        // Cancel leaves the search text as it was.
        TPrompt::Instance().QueueInput(false);
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(list->currentRow(), 0);

        list->setCurrentRow(1);
        Form5->BtnTableDef->click();
        TCtrlGrid *grid = Form5->GridCols;
        grid->FocusCell(0, 1);
        QTest::keyClick(grid, Qt::Key_F3);
        QCOMPARE(grid->Row(), 8);
        TPrompt::Instance().TakeAsked();
        TPrompt::Instance().QueueInput(true, "e");
        QTest::keyClick(Form5->GridIndex, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(TPrompt::Instance().TakeAsked().value(0).Text,
                 QString("検索したい項目名の一部を入力してください"));
        QCOMPARE(grid->Row(), 8); // from the last row onward nothing matches: it stays on the last
        grid->FocusCell(0, 1);
        QTest::keyClick(grid, Qt::Key_F3);
        QCOMPARE(grid->Row(), 2);
        QCOMPARE(grid->Col(), 2);
        QTest::keyClick(grid, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(grid->Row(), 1);
        // A range of the grid with the focus: TAB between cells, CR LF between rows, no titles.
        grid->SetSelection({2, 2, 3, 3});
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("ENAME\tVARCHAR2\r\nJOB\tVARCHAR2"));
        Form5->GridIndex->SetSelection({0, 1, 0, 2});
        QTest::keyClick(Form5->GridIndex, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("IX_EMP_DEPT_JOB\r\nPK_EMP"));
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestTableInfo t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_TableInfo.moc"
