// The result grid over a real result set on SQLite: the current row and the current record follow
// each other, a column move moves the field, a drop hands over the dragged record's values.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Query.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QHeaderView>
#include <QtTest>

using namespace ZarnTest;

// All tests share one SQLite table of 30 rows. Each test gets a new query, model and grid, opened
// in init and freed in cleanup.
class TestZarnDBGridData : public QObject
{
    Q_OBJECT

    std::unique_ptr<zarn::TConnection> FConnection;
    std::unique_ptr<zarn::TQuery> FQuery;
    zarn::TDataSetModel *FModel = nullptr;
    TZarnDBGrid *FGrid = nullptr;

private slots:
    // Rebuilds the table with ids 1 to 30, names n1 to n30 and amounts 1.5 to 30.5.
    void initTestCase()
    {
        InitOdbc();
        FConnection = OpenChecker(SqliteDsn());
        FConnection->Execute("DROP TABLE IF EXISTS gd_t");
        FConnection->Execute(
            "CREATE TABLE gd_t (id INTEGER PRIMARY KEY, name VARCHAR(20), amount NUMERIC(10,2))");
        for (int i = 1; i <= 30; ++i)
            FConnection->Execute(QStringLiteral("INSERT INTO gd_t VALUES (%1, 'n%1', %1.5)").arg(i));
    }
    void init()
    {
        FQuery = std::make_unique<zarn::TQuery>(FConnection.get());
        FQuery->SetSQL({"SELECT id, name, amount FROM gd_t ORDER BY id"});
        FModel = new zarn::TDataSetModel;
        FModel->SetDataSet(FQuery.get());
        FGrid = new TZarnDBGrid;
        FGrid->setModel(FModel);
        FGrid->resize(400, 300);
        FGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(FGrid));
        // The query is opened after the grid is shown, and the first row is expected to become
        // current once the rows arrive.
        FQuery->Open();
        QVERIFY(FModel->rowCount() > 0);
        QCOMPARE(FGrid->currentIndex().row(), 0);
    }
    void cleanup()
    {
        // The grid goes before the model and the model before the query it was given.
        delete FGrid;
        delete FModel;
        FQuery.reset();
    }
    void cleanupTestCase() { FConnection.reset(); }

    void rowAndRecordFollowEachOther()
    {
        FGrid->setCurrentIndex(FModel->index(4, 1));
        // RecNo counts from 1, so row 4 matches record 5.
        QCOMPARE(FQuery->RecNo(), 5);
        FQuery->Next();
        FQuery->Next();
        // Pending events run before the grid is checked against the record reached; two Next calls
        // from record 5 land on record 7, row 6, in the same column.
        QCoreApplication::processEvents();
        QCOMPARE(FGrid->currentIndex().row(), 6);
        QCOMPARE(FGrid->currentIndex().column(), 1);
        QWheelEvent down(QPointF(10, 10), FGrid->viewport()->mapToGlobal(QPoint(10, 10)), {}, QPoint(0, -120),
                         Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FGrid->viewport(), &down);
        // One wheel notch down moves the record from 7 to 8 and the grid to row 7.
        QCOMPARE(FQuery->RecNo(), 8);
        QCOMPARE(FGrid->currentIndex().row(), 7);
    }

    void columnMoveMovesTheField()
    {
        FGrid->setColumnWidth(0, 40);
        FGrid->setColumnWidth(2, 90);
        // After the move the fields read name, amount, id. The header's visual order is back to
        // identity, so the move lives in the field order and the widths go with it: id at column 2
        // keeps 40 and amount at column 1 keeps 90.
        FGrid->horizontalHeader()->moveSection(0, 2); // as a drag of the title would
        QCOMPARE(FQuery->Fields(0)->FieldName(), QString("name"));
        QCOMPARE(FQuery->Fields(2)->FieldName(), QString("id"));
        QCOMPARE(FGrid->horizontalHeader()->visualIndex(2), 2);
        QCOMPARE(FModel->headerData(2, Qt::Horizontal).toString(), QString("id"));
        QCOMPARE(FGrid->columnWidth(2), 40);
        QCOMPARE(FGrid->columnWidth(1), 90);
    }

    void titleDragMovesTheField()
    {
        QHeaderView *hh = FGrid->horizontalHeader();
        const int y = hh->height() / 2;
        const QPoint from(hh->sectionViewportPosition(0) + 10, y);
        // The end point lies 5 pixels inside the right edge of the third title. The 10-pixel steps
        // give the header a continuous drag.
        const QPoint to(hh->sectionViewportPosition(2) + hh->sectionSize(2) - 5, y);
        QTest::mousePress(hh->viewport(), Qt::LeftButton, {}, from);
        for (int x = from.x(); x <= to.x(); x += 10)
            QTest::mouseMove(hh->viewport(), QPoint(x, y));
        QTest::mouseMove(hh->viewport(), to);
        QTest::mouseRelease(hh->viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(FQuery->Fields(2)->FieldName(), QString("id"));
        QCOMPARE(hh->visualIndex(2), 2);
    }

    // While a loop holds the data set's controls, the grid neither follows nor sees new records;
    // the records come in one insertion at the end and the grid follows the record reached. A
    // removal among the rows shown brings the held ones first.
    void heldControls()
    {
        FGrid->setCurrentIndex(FModel->index(2, 1));
        int inserts = 0;
        connect(FModel, &QAbstractItemModel::rowsInserted, this, [&] { ++inserts; });
        {
            // While hold lives, the three appended records do not reach the model: 30 rows, no
            // insertion signal and row 2 stays current.
            zarn::TControlsDisabled hold(FQuery.get());
            for (int i = 0; i < 3; ++i) {
                FQuery->Append();
                FQuery->Fields(0)->SetAsString(QString::number(100 + i));
                FQuery->Post();
            }
            QCoreApplication::processEvents();
            QCOMPARE(FModel->rowCount(), 30);
            QCOMPARE(FGrid->currentIndex().row(), 2);
            QCOMPARE(inserts, 0);
        }
        // Ending the hold delivers the three records in a single insertion, and the grid moves to
        // the last one, row 32, whose id is 102.
        QCOMPARE(FModel->rowCount(), 33);
        QCOMPARE(inserts, 1);
        QCoreApplication::processEvents();
        QCOMPARE(FGrid->currentIndex().row(), 32);
        QCOMPARE(FModel->data(FModel->index(32, 0)).toString(), QString("102"));
        {
            zarn::TControlsDisabled hold(FQuery.get());
            FQuery->Append();
            FQuery->Fields(0)->SetAsString("200");
            FQuery->Post();
            FQuery->SetRecNo(1);
            // Deleting record 1 lies among the shown rows, so the held append comes in first: 33
            // plus 1 minus 1 rows, with id 2 now at row 0.
            FQuery->Delete();
            QCOMPARE(FModel->rowCount(), 33);
            QCOMPARE(FModel->data(FModel->index(0, 0)).toString(), QString("2"));
        }
        QCOMPARE(FModel->rowCount(), 33);
        QCOMPARE(FModel->data(FModel->index(32, 0)).toString(), QString("200"));
        // Restores the original 30 rows for the tests that follow.
        for (int id : {100, 101, 102, 200})
            FConnection->Execute(QStringLiteral("DELETE FROM gd_t WHERE id = %1").arg(id));
        FConnection->Execute("INSERT INTO gd_t VALUES (1, 'n1', 1.5)");
    }

    void dropJumpHandsOverTheRecord()
    {
        TDragItems items;
        int offset = 0;
        FGrid->OnDragDropEx = [&](QObject *, QObject *, int, int, TDropStatus, int o, const TDragItems &i) {
            offset = o;
            items = i;
        };
        FGrid->DropJump = true;
        // The repaint lets the grid record its current row, 0, before the drop.
        FGrid->viewport()->repaint();
        const QPoint target = FGrid->viewport()->geometry().topLeft() +
                              QPoint(FGrid->columnViewportPosition(0) + 5, FGrid->rowViewportPosition(3) + 3);
        FGrid->DoDragDrop(FGrid, target);
        // Dropping on row 3 from row 0 reports -3 and hands over record 1's values, then moves the
        // query to record 4.
        QCOMPARE(offset, -3);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].toLongLong(), 1);
        QCOMPARE(items[1].toString(), QString("n1"));
        QCOMPARE(FQuery->RecNo(), 4);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestZarnDBGridData t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ZarnDBGridData.moc"
