// Through the main window on SQLite and PostgreSQL: a value typed into a cell (Enter, still on the
// record) is stored before a run, a disconnect or closing the window throws the result away; when
// it cannot be stored, that step stops with the error and the value stays. The indicator shows the
// record being edited. A record found by inexact values (a SQLite real, a PostgreSQL BC date) is
// changed by ↓ and deleted by Ctrl+Delete in its own row.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

class TestPendingRecord : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QString FDsn;

    bool Pg() const { return FDsn == PgDsn(); }
    void Exec(const QString &sql) { OpenChecker(FDsn)->Execute(sql); }
    QString Value(const QString &sql)
    {
        auto c = OpenChecker(FDsn);
        return QueryValue(*c, sql);
    }
    QStringList Asked()
    {
        QStringList texts;
        for (const auto &a : TPrompt::Instance().TakeAsked())
            texts << a.Text;
        return texts;
    }
    TZarnDBGrid *Grid() { return Form1->DBGrid1; }
    void Start()
    {
        FHome->Start();
        ConnectProgram(FDsn, 0);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        TPrompt::Instance().Clear();
    }
    void Run(const QString &sql)
    {
        RunInProgram({sql});
        QCoreApplication::processEvents();
    }
    // Types TEXT into the cell at ROW, COLUMN and presses Enter (unless ENTER is false: the editor
    // stays open): the record stays current, pending.
    void Type(int row, int column, const QString &text, bool enter = true)
    {
        Grid()->setFocus();
        const QModelIndex index = Grid()->model()->index(row, column);
        Grid()->setCurrentIndex(index);
        Grid()->edit(index);
        auto *editor = Grid()->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        if (!enter)
            return;
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor hands its text over queued
        QCOMPARE(Grid()->currentIndex().row(), row);
    }
    QString Stored() { return Value(QStringLiteral("SELECT v FROM pr WHERE id = 1")); }

private slots:
    void initTestCase() { InitOdbc(); }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        FDsn = QTest::currentDataTag() == QByteArray("postgresql") ? PgDsn() : SqliteDsn();
        Exec(QStringLiteral("DROP TABLE IF EXISTS pr"));
        Exec(QStringLiteral("CREATE TABLE pr (id INTEGER PRIMARY KEY, v VARCHAR(10), n INTEGER CHECK (n < 100))"));
        Exec(QStringLiteral("INSERT INTO pr VALUES (1, 'a', 1)"));
        Exec(QStringLiteral("INSERT INTO pr VALUES (2, 'b', 2)"));
    }
    void cleanup() { FHome.reset(); }
    void cleanupTestCase()
    {
        for (const QString &dsn : {SqliteDsn(), PgDsn()}) {
            auto c = OpenChecker(dsn);
            for (const char *t : {"pr", "prk"})
                c->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + t);
        }
    }

    void storedBeforeRunDisconnectClose_data()
    {
        QTest::addColumn<int>("unused");
        QTest::newRow("sqlite") << 0;
        QTest::newRow("postgresql") << 0;
    }
    void storedBeforeRunDisconnectClose()
    {
        Start();
        const QString select = QStringLiteral("SELECT id, v, n FROM pr ORDER BY id");
        Run(select);
        QCOMPARE(Grid()->IndicatorMark(0), QStringLiteral(">"));
        Type(0, 1, QStringLiteral("run"));
        QCOMPARE(Form1->Query1->State(), zarn::dsEdit);
        QCOMPARE(Grid()->IndicatorMark(0), QStringLiteral("I"));
        QCOMPARE(Stored(), QStringLiteral("a"));
        Run(select);
        QCOMPARE(Stored(), QStringLiteral("run"));
        QCOMPARE(Asked(), QStringList());

        Type(0, 1, QStringLiteral("cut"));
        Form1->BtnConn->click();
        QVERIFY(!Form1->Connected());
        QCOMPARE(Stored(), QStringLiteral("cut"));

        ConnectProgram(FDsn, 0);
        Run(select);
        // The cell editor still open: its text is stored too.
        Type(0, 1, QStringLiteral("closed"), false);
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
        QVERIFY(Form1->close());
        QCOMPARE(Stored(), QStringLiteral("closed"));
        QCOMPARE(Asked(), QStringList());
    }

    // The database refuses the value: the run, the disconnect and the close stop with its error,
    // and the typed value stays in the record until Esc.
    void refusedValueStopsEachStep_data() { storedBeforeRunDisconnectClose_data(); }
    void refusedValueStopsEachStep()
    {
        Start();
        Run(QStringLiteral("SELECT id, v, n FROM pr ORDER BY id"));
        Type(0, 2, QStringLiteral("500"));
        auto stillPending = [&] {
            QCOMPARE(Form1->Query1->State(), zarn::dsEdit);
            QCOMPARE(Form1->Query1->Fields(2)->AsString(), QStringLiteral("500"));
            QCOMPARE(Value(QStringLiteral("SELECT n FROM pr WHERE id = 1")), QStringLiteral("1"));
            QCOMPARE(Asked().size(), 1);
        };
        Run(QStringLiteral("SELECT 1 AS other"));
        stillPending();
        QCOMPARE(Form1->Query1->FieldCount(), 3);

        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        stillPending();

        QVERIFY(!Form1->close());
        QVERIFY(Form1->isVisible());
        stillPending();

        QTest::keyClick(Grid(), Qt::Key_Escape);
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
        QVERIFY(Form1->close());
        QCOMPARE(Asked(), QStringList());
    }

    // Two rows the grid shows alike in their key: ↓ stores the change in the record's own row,
    // Ctrl+Delete deletes that row.
    void inexactKeyThroughTheWindow_data() { storedBeforeRunDisconnectClose_data(); }
    void inexactKeyThroughTheWindow()
    {
        Exec(QStringLiteral("DROP TABLE IF EXISTS prk"));
        QString check;
        if (Pg()) {
            Exec(QStringLiteral("CREATE TABLE prk (k date PRIMARY KEY, v text)"));
            Exec(QStringLiteral("INSERT INTO prk VALUES ('0044-03-15 BC', 'a'), ('0044-03-15', 'b')"));
            check = QStringLiteral("SELECT string_agg(k::text || v, ',' ORDER BY k) FROM prk");
        } else {
            Exec(QStringLiteral("CREATE TABLE prk (k REAL PRIMARY KEY, v TEXT)"));
            Exec(QStringLiteral("INSERT INTO prk VALUES (0.1 + 0.2, 'a'), (0.3, 'b')"));
            check = QStringLiteral("SELECT group_concat(t, ',') FROM (SELECT (k = 0.3) || v AS t FROM prk ORDER BY k)");
        }
        Start();
        Run(QStringLiteral("SELECT k, v FROM prk ORDER BY v"));
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), Form1->Query1->CellText(1, 0));
        Type(0, 1, QStringLiteral("z"));
        QTest::keyClick(Grid(), Qt::Key_Down);
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(Value(check), Pg() ? QStringLiteral("0044-03-15 BCz,0044-03-15b") : QStringLiteral("1b,0z"));

        Grid()->setCurrentIndex(Grid()->model()->index(0, 1));
        TPrompt::Instance().QueueYes();
        QTest::keyClick(Grid(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(Asked().size(), 1); // the confirmation alone
        QCOMPARE(Value(check), Pg() ? QStringLiteral("0044-03-15b") : QStringLiteral("1b"));
    }
};

QTEST_MAIN(TestPendingRecord)
#include "tst_PendingRecord.moc"
