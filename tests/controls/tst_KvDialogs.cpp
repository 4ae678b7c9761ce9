/*
 * Tests the file dialog wrappers TKvSaveDialog and TKvOpenDialog in two modes. In scripted mode,
 * TPrompt answers Execute from a queue and records each question. In live mode, Open shows a real
 * QFileDialog that borrows owner widgets assigned as right or bottom controls. The live tests
 * check that assigned controls are hidden at once, re-parented into the dialog while it shows,
 * placed beside or below the standard list and buttons, and handed back hidden to their old parent
 * and position on Close or on an answer. They also cover growth and centring on the owner, the
 * error on exchanging controls while visible, and how each alignment lets the controls stretch.
 */
#include "controls/KvDialogs.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QtTest>

using namespace zarn;

namespace {
// The owner side as the main window sets it up: a hidden panel carrying the check box.
struct TOwner {
    // Top-level owner; Pnl and Chk are created as its children, so Qt deletes them together with
    // Window when a TOwner goes out of scope.
    QWidget Window;
    QFrame *Pnl;
    QCheckBox *Chk;
    TOwner()
    {
        Window.resize(600, 400);
        Pnl = new QFrame(&Window);
        // The panel's position (10,20) and size 193x25 are what later tests expect to find
        // restored after Close and kept while hosted.
        Pnl->setGeometry(10, 20, 193, 25);
        Chk = new QCheckBox(QStringLiteral("選択したレコードのみ出力する"), Pnl);
        Chk->setObjectName(QStringLiteral("ChkSelOut"));
        Chk->setGeometry(8, 4, 185, 17);
        // Starts ticked so hostsBottomControl can tell the first cycle apart from a later one in
        // which the tick was cleared inside the dialog.
        Chk->setChecked(true);
        // Shown so that Pnl counts as visible before assignment, which lets controlAssignment see
        // the hide.
        Window.show();
    }
};

// Bottom edge of the dialog's standard controls (file list and buttons), in dialog coordinates.
int StdBottom(QFileDialog *d)
{
    // Takes the largest bottom edge, in dialog coordinates, among visible list views and button
    // boxes; hidden ones are skipped, and with none found the result is 0.
    int bottom = 0;
    for (QWidget *w : d->findChildren<QWidget *>()) {
        if ((qobject_cast<QListView *>(w) || qobject_cast<QDialogButtonBox *>(w)) && w->isVisible())
            bottom = std::max(bottom, w->mapTo(d, QPoint(0, w->height())).y());
    }
    return bottom;
}
} // namespace

