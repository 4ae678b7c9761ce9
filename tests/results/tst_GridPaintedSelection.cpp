// What the main window's result grid draws selected is what the record commands act on, with the
// keyboard focus where a user leaves it (in the SQL editor after a run): Ctrl+click on indicators,
// Shift+click and a drag over cells, the top-left corner. Ctrl+C copies and Ctrl+Delete deletes
// exactly the records drawn selected (or the current cell's record when none is), checked through
// a second connection on SQLite and PostgreSQL.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/data/RecordSelection.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QHeaderView>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

// What the user does with the mouse on the grid while the editor holds the focus.
enum TGesture { gCtrlIndicators, gShiftIndicator, gShiftCell, gDragCells, gCorner };

} // namespace

Q_DECLARE_METATYPE(TGesture)

class TestGridPaintedSelection : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QString FDsn;

    TZarnDBGrid *Grid() { return Form1->DBGrid1; }
    QPoint IndicatorPoint(int row)
    {
        QHeaderView *vh = Grid()->verticalHeader();
        return QPoint(vh->width() / 2, vh->sectionViewportPosition(row) + vh->sectionSize(row) / 2);
    }
    QPoint CellPoint(int row, int column)
    {
        return Grid()->visualRect(Grid()->model()->index(row, column)).center();
    }
    // The rows drawn selected: the selected records while the mode is on, else the rows of the
    // cells the view draws selected.
    QList<int> PaintedRows()
    {
        QList<int> rows;
        const int n = Grid()->model()->rowCount();
        for (int r = 0; r < n; ++r) {
            bool painted = Grid()->RowSelected(r);
            if (!(Grid()->Options() & dgMultiSelect))
                for (int c = 0; c < Grid()->model()->columnCount(); ++c)
                    painted = painted || Grid()->selectionModel()->isSelected(Grid()->model()->index(r, c));
            if (painted)
                rows << r;
        }
        return rows;
    }
    int PaintedCells()
    {
        return Grid()->Options() & dgMultiSelect ? 0 : int(Grid()->selectionModel()->selectedIndexes().size());
    }
    QStringList Ids()
    {
        auto c = OpenChecker(FDsn);
        zarn::TQuery q(c.get());
        q.SetSQL({"SELECT id FROM ps ORDER BY id"});
        q.Open();
        QStringList ids;
        for (q.First(); !q.Eof(); q.Next())
            ids << q.Fields(0)->AsString();
        return ids;
    }
    // The program after a run with Ctrl+Enter: the result shown, the focus in the editor.
    void Start()
    {
        FHome->Start();
        Form1->show();
        ConnectProgram(FDsn, 0);
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->Memo->SetLines({"SELECT id, name FROM ps ORDER BY id"});
        Form1->Memo->setFocus();
        QTest::keyClick(Form1->Memo, Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Form1->Query1->RecordCount(), 5);
        Form1->Memo->setFocus();
        QVERIFY(Form1->Memo->hasFocus());
        TPrompt::Instance().Clear();
    }
    void Gesture(TGesture gesture)
    {
        QWidget *indicators = Grid()->verticalHeader()->viewport();
        switch (gesture) {
        case gCtrlIndicators:
            QTest::mouseClick(indicators, Qt::LeftButton, Qt::ControlModifier, IndicatorPoint(1));
            QTest::mouseClick(indicators, Qt::LeftButton, Qt::ControlModifier, IndicatorPoint(3));
            break;
        case gShiftIndicator:
            QTest::mouseClick(indicators, Qt::LeftButton, {}, IndicatorPoint(1));
            QTest::mouseClick(indicators, Qt::LeftButton, Qt::ShiftModifier, IndicatorPoint(3));
            break;
        case gShiftCell:
            QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellPoint(1, 0));
            QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellPoint(3, 1));
            break;
        case gDragCells:
            QTest::mousePress(Grid()->viewport(), Qt::LeftButton, {}, CellPoint(1, 0));
            QTest::mouseMove(Grid()->viewport(), CellPoint(2, 1));
            QTest::mouseMove(Grid()->viewport(), CellPoint(3, 1));
            QTest::mouseRelease(Grid()->viewport(), Qt::LeftButton, {}, CellPoint(3, 1));
            break;
        case gCorner: {
            auto *corner = Grid()->findChild<QAbstractButton *>();
            QVERIFY(corner);
            QTest::mouseClick(corner, Qt::LeftButton);
            break;
        }
        }
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        FDsn = QString(QTest::currentDataTag()).startsWith("postgresql") ? PgDsn() : SqliteDsn();
        auto c = OpenChecker(FDsn);
        c->Execute("DROP TABLE IF EXISTS ps");
        c->Execute("CREATE TABLE ps (id INTEGER PRIMARY KEY, name VARCHAR(10))");
        for (int i = 1; i <= 5; ++i)
            c->Execute(QStringLiteral("INSERT INTO ps VALUES (%1, 'n%1')").arg(i));
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { FHome.reset(); }
    void cleanupTestCase()
    {
        for (const QString &dsn : {SqliteDsn(), PgDsn()})
            OpenChecker(dsn)->Execute("DROP TABLE IF EXISTS ps");
    }

    void paintedIsActedOn_data()
    {
        QTest::addColumn<TGesture>("gesture");
        for (const char *db : {"sqlite", "postgresql"}) {
            QTest::addRow("%s: Ctrl+click on two indicators", db) << gCtrlIndicators;
            QTest::addRow("%s: Shift+click on an indicator", db) << gShiftIndicator;
            QTest::addRow("%s: Shift+click on a cell", db) << gShiftCell;
            QTest::addRow("%s: drag over cells", db) << gDragCells;
            QTest::addRow("%s: top-left corner", db) << gCorner;
        }
    }
    void paintedIsActedOn()
    {
        QFETCH(TGesture, gesture);
        Start();
        Gesture(gesture);
        const QList<int> painted = PaintedRows();
        const int current = Grid()->currentIndex().row();
        QVERIFY(current >= 0);
        const bool records = (Grid()->Options() & dgMultiSelect) && !Grid()->SelectedRows().IsEmpty();
        if (!records) {
            // Nothing but the current cell is drawn selected.
            QCOMPARE(painted, QList<int>{current});
            QCOMPARE(PaintedCells(), 1);
        }

        // Ctrl+C copies what is drawn: the selected records, else the current cell.
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        if (records) {
            QStringList lines{"id\tname"};
            for (int r : painted)
                lines << QStringLiteral("%1\tn%1").arg(r + 1);
            QCOMPARE(copied, lines.join("\r\n") + "\r\n");
        } else {
            QCOMPARE(copied, Grid()->model()->index(current, Grid()->currentIndex().column()).data().toString());
        }

        // Ctrl+Delete deletes what is drawn, after one question.
        TPrompt::Instance().QueueYes();
        QTest::keyClick(Grid(), Qt::Key_Delete, Qt::ControlModifier);
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QStringList left{"1", "2", "3", "4", "5"};
        for (int r : painted)
            left.removeOne(QString::number(r + 1));
        QCOMPARE(Ids(), left);
        QCOMPARE(Form1->Query1->RecordCount(), int(left.size()));
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestGridPaintedSelection t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_GridPaintedSelection.moc"
