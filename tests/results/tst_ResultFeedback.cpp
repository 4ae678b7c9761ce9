// What the result grid of the real main window shows and says, on SQLite and PostgreSQL: while the
// error box of a record the database refuses (stored with ↓) is up, the indicator and the current
// cell stay on that record; Ctrl+Delete in reference mode says why nothing is deleted, as pasting
// and duplicating do; a SQLite column computed by an expression whose values are all numbers gets
// a column as wide as its values and goes to the spreadsheet as numbers.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/excel/Opener.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "results/ExcelOptionsDialog.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "support/XlsxRead.h"
#include "workspace/MainWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

const QString ReadOnlyText = QStringLiteral("参照モードで接続しているため、データを更新できません。");

} // namespace

class TestResultFeedback : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    TZarnDBGrid *Grid() { return Form1->DBGrid1; }
    QString Dsn(const QString &db) const { return db == "postgresql" ? PgDsn() : SqliteDsn(); }
    void Start(const QString &dsn, int readOnly)
    {
        FHome->Start();
        Form1->show();
        ConnectProgram(dsn, readOnly);
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    void AddDbColumn()
    {
        QTest::addColumn<QString>("db");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        for (const QString &dsn : {SqliteDsn(), PgDsn()}) {
            auto c = OpenChecker(dsn);
            c->Execute("DROP TABLE IF EXISTS rf_t");
            c->Execute("CREATE TABLE rf_t (id INTEGER PRIMARY KEY, v VARCHAR(20) CHECK (v <> 'bad'))");
            c->Execute("INSERT INTO rf_t VALUES (1, 'a')");
            c->Execute("INSERT INTO rf_t VALUES (2, 'b')");
            c->Execute("INSERT INTO rf_t VALUES (3, 'c')");
        }
    }
    void cleanup()
    {
        TPrompt::Instance().SetScripted(true);
        TPrompt::Instance().Clear();
        zarn::SetSpreadsheetOpener({});
        FHome.reset();
    }
    void cleanupTestCase()
    {
        for (const QString &dsn : {SqliteDsn(), PgDsn()})
            OpenChecker(dsn)->Execute("DROP TABLE IF EXISTS rf_t");
    }

    // A value the CHECK constraint refuses, stored with ↓: while the real error box is up, the
    // indicator, the current cell and the drawn selection are on the refused record, and nothing
    // marks the record below; after OK they are still there and the typed value stays.
    void refusedRecordKeepsHighlight_data() { AddDbColumn(); }
    void refusedRecordKeepsHighlight()
    {
        QFETCH(QString, db);
        Start(Dsn(db), 0);
        RunInProgram({"SELECT id, v FROM rf_t ORDER BY id"});
        QVERIFY(Form1->Query1->Active());
        Grid()->setFocus();
        Grid()->setCurrentIndex(Grid()->model()->index(1, 1));
        QTest::keyClick(Grid(), Qt::Key_F2);
        auto *editor = Grid()->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "bad");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(Form1->Query1->State(), zarn::dsEdit);

        struct TSeen {
            bool Box = false;
            QString Text;
            int Current = -1;
            QString Mark1, Mark2;
            QList<int> Selected;
        } seen;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || seen.Box)
                return;
            seen.Box = true;
            seen.Text = box->text();
            seen.Current = Grid()->currentIndex().row();
            seen.Mark1 = Grid()->IndicatorMark(1);
            seen.Mark2 = Grid()->IndicatorMark(2);
            for (const QModelIndex &i : Grid()->selectionModel()->selectedIndexes())
                if (!seen.Selected.contains(i.row()))
                    seen.Selected << i.row();
            box->accept();
        });
        poll.start();
        TPrompt::Instance().SetScripted(false);
        QTest::keyClick(Grid(), Qt::Key_Down);
        TPrompt::Instance().SetScripted(true);
        poll.stop();
        QVERIFY(seen.Box);
        QVERIFY2(!seen.Text.isEmpty(), "the refusal has a message");
        QCOMPARE(seen.Current, 1);
        QCOMPARE(seen.Mark1, QString("I"));
        QCOMPARE(seen.Mark2, QString());
        QCOMPARE(seen.Selected, QList<int>{1});
        QCoreApplication::processEvents();
        QCOMPARE(Grid()->currentIndex().row(), 1);
        QCOMPARE(Form1->Query1->CurrentIndex(), 1);
        QCOMPARE(Form1->Query1->Fields(1)->AsString(), QString("bad"));
        QCOMPARE(QueryValue(*OpenChecker(Dsn(db)), "SELECT v FROM rf_t WHERE id = 2"), QString("b"));
    }

    // Reference mode: Ctrl+Delete says why it deletes nothing, as Ctrl+V and Ctrl+Insert do; the
    // record and the cursor stay.
    void referenceModeRefusesDelete_data() { AddDbColumn(); }
    void referenceModeRefusesDelete()
    {
        QFETCH(QString, db);
        Start(Dsn(db), 1);
        RunInProgram({"SELECT id, v FROM rf_t ORDER BY id"});
        QVERIFY(Form1->Query1->Active());
        TPrompt::Instance().Clear();
        Grid()->setFocus();
        Grid()->setCurrentIndex(Grid()->model()->index(2, 0));
        QGuiApplication::clipboard()->setText("id\tv\r\n9\tz\r\n");
        for (int key : {int(Qt::Key_Delete), int(Qt::Key_Insert), int(Qt::Key_V)}) {
            TPrompt::Instance().QueueYes();
            QTest::keyClick(Grid(), Qt::Key(key), Qt::ControlModifier);
            const auto asked = TPrompt::Instance().TakeAsked();
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].Text.startsWith(ReadOnlyText), qPrintable(asked[0].Text));
            QCOMPARE(Grid()->currentIndex().row(), 2);
            QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
        }
        QCOMPARE(Form1->Query1->RecordCount(), 3);
        QCOMPARE(QueryValue(*OpenChecker(Dsn(db)), "SELECT count(*) FROM rf_t"), QString("3"));
    }

    // A SQLite view's counts and averages: the grid's columns as wide as the values, and the
    // spreadsheet (through the export button, every record, with the type and size rows) holds
    // numbers named as number types; a text expression and a mixed one stay text.
    void expressionColumnsAsNumbers()
    {
        const QString dsn = SqliteDsn();
        {
            auto c = OpenChecker(dsn);
            c->Execute("DROP VIEW IF EXISTS rf_v");
            c->Execute("DROP TABLE IF EXISTS rf_e");
            c->Execute("CREATE TABLE rf_e (id INTEGER PRIMARY KEY, dept VARCHAR(10), pay INTEGER)");
            c->Execute("INSERT INTO rf_e VALUES (1, '営業', 300000), (2, '営業', 415295), (3, '開発', 512000)");
            c->Execute("CREATE VIEW rf_v AS SELECT dept, COUNT(id) AS n, AVG(pay) AS mean, "
                       "dept || '部' AS label, CASE WHEN dept = '営業' THEN 1 ELSE 'x' END AS mixed "
                       "FROM rf_e GROUP BY dept");
        }
        Start(dsn, 0);
        RunInProgram({"SELECT * FROM rf_v ORDER BY dept"});
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->RecordCount(), 2);
        for (int c : {1, 2})
            QVERIFY2(Grid()->columnWidth(c) < 120, qPrintable(QString::number(Grid()->columnWidth(c))));

        Form1->FSysDat.XlColName = true;
        Form1->FSysDat.XlColType = true;
        Form1->FSysDat.XlColSize = true;
        Form1->FSysDat.XlColNum = false;
        Form1->FSysDat.XlRowNum = false;
        QString written;
        zarn::SetSpreadsheetOpener([&](const QString &file) {
            written = file;
            return true;
        });
        QTimer::singleShot(0, this, [] { Form3->findChild<QPushButton *>("BtnAll")->click(); });
        Form1->BtnExcel->click();
        QVERIFY(!written.isEmpty());
        const TXlsxSheetDump sheet = ReadXlsx(written).value(0);
        QFile::remove(written);
        // Row 1 names, row 2 types, row 3 sizes, then the records (columns from B).
        QCOMPARE(sheet.Value(1, 3).toString(), QString("n"));
        QCOMPARE(sheet.Value(2, 3).toString(), QString("LargeInt"));
        QCOMPARE(sheet.Value(2, 4).toString(), QString("Float"));
        QCOMPARE(sheet.Value(2, 5).toString(), QString("String"));
        QCOMPARE(sheet.Value(2, 6).toString(), QString("String"));
        QVERIFY(!sheet.Value(3, 3).isValid());
        QVERIFY(!sheet.Value(3, 4).isValid());
        QCOMPARE(sheet.Value(4, 3), QVariant(qint64(2)));
        QCOMPARE(sheet.Value(5, 3), QVariant(qint64(1)));
        QCOMPARE(sheet.Value(4, 4).toDouble(), 357647.5);
        QCOMPARE(sheet.Value(5, 4).toDouble(), 512000.0);
        QCOMPARE(sheet.Value(4, 5), QVariant(QString("営業部")));
        QCOMPARE(sheet.Value(4, 6), QVariant(QString("1")));
        QCOMPARE(sheet.Value(5, 6), QVariant(QString("x")));
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestResultFeedback t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ResultFeedback.moc"
