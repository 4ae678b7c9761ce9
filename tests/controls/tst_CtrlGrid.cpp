// The control grid and its in-cell check box, driven with real key and mouse events offscreen.
#include "controls/CkBoxCel.h"
#include "controls/CtrlGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

// Counts the key presses that reach a widget.
class TKeyCounter : public QObject
{
public:
    TKeyCounter(QWidget *w, int &count) : FCount(count) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        FCount += e->type() == QEvent::KeyPress;
        return false;
    }

private:
    int &FCount;
};

class TestCtrlGrid : public QObject
{
    Q_OBJECT

    // A window holding a grid of 8 columns and 6 rows (row 0 the titles) and the controls it hosts,
    // all children of the same panel.
    QWidget *FWindow = nullptr;
    TCtrlGrid *FGrid = nullptr;
    TCheckBoxCell *FCheck = nullptr;
    QLineEdit *FEdit = nullptr;
    QPushButton *FButton = nullptr;
    QStringList FEvents;

    QPoint CellCenter(int col, int row) const
    {
        const QRect r = FGrid->CellRectFull(col, row);
        return FGrid->viewport()->mapFrom(FGrid, r.center());
    }
    void ClickCell(int col, int row)
    {
        QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(col, row));
    }
    // The grid's own painting of a cell, without the hosted control over it.
    QImage CellImage(int col, int row)
    {
        const QRect r = FGrid->CellRectFull(col, row);
        return FGrid->grab(r).toImage();
    }