class TestKvDialogs : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Scripted mode makes Execute take its answer from the queued files instead of running a
        // dialog; Clear drops queued answers and recorded questions left by the previous test.
        TPrompt::Instance().SetScripted(true);
        TPrompt::Instance().Clear();
    }

    void scriptedExecute()
    {
        // "/tmp/out" has no extension, so the default "csv" is appended and gives "/tmp/out.csv",
        // while "/tmp/data.txt" already has one and is kept as is. Shown and Closed fire for the
        // cancelled third call too, which is why both counters reach 3.
        TKvSaveDialog save;
        save.SetTitle(QStringLiteral("CSVファイルへ出力"));
        save.SetFilter(QStringLiteral("CSVファイル (*.csv)"));
        save.SetDefaultExt(QStringLiteral("csv"));
        save.SetInitialDir(QStringLiteral("/tmp"));
        int shown = 0, closed = 0;
        connect(&save, &TKvFileDialog::Shown, [&] { ++shown; });
        connect(&save, &TKvFileDialog::Closed, [&] { ++closed; });
        TPrompt &p = TPrompt::Instance();
        p.QueueFile(QStringLiteral("/tmp/out"));
        QVERIFY(save.Execute());
        QCOMPARE(save.FileName(), QStringLiteral("/tmp/out.csv"));
        p.QueueFile(QStringLiteral("/tmp/data.txt"));
        QVERIFY(save.Execute());
        QCOMPARE(save.FileName(), QStringLiteral("/tmp/data.txt"));
        QVERIFY(!save.Execute()); // nothing queued: cancelled, the name is kept
        QCOMPARE(save.FileName(), QStringLiteral("/tmp/data.txt"));
        QCOMPARE(shown, 3);
        QCOMPARE(closed, 3);
        // For a save question the record carries the title, the initial directory in Text and the
        // filter in Buttons.
        const auto asked = p.TakeAsked();
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::SaveFile);
        QCOMPARE(asked[0].Title, QStringLiteral("CSVファイルへ出力"));
        QCOMPARE(asked[0].Text, QStringLiteral("/tmp"));
        QCOMPARE(asked[0].Buttons, QStringList{QStringLiteral("CSVファイル (*.csv)")});

        TKvOpenDialog open;
        open.SetTitle(QStringLiteral("CSVファイルからの挿入"));
        p.QueueFile(QStringLiteral("/tmp/in.csv"));
        QVERIFY(open.Execute());
        QCOMPARE(open.FileName(), QStringLiteral("/tmp/in.csv"));
        // value(0) gives a default entry if nothing was recorded, so an empty record list fails
        // the compare instead of indexing out of range.
        QCOMPARE(p.TakeAsked().value(0).Kind, TPrompt::TKind::OpenFile);
    }

    void controlAssignment()
    {
        TOwner owner;
        // A control sits in one slot only: moving Pnl to the bottom clears the right slot, and
        // deleting an assigned widget clears its slot as well.
        TKvSaveDialog save(&owner.Window);
        QVERIFY(owner.Pnl->isVisible());
        save.SetRightControl(owner.Pnl);
        QVERIFY(!owner.Pnl->isVisible()); // hidden in its form at once
        save.SetBottomControl(owner.Pnl);
        QCOMPARE(save.BottomControl(), owner.Pnl);
        QVERIFY(!save.RightControl());

        auto *doomed = new QLabel(QStringLiteral("消える"), &owner.Window);
        save.SetRightControl(doomed);
        delete doomed;
        QVERIFY(!save.RightControl());
        // The show hosts only the control that is left: below the standard controls, none beside.
        QFileDialog *d = save.Open();
        // While shown, Pnl is re-parented so that its top-level window is the dialog itself, and
        // no right panel is built for an empty right slot.
        QCOMPARE(owner.Pnl->window(), static_cast<QWidget *>(d));
        QVERIFY(owner.Pnl->isVisible());
        QVERIFY(!d->findChild<QWidget *>(QStringLiteral("KvRightPanel")));
        // QRect::bottom() is y + height - 1, so bottom() + 1 is the first pixel row below the
        // standard controls, where the bottom control must start.
        QCOMPARE(owner.Pnl->mapTo(d, QPoint(0, 0)).y(), save.StdRect().bottom() + 1);
        save.Close();
        QCOMPARE(owner.Pnl->parentWidget(), &owner.Window);
        QVERIFY(!owner.Pnl->isVisible());
    }

    // The growth and centring arithmetic with the dialog base units: hosted controls lie bx beside
    // and right below the standard controls, the client area ends bx right of and by / 2 below
    // everything, the frame keeps its centre, and the standard controls keep their size.
    void growthAndCentring_data()
    {
        // Each row turns hosting of the right label and of the bottom panel on or off, covering
        // all four combinations.
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("bottom");
        QTest::newRow("none") << false << false;
        QTest::newRow("bottom 193x25") << false << true;
        QTest::newRow("right 60x40") << true << false;
        QTest::newRow("both") << true << true;
    }
    void growthAndCentring()
    {
        // Expected client size: unite StdRect, the fixed rect (0,0,185,41) and each hosted
        // control's rect, then add bx to the right edge and by / 2 to the bottom edge. For
        // example, with bx = 7 and by = 15 and a union reaching x = 500 and y = 300, the dialog
        // must be 507 x 307, because 15 / 2 is 7 in integer division.
        QFETCH(bool, right);
        QFETCH(bool, bottom);
        TOwner owner;
        owner.Window.move(100, 80);
        auto *side = new QLabel(QStringLiteral("右側"), &owner.Window);
        side->resize(60, 40);
        // The file list's size in a dialog without hosted controls.
        QSize plainList;
        {
            // Built and destroyed in its own scope, so the reference list size is taken from a
            // dialog without hosted controls before the measured one exists.
            TKvSaveDialog plain(&owner.Window);
            plainList = plain.Open()->findChild<QListView *>(QStringLiteral("listView"))->size();
        }
        TKvSaveDialog save(&owner.Window);
        if (right)
            save.SetRightControl(side);
        if (bottom)
            save.SetBottomControl(owner.Pnl);
        QFileDialog *d = save.Open();
        // Waits until the window is exposed so that size and frame geometry are final before
        // anything is measured.
        QVERIFY(QTest::qWaitForWindowExposed(d));
        const QSize units = TKvFileDialog::DialogBaseUnits(d->font());
        const int bx = units.width(), by = units.height();
        // The base units must fall in a plausible range; on failure the message prints both
        // values.
        QVERIFY2(bx >= 4 && bx <= 12 && by >= 12 && by <= 24, qPrintable(QString("%1 %2").arg(bx).arg(by)));

        const QRect std = save.StdRect();
        // The right edge of StdRect must match the rightmost edge of any visible push button,
        // which pins down where the standard controls end.
        int buttonsRight = 0;
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->isVisible())
                buttonsRight = std::max(buttonsRight, b->mapTo(d, QPoint(b->width(), 0)).x());
        QCOMPARE(std.x() + std.width(), buttonsRight);

        QRect u = std.united(QRect(0, 0, 185, 41));
        if (right) {
            const QRect r(side->mapTo(d, QPoint(0, 0)), side->size());
            // The right control keeps its 60x40 size and sits bx to the right of the standard
            // controls, level with their top.
            QCOMPARE(r, QRect(std.x() + std.width() + bx, std.y(), 60, 40));
            u = u.united(r);
        }
        if (bottom) {
            const QRect b(owner.Pnl->mapTo(d, QPoint(0, 0)), owner.Pnl->size());
            // The bottom panel keeps 193x25 and starts bx from the left, directly under the
            // standard controls.
            QCOMPARE(b, QRect(bx, std.y() + std.height(), 193, 25));
            u = u.united(b);
        }
        QCOMPARE(d->size(), QSize(u.x() + u.width() + bx, u.y() + u.height() + by / 2));
        // The centres are allowed to differ by one pixel, since halving odd sizes rounds.
        const QPoint centre = d->frameGeometry().center();
        const QPoint ownerCentre = owner.Window.frameGeometry().center();
        QVERIFY2(std::abs(centre.x() - ownerCentre.x()) <= 1 && std::abs(centre.y() - ownerCentre.y()) <= 1,
                 qPrintable(QString("%1,%2 against %3,%4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(ownerCentre.x())
                                .arg(ownerCentre.y())));
        // Hosting controls must grow the dialog around the file list without shrinking it.
        QCOMPARE(d->findChild<QListView *>(QStringLiteral("listView"))->size(), plainList);
        save.Close();
    }

    void hostsBottomControl()
    {
        TOwner owner;
        TKvSaveDialog save(&owner.Window);
        save.SetTitle(QStringLiteral("CSVファイルへ出力"));
        save.SetBottomControl(owner.Pnl);
        // Two show and close cycles with the same control check that a second Open hosts it again
        // from its restored state.
        for (int cycle = 0; cycle < 2; ++cycle) {
            QFileDialog *d = save.Open();
            QVERIFY(d->isVisible());
            QVERIFY(save.Showing());
            QCOMPARE(d->windowTitle(), QStringLiteral("CSVファイルへ出力"));
            // The check box is found by object name among the dialog's children, which proves that
            // the panel was re-parented and not copied.
            auto *chk = d->findChild<QCheckBox *>(QStringLiteral("ChkSelOut"));
            QVERIFY(chk);
            QVERIFY(chk->isVisible());
            QCOMPARE(chk->isChecked(), cycle == 0);
            QVERIFY(owner.Pnl->mapTo(d, QPoint(0, 0)).y() >= StdBottom(d));
            QVERIFY(owner.Pnl->mapTo(d, QPoint(0, 25)).y() <= d->height());
            QCOMPARE(owner.Pnl->size(), QSize(193, 25));

            // Exchanging either slot while showing throws EZarnError with this exact message and
            // leaves both slots as they were.
            try {
                save.SetBottomControl(nullptr);
                QFAIL("exchanged while showing");
            } catch (const EZarnError &e) {
                QCOMPARE(e.Message(), QStringLiteral("Can't exchange controls when the dialog is visible."));
            }
            // The label is parented to the owner window, so it is freed with the owner even though
            // the call throws.
            QVERIFY_THROWS_EXCEPTION(EZarnError, save.SetRightControl(new QLabel(&owner.Window)));
            QCOMPARE(save.BottomControl(), owner.Pnl);
            QVERIFY(!save.RightControl());

            // Unticking inside the dialog acts on the owner's own check box, so the second cycle
            // sees it unchecked.
            chk->setChecked(false);
            save.Close();
            QVERIFY(!save.Showing());
            QVERIFY(!save.Dialog());
            QCOMPARE(owner.Pnl->parentWidget(), &owner.Window); // given back, hidden, in place
            QVERIFY(!owner.Pnl->isVisible());
            QCOMPARE(owner.Pnl->pos(), QPoint(10, 20));
        }
        QVERIFY(!owner.Chk->isChecked()); // the tick survives the cycles
    }

    void answeredWithoutModalLoop()
    {
        // An empty file is created so the preselected name names a real file in the initial
        // directory.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("入力.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TOwner owner;
        TKvOpenDialog open(&owner.Window);
        open.SetInitialDir(dir.path());
        open.SetFileName(QStringLiteral("入力.csv"));
        open.SetRightControl(owner.Pnl);
        // Open shows the dialog without blocking; the button click below answers it, and
        // QTRY_VERIFY runs the event loop until the wrapper reports it closed.
        QFileDialog *d = open.Open();
        QCOMPARE(d->directory().absolutePath(), QDir(dir.path()).absolutePath());
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open)->click();
        QTRY_VERIFY(!open.Showing());
        QVERIFY(!open.Dialog());
        // canonicalFilePath resolves symbolic links, so the two paths compare equal even when the
        // temporary directory lies behind a link.
        QCOMPARE(QFileInfo(open.FileName()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        QCOMPARE(owner.Pnl->parentWidget(), &owner.Window);
        QVERIFY(!owner.Pnl->isVisible());
    }

    void controlAlign_data()
    {
        // For each alignment, the expected flags say whether the bottom panel widens, whether the
        // right label grows taller, and whether the right label ends above the bottom panel.
        QTest::addColumn<TKvDialogControlAlign>("align");
        QTest::addColumn<bool>("bottomStretches");
        QTest::addColumn<bool>("rightStretches");
        QTest::addColumn<bool>("rightAboveBottom");
        QTest::newRow("none") << TKvDialogControlAlign::kvdaNone << false << false << true;
        QTest::newRow("bottom") << TKvDialogControlAlign::kvdaBottom << true << false << true;
        QTest::newRow("right") << TKvDialogControlAlign::kvdaRight << false << true << false;
        QTest::newRow("bottomRight") << TKvDialogControlAlign::kvdaBottomRight << true << true << true;
        QTest::newRow("rightBottom") << TKvDialogControlAlign::kvdaRightBottom << true << true << false;
    }

    void controlAlign()
    {
        QFETCH(TKvDialogControlAlign, align);
        QFETCH(bool, bottomStretches);
        QFETCH(bool, rightStretches);
        QFETCH(bool, rightAboveBottom);
        TOwner owner;
        auto *right = new QLabel(QStringLiteral("右"), &owner.Window);
        right->resize(60, 40);
        TKvOpenDialog open(&owner.Window);
        open.SetControlAlign(align);
        open.SetRightControl(right);
        open.SetBottomControl(owner.Pnl);
        QFileDialog *d = open.Open();
        // Grows the dialog by 300x200; processEvents lets the layout apply the new size before the
        // checks.
        d->resize(d->width() + 300, d->height() + 200);
        QCoreApplication::processEvents();
        // Stretching happens in one direction only: the bottom panel may widen but keeps height
        // 25, and the right label may grow taller but keeps width 60.
        QCOMPARE(owner.Pnl->width() > 193, bottomStretches);
        QCOMPARE(owner.Pnl->height(), 25);
        QCOMPARE(right->height() > 40, rightStretches);
        QCOMPARE(right->width(), 60);
        const QRect r(right->mapTo(d, QPoint(0, 0)), right->size());
        const QRect b(owner.Pnl->mapTo(d, QPoint(0, 0)), owner.Pnl->size());
        QVERIFY(!r.intersects(b));
        auto *buttons = d->findChild<QDialogButtonBox *>();
        QVERIFY(r.left() >= buttons->mapTo(d, QPoint(buttons->width(), 0)).x()); // beside the standard controls
        QVERIFY(b.top() >= StdBottom(d));
        // A right label whose bottom row lies above the panel's top means the right control stacks
        // above the bottom one.
        QCOMPARE(r.bottom() < b.top(), rightAboveBottom);
        // A stretching bottom panel that lies under the right label must extend past the label's
        // left edge, so it spans below it.
        if (bottomStretches && rightAboveBottom) // to the right edge, under the right control
            QVERIFY(b.right() > r.left());
        open.Close();
        QCOMPARE(right->parentWidget(), &owner.Window);
    }
};

int main(int argc, char **argv)
{
    // A QApplication is created because the dialogs are widgets; qExec then runs every private
    // slot with init before each.
    QApplication app(argc, argv);
    TestKvDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_KvDialogs.moc"
