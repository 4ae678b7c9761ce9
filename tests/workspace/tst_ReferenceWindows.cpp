// Every window that reads works in reference mode, through the real main window on SQLite and
// PostgreSQL: the table information window's definition and indexes, the SELECT wizard and its
// condition, a variable's value, Ctrl+End, copy and the CSV export of a result each show what was
// read, with no message.
#include "browsers/TableInfoWindow.h"
#include "controls/CtrlGrid.h"
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

// For each row, init builds the fixture and starts the program connected in reference mode.
// windows() then takes the path named by the "window" column and finally requires that no
// transaction is left open.
class TestReferenceWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QString FDsn;

    // rw_big gets 3000 rows: generate_series on PostgreSQL and a recursive CTE on SQLite. The
    // checks on its last value, 3000, show that the whole result was read.
    void CreateFixture()
    {
        auto c = OpenChecker(FDsn);
        c->Execute("DROP TABLE IF EXISTS rw_t");
        c->Execute("CREATE TABLE rw_t (id INTEGER PRIMARY KEY, v INTEGER)");
        c->Execute("INSERT INTO rw_t VALUES (1, 10), (2, 20), (3, 30)");
        c->Execute("DROP TABLE IF EXISTS rw_big");
        c->Execute("CREATE TABLE rw_big (n INTEGER)");
        c->Execute(IsPgDsn(FDsn) ? "INSERT INTO rw_big SELECT g FROM generate_series(1, 3000) g"
                                 : "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 3000) "
                                   "INSERT INTO rw_big SELECT n FROM g");
    }
    // The table information window showing rw_t's definition.
    void ShowDefinition()
    {
        Form1->FSysDat.NotOracle = true;
        Form1->BtnTableList->click();
        Form5->BtnUser->click();
        // MatchFixedString compares without regard to case, so a name the database reports in
        // upper case still matches. Exactly one item must match.
        const QList<QListWidgetItem *> found = Form5->ListTable->findItems("rw_t", Qt::MatchFixedString);
        QCOMPARE(found.size(), 1);
        Form5->ListTable->setCurrentItem(found.first());
        Form5->BtnTableDef->click();
    }
    // value(0) gives an empty entry when there is no message, so the failure text is taken only
    // from a real one.
    void NoMessage()
    {
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        FDsn = QByteArray(QTest::currentDataTag()).startsWith("postgresql") ? PgDsn() : SqliteDsn();
        CreateFixture();
        FHome->Start();
        ConnectProgram(FDsn, 1);
        QVERIFY(Form1->FSysDat.RefMode);
        TPrompt::Instance().Clear();
    }
    void cleanup() { FHome.reset(); }

    // Two databases times six windows gives twelve rows, named for example "sqlite: definition".
    void windows_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *db : {"sqlite", "postgresql"})
            for (const char *w : {"definition", "wizard", "variable", "ctrl+end", "copy", "csv export"})
                QTest::newRow(qPrintable(QString("%1: %2").arg(db, w))) << QString(w);
    }
    void windows()
    {
        QFETCH(QString, window);
        if (window == "definition") {
            ShowDefinition();
            NoMessage();
            // Rows 1 and 2 hold rw_t's columns. Column 2 holds the name, compared in lower case
            // because the case differs between databases, and column 1 marks id as "PK1".
            TCtrlGrid *cols = Form5->GridCols;
            QCOMPARE(cols->RowCount(), 3);
            QCOMPARE(cols->Cells(2, 1).toLower(), QString("id"));
            QCOMPARE(cols->Cells(2, 2).toLower(), QString("v"));
            QCOMPARE(cols->Cells(1, 1), QString("PK1"));
            // At least two rows, with row 1's third cell naming a unique index, which the primary
            // key on id provides.
            QVERIFY(Form5->GridIndex->RowCount() >= 2);
            QVERIFY(!Form5->GridIndex->Cells(0, 1).isEmpty());
            QVERIFY2(Form5->GridIndex->Cells(2, 1).contains("Unique"), qPrintable(Form5->GridIndex->Cells(2, 1)));
        } else if (window == "wizard") {
            RunWizardCondition("rw_t", "= 2");
            NoMessage();
            // The built SQL must contain no empty quoted name, and must contain id = 2, with or
            // without a closing quote after id.
            const QString sql = Form1->Memo->Lines().join(' ');
            QVERIFY2(!sql.contains("\"\""), qPrintable(sql));
            QVERIFY2(sql.contains(QRegularExpression("\\bid\\b\"?\\s*= 2", QRegularExpression::CaseInsensitiveOption)),
                     qPrintable(sql));
            // The SQL built runs as it stands.
            Form1->BtnExec->click();
            NoMessage();
            QVERIFY(Form1->Query1->Active());
            QCOMPARE(Form1->Query1->RecordCount(), 1);
            QCOMPARE(Form1->Query1->Fields(1)->AsString(), QString("20"));
        } else if (window == "variable") {
            // With v * 2 as the variable's value, the first record (id 1, v 10) yields 20.
            RunVariableValue("RWV", "v * 2", "rw_t ORDER BY id");
            NoMessage();
            QVERIFY(Form1->Query1->Active());
            QCOMPARE(Form1->Query1->RecordCount(), 3);
            QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("20"));
        } else {
            RunInProgram({"SELECT n FROM rw_big ORDER BY n"});
            NoMessage();
            QVERIFY(Form1->Query1->Active());
            if (window == "ctrl+end") {
                Form1->DBGrid1->setFocus();
                // Ctrl+End must reach the last record: the count reads 3000 and the current value
                // is 3000.
                QTest::keyClick(Form1->DBGrid1, Qt::Key_End, Qt::ControlModifier);
                NoMessage();
                QCOMPARE(Form1->Query1->RecordCount(), 3000);
                QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("3000"));
            } else if (window == "copy") {
                // Cleared so that text left from another run cannot pass the check.
                QGuiApplication::clipboard()->clear();
                Form1->SelectAllRecords();
                Form1->CopyRecords();
                NoMessage();
                const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
                // This count holds only if every one of the 3000 records was copied, not just the
                // part already fetched.
                QCOMPARE(lines.size(), 3001); // the titles and every record
                QCOMPARE(lines.last(), QString("3000"));
            } else {
                // The queued name has no extension, and the export writes file + ".csv". After the
                // save prompt, only information messages may follow.
                const QString file = TempDir() + "/rw_out";
                QFile::remove(file + ".csv");
                TPrompt::Instance().QueueFile(file);
                Form1->ChkSelOut->setChecked(false);
                Form1->BtnSaveClick();
                const auto asked = TPrompt::Instance().TakeAsked();
                QVERIFY(!asked.isEmpty());
                QCOMPARE(asked.first().Kind, TPrompt::TKind::SaveFile);
                for (const auto &a : asked.mid(1))
                    QVERIFY2(a.Kind == TPrompt::TKind::Information, qPrintable(a.Text));
                QFile f(file + ".csv");
                QVERIFY(f.open(QIODevice::ReadOnly));
                const QList<QByteArray> lines = f.readAll().split('\n');
                // With no title line and CRLF after each record, splitting on '\n' gives the 3000
                // records plus one empty tail: 3001 entries, with the last record at index 2999.
                QCOMPARE(lines.size(), 3001);
                QCOMPARE(lines[2999], QByteArray("3000\r"));
            }
        }
        // Whichever window ran, the program's connection must have no transaction left open.
        QVERIFY(!Form1->ODBC->InTransaction());
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestReferenceWindows t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ReferenceWindows.moc"
