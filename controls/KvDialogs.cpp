#include "controls/KvDialogs.h"

#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"

#include <QFileInfo>
#include <QGridLayout>

namespace zarn {

namespace {

// Borderless panel carrying one hosted control; stretches the control along the free edges.
class THostPanel : public QWidget {
public:
    QPointer<QWidget> Control;
    bool StretchWidth = false;
    bool StretchHeight = false;

    QSize sizeHint() const override { return Control ? Control->size() : QSize(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (!Control)
            return;
        Control->setGeometry(0, 0, StretchWidth ? width() : Control->width(),
                             StretchHeight ? height() : Control->height());
    }
};

THostPanel *Panel(const QPointer<QWidget> &p) { return static_cast<THostPanel *>(p.data()); }

} // namespace

TKvFileDialog::TKvFileDialog(QFileDialog::AcceptMode mode, QObject *owner)
    : QObject(owner), FMode(mode), FRightPanel(new THostPanel), FBottomPanel(new THostPanel)
{
    FRightPanel->setObjectName(QStringLiteral("KvRightPanel"));
    FBottomPanel->setObjectName(QStringLiteral("KvBottomPanel"));
    FRightPanel->hide();
    FBottomPanel->hide();
}

TKvFileDialog::~TKvFileDialog()
{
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
        if (chosen.isEmpty())
            return false;
        FFileName = WithDefaultExt(chosen);
        return true;
    }
    if (FShowing)
        return false;
    QFileDialog *dialog = Prepare();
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
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(FMode);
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
    FDialog = nullptr;
    delete dialog;
}

void TKvFileDialog::Host(QWidget *panel, QWidget *control, QPointer<QWidget> &oldParent, QPoint &oldPos)
{
    oldParent = control->parentWidget();
    oldPos = control->pos();
    Panel(panel)->Control = control;
    panel->setParent(FDialog);
    panel->raise();
    control->setParent(panel);
    control->move(0, 0);
    control->show();
    panel->show();
}

void TKvFileDialog::Release(QWidget *panel, QWidget *control, QPointer<QWidget> &oldParent, QPoint oldPos)
{
    control->hide();
    control->setParent(oldParent);
    control->move(oldPos);
    panel->hide();
    if (FDialog && FDialog->layout())
        FDialog->layout()->removeWidget(panel);
    panel->setParent(nullptr);
    Panel(panel)->Control = nullptr;
    oldParent = nullptr;
}

// Hosts the controls in the dialog's grid: the right one in a new column beside the standard
// controls, the bottom one in a new row below them. The layout grows the dialog to make room.
void TKvFileDialog::DoShow()
{
    FShowing = true;
    auto *grid = qobject_cast<QGridLayout *>(FDialog->layout());
    const int rows = grid ? grid->rowCount() : 0;
    const int cols = grid ? grid->columnCount() : 0;
    const bool rightTall = FControlAlign == TKvDialogControlAlign::kvdaRight ||
                           FControlAlign == TKvDialogControlAlign::kvdaRightBottom;
    if (FRightControl) {
        Host(FRightPanel, FRightControl, FRightOldParent, FRightOldPos);
        if (grid)
            grid->addWidget(FRightPanel, 0, cols, rightTall && FBottomControl ? rows + 1 : rows, 1);
    }
    if (FBottomControl) {
        Host(FBottomPanel, FBottomControl, FBottomOldParent, FBottomOldPos);
        if (grid)
            grid->addWidget(FBottomPanel, rows, 0, 1, FRightControl && !rightTall ? cols + 1 : cols);
    }
    LayoutControls();
    Q_EMIT Shown();
}

void TKvFileDialog::LayoutControls()
{
    using A = TKvDialogControlAlign;
    const bool stretchBottom = FControlAlign == A::kvdaBottom || FControlAlign == A::kvdaBottomRight ||
                               FControlAlign == A::kvdaRightBottom;
    const bool stretchRight = FControlAlign == A::kvdaRight || FControlAlign == A::kvdaBottomRight ||
                              FControlAlign == A::kvdaRightBottom;
    QLayout *layout = FDialog ? FDialog->layout() : nullptr;
    auto place = [layout](QWidget *panel, bool stretchWidth, bool stretchHeight) {
        THostPanel *p = Panel(panel);
        const QSize size = p->Control->size();
        p->StretchWidth = stretchWidth;
        p->StretchHeight = stretchHeight;
        p->setMinimumSize(size);
        p->setMaximumSize(stretchWidth ? QWIDGETSIZE_MAX : size.width(),
                          stretchHeight ? QWIDGETSIZE_MAX : size.height());
        Qt::Alignment align;
        if (!stretchWidth)
            align |= Qt::AlignLeft;
        if (!stretchHeight)
            align |= Qt::AlignTop;
        if (layout)
            layout->setAlignment(panel, align);
    };
    if (FRightControl)
        place(FRightPanel, false, stretchRight);
    if (FBottomControl)
        place(FBottomPanel, stretchBottom, false);
}

void TKvFileDialog::DoClose()
{
    if (FRightControl)
        Release(FRightPanel, FRightControl, FRightOldParent, FRightOldPos);
    if (FBottomControl)
        Release(FBottomPanel, FBottomControl, FBottomOldParent, FBottomOldPos);
    FShowing = false;
    Q_EMIT Closed();
}

} // namespace zarn
