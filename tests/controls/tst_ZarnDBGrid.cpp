// The result data grid on a small item model, driven with real mouse and key events offscreen.
#include "controls/ZarnDBGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QtTest>

// Each test function gets a fresh five-by-three item model with cell texts such as "r3c2", a shown
// grid, three popup menus and a zeroed drag counter from init, and loses them again in cleanup.
class TestZarnDBGrid : public QObject
{
    Q_OBJECT

    QStandardItemModel *FModel = nullptr;
    TZarnDBGrid *FGrid = nullptr;
    // Each menu holds one action whose text names it, so a test can tell from the first action
    // which of the three the grid opened.
    QMenu *FTitle = nullptr, *FData = nullptr, *FIndicator = nullptr;
    // Counts calls to the drag runner installed in init, so a test sees where the grid would begin
    // a drag without running a real drag loop.
    int FDrags = 0;

    // Returns the centre of a cell in viewport coordinates; with three 60-pixel columns, column 1
    // starts at 60, so its centre x is 90.
    QPoint CellCenter(int row, int col) const
    {
        return QPoint(FGrid->columnViewportPosition(col) + FGrid->columnWidth(col) / 2,
                      FGrid->rowViewportPosition(row) + FGrid->rowHeight(row) / 2);
    }
    // A point 10 pixels under the bottom edge of the last row, in column 0, which hits the empty
    // viewport area below the data as long as every row fits above it.
    QPoint BelowLastRow() const
    {
        int last = FModel->rowCount() - 1;
        return QPoint(CellCenter(0, 0).x(), FGrid->rowViewportPosition(last) + FGrid->rowHeight(last) + 10);
    }
    // Takes the first button child of the grid as the corner where the two headers meet.
    QWidget *Corner() const { return FGrid->findChild<QAbstractButton *>(); }
    // Checks title, data and indicator menus in that order and returns the first visible one, or
    // null when none is showing.
    QMenu *OpenMenu() const
    {
        for (QMenu *m : {FTitle, FData, FIndicator})
            if (m && m->isVisible())
                return m;
        return nullptr;
    }
    // Null checks are needed because freedMenuIsDropped deletes the data menu and clears its
    // pointer.
    void CloseMenus()
    {
        for (QMenu *m : {FTitle, FData, FIndicator})
            if (m)
                m->hide();
    }

private slots:
    void init()
    {
        FModel = new QStandardItemModel(5, 3);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                FModel->setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        FGrid = new TZarnDBGrid;
        FGrid->setModel(FModel);
        FGrid->resize(400, 300);
        FGrid->move(20, 20);
        FGrid->show();
        // Coordinates from columnViewportPosition and rowViewportPosition only mean something once
        // the window is laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(FGrid));
        FTitle = new QMenu;
        FTitle->addAction("title");
        FData = new QMenu;
        FData->addAction("data");
        FIndicator = new QMenu;
        FIndicator->addAction("indicator");
        FDrags = 0;
        // The drag runner is set through a static call, so cleanup has to reset it before this
        // test object and its counter go away.
        TZarnDBGrid::SetDragRunner([this](TZarnDBGrid *) { ++FDrags; });
    }
    void cleanup()
    {
        TZarnDBGrid::SetDragRunner({});
        // The grid goes before the model so it is never left viewing a deleted model; deleting the
        // already cleared FData pointer does nothing.
        delete FGrid;
        delete FModel;
        delete FTitle;
        delete FData;
        delete FIndicator;
    }

    // CurRow counts from 1, so the first row, current by default, reads as 1.
    void defaults()
    {
        QCOMPARE(FGrid->DragMode(), dmeRecord);
        QVERIFY(!FGrid->HasPopup());
        QVERIFY(!FGrid->RowSelect());
        QVERIFY(!FGrid->DropJump);
        QCOMPARE(FGrid->CurRow(), 1);
        QCOMPARE(FGrid->currentIndex(), FModel->index(0, 0));
    }