private slots:
    void init()
    {
        FWindow = new QWidget;
        auto *layout = new QVBoxLayout(FWindow);
        FGrid = new TCtrlGrid(FWindow);
        layout->addWidget(FGrid);
        FGrid->SetColCount(8);
        FGrid->SetRowCount(6);
        FGrid->SetDefaultRowHeight(20);
        for (int c = 0; c < 8; ++c)
            FGrid->SetColWidths(c, 40);
        FCheck = new TCheckBoxCell(FWindow);
        FEdit = new QLineEdit(FWindow);
        FButton = new QPushButton("Go", FWindow);
        FEvents.clear();
        FGrid->OnControlShow = [this](QObject *, QWidget *ctrl, const QString &text) {
            FEvents << "show " + ctrl->objectName() + " " + text;
        };
        FGrid->OnControlHide = [this](QObject *, int c, int r, QWidget *ctrl, QString &text) {
            FEvents << QString("hide %1,%2 %3 %4").arg(c).arg(r).arg(ctrl->objectName(), text);
        };
        FCheck->setObjectName("check");
        FEdit->setObjectName("edit");
        FButton->setObjectName("button");
        for (QWidget *w :
             {static_cast<QWidget *>(FCheck), static_cast<QWidget *>(FEdit), static_cast<QWidget *>(FButton)})
            w->hide();
        FWindow->resize(400, 200);
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowActive(FWindow));
        FGrid->setFocus();
        FGrid->FocusCell(0, 1);
    }
    void cleanup()
    {
        delete FWindow;
        FWindow = nullptr;
    }

    void patterns_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("index");
        QTest::newRow("first registered wins") << 6 << 3 << 0;
        QTest::newRow("whole row") << 2 << 3 << 1;
        QTest::newRow("whole column") << 6 << 5 << 0;
        QTest::newRow("last column") << 7 << 1 << 2;
        QTest::newRow("before the last row") << 0 << 4 << 3;
        QTest::newRow("nothing") << 0 << 1 << -1;
    }
    void patterns()
    {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(int, index);
        FGrid->Ctrls().Add(6, -1, FCheck, QString());
        FGrid->Ctrls().Add(-1, 3, FEdit, QString());
        FGrid->Ctrls().Add(-2, -1, FButton, QString());
        FGrid->Ctrls().Add(-1, -3, FEdit, QString());
        QCOMPARE(FGrid->FindIndex(col, row), index);
    }

    // -2 follows the last column as columns come and go.
    void lastColumnFollows()
    {
        FGrid->Ctrls().Add(-2, -1, FCheck, "d");
        QCOMPARE(FGrid->FindCtrl(7, 1), static_cast<QWidget *>(FCheck));
        FGrid->SetColCount(10);
        QCOMPARE(FGrid->FindCtrl(7, 1), nullptr);
        QCOMPARE(FGrid->FindCtrl(9, 1), static_cast<QWidget *>(FCheck));
        FGrid->SetColCount(3);
        QCOMPARE(FGrid->FindCtrl(2, 1), static_cast<QWidget *>(FCheck));
        QCOMPARE(FGrid->GetItemText(2, 1), QString("d"));
        QCOMPARE(FGrid->Ctrls().Items(0).Col, -2);
    }

    // Registering a control for the current cell shows it at once over that cell, with the cell's text.
    void registerShowsAtOnce()
    {
        FGrid->SetCells(1, 2, "1");
        FGrid->FocusCell(1, 2);
        QVERIFY(!FCheck->isVisible());
        FGrid->Ctrls().Add(1, -1, FCheck, QString());
        QVERIFY(FCheck->isVisible());
        QVERIFY(FCheck->Checked());
        QCOMPARE(FGrid->CurrentControl(), static_cast<QWidget *>(FCheck));
        const QRect cell = FGrid->CellRect(1, 2);
        const QPoint tl = FWindow->mapFromGlobal(FGrid->mapToGlobal(cell.topLeft()));
        QCOMPARE(FCheck->geometry(), QRect(tl.x() - 1, tl.y() - 1, cell.width() + 2, cell.height() + 2));
        QCOMPARE(FEvents, QStringList({"show check 1"}));
    }

    // A click on a check box cell that is not current selects it and lays the box over it; the next
    // click on the box flips it, and the cell changes only through the owner's click handler.
    void checkCellClicks()
    {
        FGrid->Ctrls().Add(1, -1, FCheck, QString());
        FGrid->SetCells(1, 3, "0");
        int clicks = 0;
        FCheck->OnClick = [&](QObject *) {
            ++clicks;
            FGrid->SetCells(FGrid->Col(), FGrid->Row(), FCheck->Text());
        };
        ClickCell(1, 3);
        QCOMPARE(FGrid->Col(), 1);
        QCOMPARE(FGrid->Row(), 3);
        QVERIFY(FCheck->isVisible());
        QVERIFY(!FCheck->Checked());
        QCOMPARE(clicks, 0);
        QTest::mouseClick(FCheck, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(FCheck->Checked());
        QCOMPARE(FGrid->Cells(1, 3), QString("1"));
        // Space on the grid with the box current clicks it too.
        FGrid->setFocus();
        QTRY_VERIFY(FCheck->isVisible());
        QTest::keyClick(FGrid, Qt::Key_Space);
        QCOMPARE(clicks, 2);
        QCOMPARE(FGrid->Cells(1, 3), QString("0"));
        // Space in the focused box: its own toggle, consumed before the owner's key handler.
        int keys = 0;
        FCheck->OnKeyDown = [&](QObject *, int &, Qt::KeyboardModifiers) { ++keys; };
        FCheck->setFocus();
        QTest::keyClick(FCheck, Qt::Key_Space);
        QCOMPARE(clicks, 3);
        QCOMPARE(keys, 0);
        QTest::keyClick(FCheck, Qt::Key_A);
        QCOMPARE(keys, 1);
    }

    // Enter on a check cell acts as the click does: the box flips and the owner's click handler
    // stores the value, so box and cell agree when the box is laid again.
    void enterActsAsClick()
    {
        int clicks = 0;
        FCheck->OnClick = [&](QObject *) {
            ++clicks;
            FGrid->SetCells(FGrid->Col(), FGrid->Row(), FCheck->Text());
        };
        FGrid->Ctrls().Add(1, -1, FCheck, QString());
        FGrid->SetCells(1, 2, "0");
        int keys = 0;
        FGrid->OnKeyDown = [&](QObject *, int &k, Qt::KeyboardModifiers) { keys += k != Qt::Key_Control; };
        FGrid->FocusCell(1, 2);
        QTest::keyClick(FGrid, Qt::Key_Return);
        QVERIFY(FCheck->Checked());
        QCOMPARE(FGrid->Cells(1, 2), QString("1"));
        QCOMPARE(clicks, 1);
        QTest::keyClick(FGrid, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!FCheck->Checked());
        QCOMPARE(FGrid->Cells(1, 2), QString("0"));
        QCOMPARE(keys, 0);
        QTest::keyClick(FGrid, Qt::Key_Return);
        FGrid->FocusCell(1, 3);
        FGrid->FocusCell(1, 2);
        QVERIFY(FCheck->Checked());
        QCOMPARE(FGrid->Cells(1, 2), QString("1"));
        QCOMPARE(FEvents.filter("hide 1,2").first(), QString("hide 1,2 check 1"));
    }

    // A held Space repeats its key down but clicks once, at the release; the box alone too.
    void heldSpaceClicksOnce()
    {
        int clicks = 0;
        FCheck->OnClick = [&](QObject *) { ++clicks; };
        FGrid->Ctrls().Add(1, -1, FCheck, QString());
        FGrid->FocusCell(1, 2);
        auto send = [](QWidget *w, QEvent::Type type, bool repeat) {
            QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
            QApplication::sendEvent(w, &e);
        };
        for (QWidget *target : {static_cast<QWidget *>(FGrid), static_cast<QWidget *>(FCheck)}) {
            clicks = 0;
            target->setFocus();
            send(target, QEvent::KeyPress, false);
            for (int i = 0; i < 3; ++i) {
                send(target, QEvent::KeyRelease, true);
                send(target, QEvent::KeyPress, true);
            }
            send(target, QEvent::KeyRelease, false);
            QCOMPARE(clicks, 1);
        }
    }

    // The owner refuses a move in OnSelectCell: keys, mouse and FocusCell leave the current cell
    // and its control where they are.
    void ownerRefusesMove()
    {
        FGrid->Ctrls().Add(1, -1, FCheck, QString());
        QStringList asked;
        FGrid->OnSelectCell = [&](QObject *, int c, int r, bool &can) {
            asked << QString("%1,%2").arg(c).arg(r);
            can = c != 2;
        };
        FGrid->FocusCell(1, 2);
        QCOMPARE(asked, QStringList({"1,2"}));
        QTest::keyClick(FGrid, Qt::Key_Right);
        ClickCell(2, 3);
        FGrid->FocusCell(2, 4);
        QCOMPARE(asked, QStringList({"1,2", "2,2", "2,3", "2,4"}));
        QCOMPARE(FGrid->Col(), 1);
        QCOMPARE(FGrid->Row(), 2);
        QVERIFY(FCheck->isVisible());
        QCOMPARE(FGrid->CurrentControl(), static_cast<QWidget *>(FCheck));
        QTest::keyClick(FGrid, Qt::Key_Down); // allowed
        QCOMPARE(FGrid->Row(), 3);
        QCOMPARE(FEvents.last(), QString("show check "));
    }

    // Moving from a check cell into a text cell switches the editor mode on: the cell's editor
    // opens, as when the wizard's tick column is left for the condition column.
    void checkCellToTextCellOpensEditor()
    {
        FGrid->Ctrls().Add(6, -1, FCheck, QString());
        FGrid->SetCells(7, 1, "= 1");
        FGrid->FocusCell(6, 1);
        QVERIFY(FCheck->isVisible());
        QTest::keyClick(FGrid, Qt::Key_Right);
        QCOMPARE(FGrid->Col(), 7);
        QVERIFY(!FCheck->isVisible());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && FGrid->isAncestorOf(editor));
        QCOMPARE(editor->text(), QString("= 1"));
        // And back: the box is laid again and the editor closes.
        QTest::keyClick(editor, Qt::Key_Escape);
        FGrid->FocusCell(6, 1);
        QVERIFY(FCheck->isVisible());
        QVERIFY(!FGrid->findChild<QLineEdit *>() || !FGrid->findChild<QLineEdit *>()->isVisible());
    }

    // Enter in the focused hosted control reaches the control's own key handling first; then the
    // grid takes the focus back, and the key goes no further.
    void controlKeysFirst()
    {
        FGrid->Ctrls().Add(1, -1, FCheck, QString());
        FGrid->FocusCell(1, 2);
        QStringList seen;
        FCheck->OnKeyDown = [&](QObject *, int &key, Qt::KeyboardModifiers) {
            seen << QString("%1 %2").arg(key == Qt::Key_Return ? "enter" : "other").arg(FCheck->hasFocus());
        };
        int windowKeys = 0;
        TKeyCounter counter(FWindow, windowKeys);
        FCheck->setFocus();
        QTRY_VERIFY(FCheck->hasFocus());
        QTest::keyClick(FCheck, Qt::Key_Return);
        QCOMPARE(seen, QStringList({"enter 1"}));
        QTRY_VERIFY(FGrid->hasFocus());
        QVERIFY(FCheck->isVisible());
        QCOMPARE(windowKeys, 0);
    }

    // Fixed columns stay in place while the grid scrolls sideways: the scrollable columns before
    // LeftCol are left out, keys and the scroll bar bring them back, and their widths are kept.
    void fixedColumnsStay()
    {
        for (int c = 0; c < 8; ++c)
            FGrid->SetColWidths(c, 80);
        FGrid->SetFixedCols(2);
        FGrid->Ctrls().Add(6, -1, FCheck, QString());
        QCoreApplication::processEvents();
        QVERIFY(FGrid->viewport()->width() < 8 * 80);
        const QRect fixed0 = FGrid->CellRect(0, 1);
        const QRect fixed1 = FGrid->CellRect(1, 1);
        QCOMPARE(FGrid->LeftCol(), 2);
        QCOMPARE(FGrid->CellRect(2, 1).left(), fixed0.left() + 160);

        FGrid->FocusCell(2, 1);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(FGrid, Qt::Key_Right);
        QCOMPARE(FGrid->Col(), 7);
        QVERIFY(FGrid->LeftCol() > 2);
        QCOMPARE(FGrid->CellRect(0, 1), fixed0);
        QCOMPARE(FGrid->CellRect(1, 1), fixed1);
        QCOMPARE(FGrid->CellRect(FGrid->LeftCol(), 1).left(), fixed0.left() + 160);
        QVERIFY(FGrid->CellRect(2, 1).isEmpty());
        QCOMPARE(FGrid->ColWidths(2), 80);
        const QRect last = FGrid->CellRectFull(7, 1);
        QVERIFY(last.right() <= FGrid->viewport()->geometry().right());
        QCOMPARE(FGrid->horizontalScrollBar()->value(), FGrid->LeftCol() - 2);

        // Back to the left by keys: each hidden column comes back as the cursor reaches it.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(FGrid, Qt::Key_Left);
        QCOMPARE(FGrid->Col(), 2);
        QCOMPARE(FGrid->LeftCol(), 2);
        QCOMPARE(FGrid->CellRect(2, 1).left(), fixed0.left() + 160);
        // The scroll bar moves LeftCol; the check box follows its cell out of view and back.
        FGrid->FocusCell(6, 1);
        QVERIFY(FCheck->isVisible());
        FGrid->horizontalScrollBar()->setValue(FGrid->horizontalScrollBar()->maximum());
        QCOMPARE(FGrid->LeftCol(), 2 + FGrid->horizontalScrollBar()->maximum());
        QCOMPARE(FGrid->CellRect(0, 1), fixed0);
        FGrid->horizontalScrollBar()->setValue(0);
        QCOMPARE(FGrid->LeftCol(), 2);
        QCOMPARE(FGrid->CellRect(0, 1), fixed0);
        // Without fixed columns every column is back with its width.
        FGrid->FocusCell(7, 1);
        FGrid->SetFixedCols(0);
        for (int c = 0; c < 8; ++c)
            QCOMPARE(FGrid->ColWidths(c), 80);
        QVERIFY(!FGrid->isColumnHidden(2));
    }

    // Without editing no control is laid, and check cells still draw their ticks.
    void noEditingStillTicks()
    {
        FGrid->SetOptions(FGrid->Options() & ~zarn::goEditing);
        FGrid->Ctrls().Add(1, -1, FCheck, QString());
        FGrid->SetCells(1, 2, "1");
        FGrid->SetCells(1, 3, "x");
        FGrid->FocusCell(1, 2);
        QVERIFY(!FCheck->isVisible());
        QCOMPARE(FGrid->CurrentControl(), nullptr);
        FGrid->FocusCell(0, 1);
        auto blackPixels = [](const QImage &img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += img.pixelColor(x, y) == Qt::black;
            return n;
        };
        QVERIFY(blackPixels(CellImage(1, 2)) >= 20);
        QCOMPARE(blackPixels(CellImage(1, 3)), 0);
        // Turning the controls off and on again: the next trigger lays them again.
        FGrid->SetOptions(FGrid->Options() | zarn::goEditing);
        FGrid->SetShowControls(false);
        FGrid->FocusCell(1, 2);
        QVERIFY(!FCheck->isVisible());
        FGrid->SetShowControls(true);
        QVERIFY(FCheck->isVisible());
    }

    // A cell cut off at the right still carries its control, clipped to the visible part.
    void cutAtRightShown()
    {
        FGrid->SetColWidths(7, 600);
        FGrid->Ctrls().Add(7, -1, FEdit, QString());
        FGrid->FocusCell(7, 1);
        QVERIFY(FEdit->isVisible());
        QVERIFY(FGrid->CellRect(7, 1).width() < 600);
        QCOMPARE(FEdit->width(), FGrid->CellRect(7, 1).width() + 2);
    }

    // A text control: Enter on an empty cell loads the default text and focuses the control; Enter
    // in the control hands the focus back; Esc restores the cell text. The text read back is whole.
    void textControl()
    {
        FGrid->Ctrls().Add(2, -1, FEdit, "def");
        FGrid->FocusCell(2, 1);
        QVERIFY(FEdit->isVisible());
        QTest::keyClick(FGrid, Qt::Key_Return);
        QTRY_VERIFY(FEdit->hasFocus());
        QCOMPARE(FEdit->text(), QString("def"));
        QTest::keyClick(FEdit, Qt::Key_Return);
        QTRY_VERIFY(FGrid->hasFocus());
        QVERIFY(FEdit->isVisible());
        // The grid wrote nothing back; the owner would have in OnControlHide.
        QCOMPARE(FGrid->Cells(2, 1), QString());
        QVERIFY(FEvents.contains("hide 2,1 edit def"));

        const QString longText = QString(300, QChar(0x793E)); // 600 bytes in the code page
        FGrid->SetCells(2, 2, longText);
        FGrid->FocusCell(2, 2);
        QCOMPARE(FEdit->text(), longText);
        FEdit->setFocus();
        FEdit->setText("typed");
        QTest::keyClick(FEdit, Qt::Key_Escape);
        QCOMPARE(FEdit->text(), longText);
        QTRY_VERIFY(FGrid->hasFocus());
        FEvents.clear();
        FGrid->FocusCell(2, 3);
        QCOMPARE(FEvents.first(), "hide 2,2 edit " + longText);
    }

    // A push button is never shown; its cell is a button face that Space and the mouse click.
    void pushButtonCell()
    {
        int clicks = 0;
        connect(FButton, &QPushButton::clicked, this, [&] { ++clicks; });
        FGrid->Ctrls().Add(3, -1, FButton, QString());
        FGrid->FocusCell(3, 2);
        QCOMPARE(FGrid->CurrentControl(), static_cast<QWidget *>(FButton));
        QVERIFY(!FButton->isVisible());
        QTest::keyClick(FGrid, Qt::Key_Space);
        QCOMPARE(clicks, 1);
        QTest::keyClick(FGrid, Qt::Key_Return);
        QCOMPARE(clicks, 2);
        ClickCell(3, 2);
        QCOMPARE(clicks, 3);
        // Pressed on the cell, released elsewhere: no click.
        QTest::mousePress(FGrid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(3, 2));
        QTest::mouseMove(FGrid->viewport(), CellCenter(5, 4));
        QTest::mouseRelease(FGrid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(5, 4));
        QCOMPARE(clicks, 3);
    }

    // The focus leaving for another widget takes the control away; coming back lays it again.
    void focusLeavesAndReturns()
    {
        auto *other = new QLineEdit(FWindow);
        FWindow->layout()->addWidget(other);
        FGrid->Ctrls().Add(1, -1, FCheck, QString());
        FGrid->FocusCell(1, 2);
        QVERIFY(FCheck->isVisible());
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!FCheck->isVisible());
        FGrid->setFocus();
        QTRY_VERIFY(FCheck->isVisible());
        // Into the box itself: it stays.
        FCheck->setFocus();
        QTRY_VERIFY(FCheck->hasFocus());
        QVERIFY(FCheck->isVisible());
        other->setFocus();
        QTRY_VERIFY(!FCheck->isVisible());
    }

    // ---- The check box cell alone.

    void checkTexts()
    {
        TCheckBoxCell box;
        QStringList seen;
        box.OnValChange = [&](QObject *) { seen << (box.Checked() ? "on" : "off"); };
        for (const char *t : {"1", "1", "0", "", "yes", "1"})
            box.SetText(t);
        QCOMPARE(seen, QStringList({"on", "on", "off", "off", "off", "on"}));
        seen.clear();
        box.SetChecked(true);
        QCOMPARE(seen, QStringList());
        box.SetChecked(false);
        QCOMPARE(seen, QStringList({"off"}));
        QCOMPARE(box.Text(), QString("0"));
        box.SetText("x");
        seen.clear();
        box.SetChecked(false); // the text "x" differs from "0": it is written
        QCOMPARE(seen, QStringList({"off"}));
        // A click: OnValChange, then OnClick.
        box.OnClick = [&](QObject *) { seen << "click"; };
        seen.clear();
        box.Click();
        QCOMPARE(seen, QStringList({"on", "click"}));
    }

    void tickPoints()
    {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setPen(Qt::black);
            p.setBrush(Qt::black);
            TCheckBoxCell::DrawCheck(p, QRect(0, 0, 16, 16));
        }
        for (const QPoint &pt :
             {QPoint(4, 6), QPoint(6, 8), QPoint(10, 4), QPoint(11, 5), QPoint(6, 10), QPoint(4, 8)})
            QCOMPARE(img.pixelColor(pt), QColor(Qt::black));
        for (const QPoint &pt : {QPoint(3, 6), QPoint(12, 5), QPoint(6, 11), QPoint(9, 9)})
            QCOMPARE(img.pixelColor(pt), QColor(Qt::white));
    }

    // Enabled the tick takes the check colour, disabled the button face colour.
    void disabledTickColour()
    {
        TCheckBoxCell box;
        box.SetCheckColor(Qt::red);
        box.SetChecked(true);
        box.resize(16, 16);
        QImage on = box.grab().toImage();
        bool red = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                red = red || on.pixelColor(x, y) == QColor(Qt::red);
        QVERIFY(red);
        box.setEnabled(false);
        QImage off = box.grab().toImage();
        const QColor face = box.palette().color(QPalette::Button);
        int faces = 0;
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x) {
                QVERIFY(off.pixelColor(x, y) != QColor(Qt::red));
                faces += off.pixelColor(x, y) == face;
            }
        QVERIFY(faces >= 20);
    }
};

QTEST_MAIN(TestCtrlGrid)
#include "tst_CtrlGrid.moc"
