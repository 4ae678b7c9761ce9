#pragma once
// Open and save file dialogs that host controls of their owner: one to the right of the standard
// controls and one below them. Execute goes through the prompt service, so a scripted run takes the
// queued file answer instead of showing the dialog.
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

namespace zarn {

// How the hosted controls follow a resize of the dialog.
enum class TKvDialogControlAlign {
    kvdaNone,        // both keep their size
    kvdaBottom,      // the bottom control stretches to the right edge
    kvdaRight,       // the right control stretches to the bottom edge
    kvdaBottomRight, // bottom stretches to the right edge; right ends above the bottom control
    kvdaRightBottom  // right stretches to the bottom edge; bottom ends left of the right control
};

class TKvFileDialog : public QObject {
    Q_OBJECT
public:
    ~TKvFileDialog() override;

    QString Title() const { return FTitle; }
    void SetTitle(const QString &title) { FTitle = title; }
    // Qt filter text, e.g. "CSVファイル (*.csv);;すべてのファイル (*)".
    QString Filter() const { return FFilter; }
    void SetFilter(const QString &filter) { FFilter = filter; }
    // Extension (without the dot) added to a chosen name that has none.
    QString DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString &ext) { FDefaultExt = ext; }
    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString &dir) { FInitialDir = dir; }
    // The proposed name before Execute, the chosen file after a successful one.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &name) { FFileName = name; }

    TKvDialogControlAlign ControlAlign() const { return FControlAlign; }
    void SetControlAlign(TKvDialogControlAlign align) { FControlAlign = align; }
    QWidget *RightControl() const { return FRightControl; }
    QWidget *BottomControl() const { return FBottomControl; }
    // Both throw EZarnError while the dialog is showing. A control set at one place is removed from
    // the other, and a control set is hidden in its own parent until the dialog shows it.
    void SetRightControl(QWidget *control);
    void SetBottomControl(QWidget *control);

    bool Showing() const { return FShowing; }
    // The standard controls' rectangle as it was measured when the dialog was last shown, in the
    // dialog's client coordinates: the labels and buttons with a text, down to the client bottom.
    QRect StdRect() const { return FStdRect; }
    // The dialog base units of FONT: the average width of a Latin letter rounded half up (bx) and
    // the line height (by). Hosted controls keep these gaps from the standard controls and edges.
    static QSize DialogBaseUnits(const QFont &font);

    // Shows the dialog modally (or takes the scripted answer); true when a file was chosen.
    bool Execute();

    // The dialog without its modal loop: Open builds and shows it with the hosted controls; Close
    // gives the controls back and destroys it, as does answering the dialog (FileName then holds
    // the choice). Execute uses both; tests drive them directly.
    QFileDialog *Open();
    void Close();
    QFileDialog *Dialog() const { return FDialog; }

signals:
    void Shown();  // the dialog is built, the controls are hosted, before it is visible
    void Closed(); // the controls are given back

protected:
    TKvFileDialog(QFileDialog::AcceptMode mode, QObject *owner);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DoShow();
    void DoClose();
    QFileDialog *Prepare();
    void Host(QWidget *panel, QWidget *control, QPointer<QWidget> &oldParent, QPoint &oldPos);
    void Release(QWidget *panel, QWidget *control, QPointer<QWidget> &oldParent, QPoint oldPos);
    QRect GetStdRect();
    void LayoutControls();
    void WMSize();
    QString WithDefaultExt(const QString &name) const;

    QFileDialog::AcceptMode FMode;
    bool FShowing = false;
    bool FInExec = false;
    TKvDialogControlAlign FControlAlign = TKvDialogControlAlign::kvdaNone;
    QRect FStdRect;
    QSize FBaseUnits;
    QSize FShownSize; // the client size the show gave the dialog
    QPoint FRightPos; // where the show placed the host panels
    QPoint FBottomPos;
    QPointer<QWidget> FRightPanel; // host panels, owned; parentless while idle
    QPointer<QWidget> FBottomPanel;
    QPointer<QWidget> FRightControl;
    QPointer<QWidget> FBottomControl;
    QPointer<QWidget> FRightOldParent;
    QPointer<QWidget> FBottomOldParent;
    QPoint FRightOldPos;
    QPoint FBottomOldPos;
    QPointer<QFileDialog> FDialog;
    QString FTitle;
    QString FFilter;
    QString FDefaultExt;
    QString FInitialDir;
    QString FFileName;
};

class TKvOpenDialog : public TKvFileDialog {
    Q_OBJECT
public:
    explicit TKvOpenDialog(QObject *owner = nullptr);
};

class TKvSaveDialog : public TKvFileDialog {
    Q_OBJECT
public:
    explicit TKvSaveDialog(QObject *owner = nullptr);
};

} // namespace zarn
