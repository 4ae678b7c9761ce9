// The main window's tool windows and its smallest size, through the real windows: the variables
// window and the column chooser are owned by the main window (kept above it); a value still being
// typed in the variables window reaches its variable whatever is pressed next (変数追加, 実行 in
// either window), checked by what the query returns on SQLite and PostgreSQL; at the main window's
// smallest size every control of its top panel and every status panel is inside it, the boxes and the panels' texts whole.
#include "editing/VariablesWindow.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "results/ColumnChooser.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

// What is pressed while the value is still being typed.
enum TNext { nRunHere, nRunInMain, nAddThenRun };

} // namespace

Q_DECLARE_METATYPE(TNext)

class TestToolWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    void Start()
    {
        FHome->Start();
        Form1->show();
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    int RowOf(const QString &name)
    {
        for (int r = 0; r < Form13->valList->rowCount(); ++r)
            if (Form13->valList->item(r, 0)->text() == name)
                return r;
        return -1;
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup() { FHome.reset(); }
    void cleanupTestCase()
    {
        for (const QString &dsn : {SqliteDsn(), PgDsn()})
            OpenChecker(dsn)->Execute("DROP TABLE IF EXISTS tw");
    }

    // Both tool windows are owned by the main window: their window system window is transient
    // for the main window's, so the window manager keeps them above it.
    void ownedByMainWindow()
    {
        Start();
        Form1->btnValList->click();
        Form1->BtnColShow->click();
        for (QWidget *w : {static_cast<QWidget *>(Form13), static_cast<QWidget *>(Form8)}) {
            QVERIFY(w->isVisible());
            QCOMPARE(w->parentWidget(), static_cast<QWidget *>(Form1));
            QCOMPARE(w->windowType(), Qt::Tool);
            QVERIFY(w->windowHandle());
            QCOMPARE(w->windowHandle()->transientParent(), Form1->windowHandle());
        }
        // The main window active again: the tool windows stay shown.
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QVERIFY(Form13->isVisible() && Form8->isVisible());
    }

    void typedValueReachesVariable_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<TNext>("next");
        for (const char *db : {"sqlite", "postgresql"}) {
            QTest::addRow("%s: 実行 in the variables window", db) << db << nRunHere;
            QTest::addRow("%s: 実行 in the main window", db) << db << nRunInMain;
            QTest::addRow("%s: 変数追加, then 実行", db) << db << nAddThenRun;
        }
    }
    void typedValueReachesVariable()
    {
        QFETCH(QString, db);
        QFETCH(TNext, next);
        const QString dsn = db == "postgresql" ? PgDsn() : SqliteDsn();
        {
            auto c = OpenChecker(dsn);
            c->Execute("DROP TABLE IF EXISTS tw");
            c->Execute("CREATE TABLE tw (id INTEGER, name VARCHAR(10))");
            c->Execute("INSERT INTO tw VALUES (1, 'one')");
            c->Execute("INSERT INTO tw VALUES (2, 'two')");
        }
        Start();
        ConnectProgram(dsn, 0);
        Form1->chkVals->setChecked(true);
        Form1->FValuesList = {"WANTED="};
        Form1->Memo->SetLines({"SELECT name FROM tw WHERE id = WANTED"});
        Form1->btnValList->click();
        QVERIFY(Form13->isVisible());
        const int r = RowOf("WANTED");
        QVERIFY(r >= 0);
        // The value typed with real keys, its editor left open.
        Form13->activateWindow();
        Form13->valList->setFocus();
        Form13->valList->setCurrentCell(r, 1);
        QTest::keyClick(Form13->valList, Qt::Key_2);
        auto *editor = Form13->valList->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), QString("2"));
        TPrompt::Instance().Clear();
        switch (next) {
        case nRunHere:
            QTest::mouseClick(Form13->btnExec, Qt::LeftButton);
            break;
        case nRunInMain:
            QTest::mouseClick(Form1->BtnExec, Qt::LeftButton);
            break;
        case nAddThenRun:
            TPrompt::Instance().QueueInput(true, "OTHER");
            QTest::mouseClick(Form13->btnAdd, Qt::LeftButton);
            QTest::mouseClick(Form13->btnExec, Qt::LeftButton);
            QVERIFY(Form1->FValuesList.contains("OTHER="));
            break;
        }
        QVERIFY(Form1->FValuesList.contains("WANTED=2"));
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->RecordCount(), 1);
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("two"));
    }

    // At the smallest size the window can take, every control of the top panel and every status
    // panel is inside the window and as wide as its text needs.
    void smallestSizeKeepsControls()
    {
        Start();
        Form1->SetStatusText(1, "99999/999");
        Form1->SetStatusText(3, "9999.9s");
        Form1->SetStatusText(7, "999/999");
        Form1->resize(1, 1);
        QCoreApplication::processEvents();
        QVERIFY(Form1->width() <= 700);
        const QRect window = Form1->rect();
        for (QWidget *w : Form1->Panel1->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(Form1) || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)))
                continue;
            const QRect at(w->mapTo(Form1, QPoint(0, 0)), w->size());
            QVERIFY2(window.contains(at), qPrintable(w->objectName()));
            // A box shows its whole text.
            if (qobject_cast<QCheckBox *>(w))
                QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
        }
        for (int p = 0; p < 9; ++p) {
            QLabel *panel = Form1->StatusPanel(p);
            const QRect at(panel->mapTo(Form1, QPoint(0, 0)), panel->size());
            QVERIFY2(window.contains(at), qPrintable(QString::number(p)));
            QVERIFY2(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width(),
                     qPrintable(panel->text()));
        }
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestToolWindows t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ToolWindows.moc"
