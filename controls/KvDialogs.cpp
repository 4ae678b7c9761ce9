/*
 * Shows a non-native QFileDialog with up to two caller widgets inside it, one to the right of the
 * standard controls and one below them. Prepare builds the dialog and DoShow moves each control
 * into a borderless host panel on it, measures the standard controls and grows the dialog around
 * them. Close and DoClose give the controls back to their old parent at their old position, then
 * delete the dialog. Execute runs the dialog modally, or asks TPrompt for a name when it is
 * scripted, emitting Shown and Closed either way. Open shows it without a modal loop, and its
 * finished handler closes it later. While the dialog is shown, resizes move and stretch the
 * panels, and the setters refuse new controls.
 */
#include "controls/KvDialogs.h"

#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScreen>

namespace zarn {

namespace {

// Borderless panel carrying one hosted control.
class THostPanel : public QWidget {
public:
    // A QPointer, so it reads null once the hosted control is destroyed.
    QPointer<QWidget> Control;
};

// Valid only because both panels are created as THostPanel in the constructor.
THostPanel *Panel(const QPointer<QWidget> &p) { return static_cast<THostPanel *>(p.data()); }

// The bounds a host panel has until it is first placed.
const QRect CIdlePanelBounds(0, 0, 185, 41);

int RightOf(const QRect &r)
{
    // One past QRect::right(). For x 10 and width 20 this gives 30, where right() gives 29.
    return r.x() + r.width();
}
int BottomOf(const QRect &r)
{
    return r.y() + r.height();
}

} // namespace

TKvFileDialog::TKvFileDialog(QFileDialog::AcceptMode mode, QObject *owner)
    : QObject(owner), FMode(mode), FRightPanel(new THostPanel), FBottomPanel(new THostPanel)
{
    FRightPanel->setObjectName(QStringLiteral("KvRightPanel"));
    FBottomPanel->setObjectName(QStringLiteral("KvBottomPanel"));
    for (QWidget *panel : {FRightPanel.data(), FBottomPanel.data()}) {
        panel->setGeometry(CIdlePanelBounds);
        panel->hide();
    }
}

TKvFileDialog::~TKvFileDialog()
{
    // Closing first returns the controls to their old parents. Otherwise deleting a panel would
    // also delete the control inside it.
    if (FDialog)
        Close();
    delete FRightPanel.data();
    delete FBottomPanel.data();
}

TKvOpenDialog::TKvOpenDialog(QObject *owner) : TKvFileDialog(QFileDialog::AcceptOpen, owner) {}
TKvSaveDialog::TKvSaveDialog(QObject *owner) : TKvFileDialog(QFileDialog::AcceptSave, owner) {}

namespace {
const char *const CExchangeWhileShowing = "Can't exchange controls when the dialog is visible.";
}

void TKvFileDialog::SetRightControl(QWidget *control)
{
    if (FShowing)
        throw EZarnError(QString::fromLatin1(CExchangeWhileShowing));
    // A control can be hosted in only one place, so taking the bottom control for the right side
    // clears the bottom slot.
    if (control && control == FBottomControl)
        FBottomControl = nullptr;
    FRightControl = control;
    if (control)
        control->hide();
}

void TKvFileDialog::SetBottomControl(QWidget *control)
{
    if (FShowing)
        throw EZarnError(QString::fromLatin1(CExchangeWhileShowing));
    if (control && control == FRightControl)
        FRightControl = nullptr;
    FBottomControl = control;
    if (control)
        control->hide();
}

QString TKvFileDialog::WithDefaultExt(const QString &name) const
{
    // With "txt" as the default extension, "report" becomes "report.txt", while "report.csv" and
    // an empty name stay as given.
    if (name.isEmpty() || FDefaultExt.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    return name + QLatin1Char('.') + FDefaultExt;
}

bool TKvFileDialog::Execute()
{
    TPrompt &prompt = TPrompt::Instance();
    if (prompt.Scripted()) {
        QString dir = FInitialDir;
        if (!FFileName.isEmpty())
            dir = FInitialDir.isEmpty() ? FFileName : FInitialDir + QLatin1Char('/') + FFileName;
        Q_EMIT Shown();
        const QString chosen = FMode == QFileDialog::AcceptOpen ? prompt.OpenFile(FTitle, dir, FFilter)
                                                                : prompt.SaveFile(FTitle, dir, FFilter);
        Q_EMIT Closed();
        // An empty answer counts as cancel and leaves FFileName unchanged.
        if (chosen.isEmpty())
            return false;
        FFileName = WithDefaultExt(chosen);
        return true;
    }
    // A dialog already shown through Open is not run a second time.
    if (FShowing)
        return false;
    QFileDialog *dialog = Prepare();
    // Tells the finished handler that Execute will close the dialog itself, so no queued Close is
    // posted.
    FInExec = true;
    const bool ok = dialog->exec() == QDialog::Accepted;
    FInExec = false;
    Close();
    return ok;
}

QFileDialog *TKvFileDialog::Prepare()
{
    QWidget *ownerWidget = qobject_cast<QWidget *>(parent());
    auto *dialog = new QFileDialog(ownerWidget ? ownerWidget->window() : nullptr);
    // The non-native dialog is used because the host panels have to become its child widgets.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(FMode);
    // An open dialog accepts only an existing file; a save dialog accepts any name.
    dialog->setFileMode(FMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setWindowTitle(FTitle);
    if (!FFilter.isEmpty())
        dialog->setNameFilter(FFilter);
    dialog->setDefaultSuffix(FDefaultExt);
    if (!FInitialDir.isEmpty())
        dialog->setDirectory(FInitialDir);
    if (!FFileName.isEmpty())
        dialog->selectFile(FFileName);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            FFileName = dialog->selectedFiles().constFirst();
        // A dialog opened without its modal loop gives the controls back once it is answered.
        if (!FInExec)
            QMetaObject::invokeMethod(this, [this, dialog] {
                // A dialog that was already closed, and so is no longer FDialog, is left alone.
                if (FDialog == dialog)
                    Close();
            }, Qt::QueuedConnection);
    });
    FDialog = dialog;
    DoShow();
    return dialog;
}

QFileDialog *TKvFileDialog::Open()
{
    // While shown, Open returns the same dialog and does not build a new one.
    if (FShowing)
        return FDialog;
    QFileDialog *dialog = Prepare();
    dialog->show();
    return dialog;
}

void TKvFileDialog::Close()
{
    if (!FDialog)
        return;
    QFileDialog *dialog = FDialog;
    dialog->hide();
    if (FShowing)
        DoClose();
    // A panel whose control was destroyed while hosted still sits in the dialog.
    for (QWidget *panel : {FRightPanel.data(), FBottomPanel.data()}) {
        if (panel && panel->parent() == dialog) {
            panel->hide();
            panel->setParent(nullptr);
        }
    }
    // Cleared before the delete, so the queued check in Prepare finds it gone.
    FDialog = nullptr;
    delete dialog;
}

// The old parent and position are kept for Release. The panel's geometry is set again after the
// reparent, and the control sits at the panel's origin.
void TKvFileDialog::Host(QWidget *panel, QWidget *control, QPointer<QWidget> &oldParent, QPoint &oldPos)
{
    oldParent = control->parentWidget();
    oldPos = control->pos();
    Panel(panel)->Control = control;
    const QRect bounds = panel->geometry();
    panel->setParent(FDialog);
    panel->setGeometry(bounds);
    panel->raise();
    control->setParent(panel);
    control->move(0, 0);
    control->show();
    panel->show();
}

void TKvFileDialog::Release(QWidget *panel, QWidget *control, QPointer<QWidget> &oldParent, QPoint oldPos)
{
    // Hidden before the reparent, so the control shows under its old parent only when that parent
    // shows it.
    control->hide();
    control->setParent(oldParent);
    control->move(oldPos);
    panel->hide();
    const QRect bounds = panel->geometry();
    // The panel goes back to having no parent, and its bounds are kept for the next show.
    panel->setParent(nullptr);
    panel->setGeometry(bounds);
    Panel(panel)->Control = nullptr;
    oldParent = nullptr;
}

QSize TKvFileDialog::DialogBaseUnits(const QFont &font)
{
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The mean width of the 52 letters, rounded. An advance of 364 gives 364 / 26 = 14 and (14 +
    // 1) / 2 = 7. The height is the font's line height.
    return QSize((letters / 26 + 1) / 2, fm.height());
}

// Labels and buttons with a text of 3 bytes or more, united, with the bottom of the client area.
QRect TKvFileDialog::GetStdRect()
{
    QRect r;
    for (QWidget *w : FDialog->findChildren<QWidget *>()) {
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else
            continue;
        if (Cp932Length(text) < 3 || !w->isVisibleTo(FDialog))
            continue;
        // The panels' contents are skipped, so hosted controls never count as standard ones.
        if (FRightPanel->isAncestorOf(w) || FBottomPanel->isAncestorOf(w))
            continue;
        r = r.united(QRect(w->mapTo(FDialog, QPoint(0, 0)), w->size()));
    }
    // Stretched down to the client bottom, so BottomOf(r) equals the dialog's height and the
    // bottom panel starts there.
    r.setHeight(FDialog->height() - r.y());
    FStdRect = r;
    return r;
}

// Places the hosted controls beside and below the standard controls and grows the dialog by the
// room they take, keeping its centre. The layout's margins take the growth, so the standard
// controls keep their size.
void TKvFileDialog::DoShow()
{
    // Set first, so the setters refuse new controls from here until DoClose.
    FShowing = true;
    QFileDialog *d = FDialog;
    d->ensurePolished();
    // A dialog never resized takes its default size before it is measured.
    if (!d->testAttribute(Qt::WA_Resized))
        d->adjustSize();
    // Lay out the standard controls now, as the show would, so that they can be measured.
    if (QLayout *layout = d->layout())
        layout->activate();
    for (QWidget *w : d->findChildren<QWidget *>())
        if (QLayout *layout = w->layout())
            layout->activate();
    FBaseUnits = DialogBaseUnits(d->font());
    const int bx = FBaseUnits.width();
    const int by = FBaseUnits.height();
    const QRect std = GetStdRect();
    if (FRightControl) {
        // One base unit right of the standard controls, at their top edge, and at the control's
        // own size.
        FRightPanel->setGeometry(RightOf(std) + bx, std.y(), FRightControl->width(), FRightControl->height());
        Host(FRightPanel, FRightControl, FRightOldParent, FRightOldPos);
    }
    if (FBottomControl) {
        // One base unit from the left, directly under the standard area.
        FBottomPanel->setGeometry(bx, BottomOf(std), FBottomControl->width(), FBottomControl->height());
        Host(FBottomPanel, FBottomControl, FBottomOldParent, FBottomOldPos);
    }

    const QRect u = std.united(FRightPanel->geometry()).united(FBottomPanel->geometry());
    const QSize old = d->size();
    // Margins of bx on the right and by/2 at the bottom. A union whose right edge is 600, with bx
    // 7, gives a width of 607.
    const QSize grown(RightOf(u) + bx, BottomOf(u) + by / 2);
    QWidget *owner = d->parentWidget() ? d->parentWidget()->window() : nullptr;
    QRect frame = d->frameGeometry();
    // Equal rects mean that no window frame is known yet.
    if (frame == d->geometry() && owner) {
        // Not shown yet: its decoration is taken to be as its owner's.
        const QRect of = owner->frameGeometry(), og = owner->geometry();
        frame = frame.marginsAdded(QMargins(og.left() - of.left(), og.top() - of.top(),
                                            of.right() - og.right(), of.bottom() - og.bottom()));
    }
    if (!d->testAttribute(Qt::WA_Moved)) {
        // Where the dialog would open: centred over its owner's window, else on the screen.
        if (owner)
            frame.moveCenter(owner->frameGeometry().center());
        else if (QScreen *screen = d->screen())
            frame.moveCenter(screen->availableGeometry().center());
    }
    // For a width growth of 200 the dialog moves 100 left, so its centre stays where it would have
    // opened.
    const int dw = grown.width() - old.width();
    const int dh = grown.height() - old.height();
    if (QLayout *layout = d->layout()) {
        QMargins m = layout->contentsMargins();
        // The layout takes the growth as margin, so the standard controls keep their size and the
        // panels sit in the added space.
        m.setRight(m.right() + dw);
        m.setBottom(m.bottom() + dh);
        layout->setContentsMargins(m);
    }
    d->move(frame.left() - dw / 2, frame.top() - dh / 2);
    d->resize(grown);
    // Kept so that WMSize can measure later resizes against it.
    FShownSize = grown;
    FRightPos = FRightPanel->pos();
    FBottomPos = FBottomPanel->pos();
    d->installEventFilter(this);
    LayoutControls();
    Q_EMIT Shown();
}

// Stretches the hosted controls along the free edges, by ControlAlign.
void TKvFileDialog::LayoutControls()
{
    using A = TKvDialogControlAlign;
    if (!FDialog)
        return;
    const int bx = FBaseUnits.width();
    const int by = FBaseUnits.height();
    // The same margins as in DoShow: bx from the right edge and by/2 from the bottom edge.
    const int right = FDialog->width() - bx;
    const int bottom = FDialog->height() - by / 2;
    auto setWidth = [](QWidget *panel, QWidget *control, int w) {
        if (!control)
            return;
        // A dialog too small for a panel gives a width of 0, never a negative one.
        w = std::max(w, 0);
        panel->resize(w, panel->height());
        control->resize(w, control->height());
    };
    auto setHeight = [](QWidget *panel, QWidget *control, int h) {
        if (!control)
            return;
        h = std::max(h, 0);
        panel->resize(panel->width(), h);
        control->resize(control->width(), h);
    };
    QWidget *rp = FRightPanel;
    QWidget *bp = FBottomPanel;
    switch (FControlAlign) {
    case A::kvdaNone:
        break;
    case A::kvdaBottom:
        setWidth(bp, FBottomControl, right - bp->x());
        break;
    case A::kvdaRight:
        setHeight(rp, FRightControl, bottom - rp->y());
        break;
    case A::kvdaBottomRight:
        setWidth(bp, FBottomControl, right - bp->x());
        // The bottom control spans to the right margin, and the right control stops by/2 above the
        // bottom panel.
        setHeight(rp, FRightControl, bp->y() - rp->y() - by / 2);
        break;
    case A::kvdaRightBottom:
        setHeight(rp, FRightControl, bottom - rp->y());
        // The right control runs down to the bottom margin, and the bottom control stops one base
        // unit left of the right panel.
        setWidth(bp, FBottomControl, rp->x() - bp->x() - bx);
        break;
    }
}

// A resize of the dialog: the standard controls grow with it, the hosted controls keep their
// distance from the right and bottom edges and stretch by ControlAlign.
void TKvFileDialog::WMSize()
{
    if (!FShowing || !FDialog)
        return;
    // Measured from the size given in DoShow. An enlarged dialog gives positive values.
    const int dw = FDialog->width() - FShownSize.width();
    const int dh = FDialog->height() - FShownSize.height();
    if (FRightControl) {
        // The right panel keeps its distance from the right edge, and the bottom panel keeps its
        // distance from the bottom edge.
        FRightPanel->move(FRightPos.x() + dw, FRightPos.y());
        // Raised so that the layout's widgets do not cover the panel.
        FRightPanel->raise();
    }
    if (FBottomControl) {
        FBottomPanel->move(FBottomPos.x(), FBottomPos.y() + dh);
        FBottomPanel->raise();
    }
    LayoutControls();
}

bool TKvFileDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FDialog && event->type() == QEvent::Resize)
        WMSize();
    return QObject::eventFilter(watched, event);
}

void TKvFileDialog::DoClose()
{
    // Removed first, so later resizes no longer move the panels.
    if (FDialog)
        FDialog->removeEventFilter(this);
    if (FRightControl)
        Release(FRightPanel, FRightControl, FRightOldParent, FRightOldPos);
    if (FBottomControl)
        Release(FBottomPanel, FBottomControl, FBottomOldParent, FBottomOldPos);
    FShowing = false;
    // Emitted after the controls are back with their old parents.
    Q_EMIT Closed();
}

} // namespace zarn