    // Each row gives the area pressed, whether the title and indicator menus are set besides the
    // data menu, and the text of the menu expected to open, empty for none. The empty area below
    // the rows and to the right of the last title falls under the data menu; titles, the indicator
    // column and the corner never fall back to it.
    void popupByArea_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<bool>("allMenus");
        QTest::addColumn<QString>("opened");
        QTest::newRow("data cell, data only") << "cell" << false << "data";
        QTest::newRow("below last row, data only") << "below" << false << "data";
        QTest::newRow("right of last title, data only") << "titleEmpty" << false << "data";
        QTest::newRow("title, data only") << "title" << false << "";
        QTest::newRow("indicator, data only") << "indicator" << false << "";
        QTest::newRow("corner, data only") << "corner" << false << "";
        QTest::newRow("corner, all") << "corner" << true << "";
        QTest::newRow("title, all") << "title" << true << "title";
        QTest::newRow("indicator, all") << "indicator" << true << "indicator";
        QTest::newRow("cell, all") << "cell" << true << "data";
    }
    void popupByArea()
    {
        QFETCH(QString, area);
        QFETCH(bool, allMenus);
        QFETCH(QString, opened);
        // Three 60-pixel columns take 180 of the 400 pixels, which leaves an empty stretch of
        // header on the right for the titleEmpty case.
        FGrid->setColumnWidth(0, 60);
        FGrid->setColumnWidth(1, 60);
        FGrid->setColumnWidth(2, 60);
        FGrid->SetPopupData(FData);
        if (allMenus) {
            FGrid->SetPopupTitle(FTitle);
            FGrid->SetPopupIndicator(FIndicator);
        }
        // Header areas are pressed on their own viewports, so each position is local to the widget
        // that receives the press.
        QWidget *target = FGrid->viewport();
        QPoint pos;
        if (area == "cell") {
            pos = CellCenter(3, 2);
        } else if (area == "below") {
            pos = BelowLastRow();
        } else if (area == "title") {
            target = FGrid->horizontalHeader()->viewport();
            pos = QPoint(CellCenter(0, 1).x(), target->height() / 2);
        } else if (area == "titleEmpty") {
            target = FGrid->horizontalHeader()->viewport();
            pos = QPoint(target->width() - 5, target->height() / 2);
        } else if (area == "indicator") {
            target = FGrid->verticalHeader()->viewport();
            pos = QPoint(target->width() / 2, CellCenter(2, 0).y());
        } else {
            target = Corner();
            QVERIFY(target);
            pos = QPoint(target->width() / 2, target->height() / 2);
        }
        // The menu is checked while the button is still held, so the grid has to show it on the
        // press and without a blocking loop.
        QTest::mousePress(target, Qt::RightButton, {}, pos);
        QMenu *menu = OpenMenu();
        if (opened.isEmpty()) {
            // On failure, the message carries the text of the menu that opened when none should
            // have.
            QVERIFY2(!menu, qPrintable(menu ? menu->actions().first()->text() : QString()));
        } else {
            QVERIFY(menu);
            QCOMPARE(menu->actions().first()->text(), opened);
            // The menu is expected exactly at the global position of the press.
            QCOMPARE(menu->pos(), target->mapToGlobal(pos));
        }
        QTest::mouseRelease(target, Qt::RightButton, {}, pos);
        CloseMenus();
        if (area == "cell") // a right press makes the cell current first
            QCOMPARE(FGrid->currentIndex(), FModel->index(3, 2));
    }

    // After the menu is deleted, the grid reports no popup and a null data menu, and a later right
    // press on a cell opens nothing.
    void freedMenuIsDropped()
    {
        FGrid->SetPopupData(FData);
        QVERIFY(FGrid->HasPopup());
        delete FData;
        FData = nullptr;
        QVERIFY(!FGrid->HasPopup());
        QVERIFY(!FGrid->PopupData());
        QTest::mousePress(FGrid->viewport(), Qt::RightButton, {}, CellCenter(1, 1));
        QVERIFY(!OpenMenu());
    }

    // MouseCoord takes grid coordinates, hence the viewport offset. Cell (row 2, column 1) yields
    // X 2 and Y 3, so both count from 1 with 0 kept for the title line and indicator column. A
    // point below the rows gives -1 and -1.
    void mouseCoordAreas()
    {
        QPoint vp = FGrid->viewport()->geometry().topLeft();
        TGridCoord c = FGrid->MouseCoord(vp + CellCenter(2, 1));
        QCOMPARE(c.X, 2);
        QCOMPARE(c.Y, 3);
        c = FGrid->MouseCoord(vp + BelowLastRow());
        QCOMPARE(c.X, -1);
        QCOMPARE(c.Y, -1);
        c = FGrid->MouseCoord(QPoint(FGrid->verticalHeader()->x() + 2, FGrid->horizontalHeader()->y() + 2));
        QCOMPARE(c.X, 0);
        QCOMPARE(c.Y, 0);
    }

    // FDrags rises only where the mode allows a drag; a click that does not drag still moves the
    // current cell.
    void dragStartByMode()
    {
        // indicator mode: a data cell only moves the current cell, the indicator column drags
        FGrid->SetDragMode(dmeIndicator);
        QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, {}, CellCenter(2, 1));
        QCOMPARE(FDrags, 0);
        QCOMPARE(FGrid->currentIndex(), FModel->index(2, 1));
        // x 4 lies inside the vertical header, that is, in the indicator column.
        QTest::mouseClick(FGrid->verticalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(4, CellCenter(3, 0).y()));
        QCOMPARE(FDrags, 1);
        QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, {}, BelowLastRow());
        QCOMPARE(FDrags, 2);
        QTest::mouseClick(FGrid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(CellCenter(0, 0).x(), 5));
        QCOMPARE(FDrags, 2);
        // record mode drags from any data row, manual never
        FGrid->SetDragMode(dmeRecord);
        QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, {}, CellCenter(1, 2));
        QCOMPARE(FDrags, 3);
        FGrid->SetDragMode(dmeManual);
        QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, {}, CellCenter(1, 2));
        QCOMPARE(FDrags, 3);
    }

    // Collects each drop reported through OnDragDropEx as its status, its offset and the dragged
    // values.
    void dropOwnRecord()
    {
        QList<std::tuple<TDropStatus, int, TDragItems>> drops;
        FGrid->OnDragDropEx = [&](QObject *sender, QObject *, int, int, TDropStatus status, int offset,
                                  const TDragItems &items) {
            QCOMPARE(sender, FGrid);
            drops.append({status, offset, items});
        };
        FGrid->DropJump = true;
        FGrid->setCurrentIndex(FModel->index(1, 1));
        FGrid->viewport()->repaint(); // the focused cell's drawing records its row
        QCOMPARE(FGrid->CurRow(), 2);
        QPoint vp = FGrid->viewport()->geometry().topLeft();
        // DoDragDrop takes grid coordinates. The grid itself as the source makes this a drop of
        // its own record.
        FGrid->DoDragDrop(FGrid, vp + CellCenter(1, 0));
        FGrid->DoDragDrop(FGrid, vp + CellCenter(3, 2));
        QCOMPARE(drops.size(), 2);
        QCOMPARE(std::get<0>(drops[0]), dsThisRec);
        QCOMPARE(std::get<1>(drops[0]), 0);
        QCOMPARE(std::get<0>(drops[1]), dsOtherRec);
        // With row 1 current, a drop on row 3 reports -2; DropJump then makes row 3 current.
        QCOMPARE(std::get<1>(drops[1]), -2);
        // The dragged values are the cells of the row that was current before the jump, in column
        // order.
        QCOMPARE(std::get<2>(drops[1]), TDragItems({"r1c0", "r1c1", "r1c2"}));
        QCOMPARE(FGrid->currentIndex().row(), 3);
        QCOMPARE(FGrid->CurRow(), 4);
        // something else dropped, without jumping
        FGrid->DropJump = false;
        QObject other;
        // A source other than the grid is reported as dsOtherObj, and with DropJump off the
        // current row stays at 3.
        FGrid->DoDragDrop(&other, vp + CellCenter(0, 0));
        QCOMPARE(std::get<0>(drops[2]), dsOtherObj);
        QCOMPARE(std::get<1>(drops[2]), -3);
        QCOMPARE(FGrid->currentIndex().row(), 3);
    }

    // The grid accepts a data cell and refuses the area below the rows and the title line.
    // OnDragOver receives that verdict in accept and may overturn it, which the inverting handler
    // shows.
    void dragOverRefusesTitleAndOutside()
    {
        QPoint vp = FGrid->viewport()->geometry().topLeft();
        QVERIFY(FGrid->DoDragOver(FGrid, vp + CellCenter(2, 2)));
        QVERIFY(!FGrid->DoDragOver(FGrid, vp + BelowLastRow()));
        QVERIFY(!FGrid->DoDragOver(
            FGrid, QPoint(CellCenter(0, 1).x() + vp.x(), FGrid->horizontalHeader()->y() + 2)));
        FGrid->OnDragOver = [](QObject *, QObject *, int, int, bool &accept) { accept = !accept; };
        QVERIFY(!FGrid->DoDragOver(FGrid, vp + CellCenter(2, 2)));
        QVERIFY(FGrid->DoDragOver(FGrid, vp + BelowLastRow()));
    }

    // A right press on the indicator keeps row select and whole-row selection. A key press in the
    // grid clears dgRowSelect before OnKeyDown runs and leaves dgEditing set.
    void rowSelectSwitching()
    {
        FGrid->SetRowSelect(true);
        bool rowSelectInHandler = true;
        // Records the state of the flag at the moment the handler is called.
        FGrid->OnKeyDown = [&](QObject *, int &, Qt::KeyboardModifiers) {
            rowSelectInHandler = FGrid->Options().testFlag(dgRowSelect);
        };
        QTest::mousePress(FGrid->verticalHeader()->viewport(), Qt::RightButton, {},
                          QPoint(4, CellCenter(1, 0).y()));
        QVERIFY(FGrid->Options().testFlag(dgRowSelect));
        QCOMPARE(FGrid->selectionBehavior(), QAbstractItemView::SelectRows);
        FGrid->setFocus();
        QTest::keyClick(FGrid, Qt::Key_Down);
        QVERIFY(!rowSelectInHandler);
        QVERIFY(FGrid->Options().testFlag(dgEditing));
        FGrid->SetRowSelect(false);
        QVERIFY(!FGrid->Options().testFlag(dgRowSelect));
    }

    // Setting the key to 0 in the handler stops the grid from moving; an untouched Up still moves
    // from row 1 to 0, and both keys reach the handler in order.
    void keyHandlerRunsAfterOwnStepAndMayEatKey()
    {
        QList<int> keys;
        FGrid->OnKeyDown = [&](QObject *, int &key, Qt::KeyboardModifiers) {
            keys.append(key);
            if (key == Qt::Key_Down)
                key = 0;
        };
        FGrid->setFocus();
        FGrid->setCurrentIndex(FModel->index(1, 0));
        QTest::keyClick(FGrid, Qt::Key_Down);
        QCOMPARE(FGrid->currentIndex().row(), 1);
        QTest::keyClick(FGrid, Qt::Key_Up);
        QCOMPARE(FGrid->currentIndex().row(), 0);
        QCOMPARE(keys, QList<int>({Qt::Key_Down, Qt::Key_Up}));
    }

    // One repaint draws all 15 cells through the hook. Each is stored as row times 10 plus column,
    // so the focused cell (4, 2) is 42. Drawing that cell also sets CurRow to 5.
    void cellDrawingHook()
    {
        QList<QPair<int, TGridDrawState>> drawn;
        FGrid->OnDrawColumnCell = [&](QObject *, QPainter *canvas, const QRect &rect, int dataCol,
                                      const QModelIndex &index, TGridDrawState state) {
            QVERIFY(canvas && rect.isValid());
            QCOMPARE(index.column(), dataCol);
            drawn.append({index.row() * 10 + dataCol, state});
        };
        FGrid->setCurrentIndex(FModel->index(4, 2));
        FGrid->viewport()->repaint();
        QCOMPARE(drawn.size(), 15);
        int focused = 0;
        for (auto &[cell, state] : drawn)
            if (state & gdFocused) {
                ++focused;
                QCOMPARE(cell, 42);
            }
        QCOMPARE(focused, 1);
        QCOMPARE(FGrid->CurRow(), 5);
    }

    // One notch up, 120, moves the current row from 2 to 1 and calls the handler, which leaves
    // handled false. The down handler sets handled, so the row stays at 1.
    void wheelMovesOneRecordUnlessHandled()
    {
        int ups = 0;
        FGrid->OnMouseWheelUp = [&](QObject *, Qt::KeyboardModifiers, const QPoint &, bool &) { ++ups; };
        FGrid->OnMouseWheelDown = [&](QObject *, Qt::KeyboardModifiers, const QPoint &, bool &handled) {
            handled = true;
        };
        FGrid->setCurrentIndex(FModel->index(2, 0));
        QPoint p = CellCenter(2, 0);
        QWheelEvent up(p, FGrid->viewport()->mapToGlobal(p), {}, QPoint(0, 120), Qt::NoButton, {},
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(FGrid->viewport(), &up);
        QCOMPARE(ups, 1);
        QCOMPARE(FGrid->currentIndex().row(), 1);
        QWheelEvent down(p, FGrid->viewport()->mapToGlobal(p), {}, QPoint(0, -120), Qt::NoButton, {},
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(FGrid->viewport(), &down);
        QCOMPARE(FGrid->currentIndex().row(), 1);
    }
};

int main(int argc, char **argv)
{
    // QTest drives real widgets here, which needs a QApplication rather than a core application.
    QApplication app(argc, argv);
    TestZarnDBGrid t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ZarnDBGrid.moc"
