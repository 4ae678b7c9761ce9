#pragma once
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

namespace Ui
{
class TForm13;
}

// The variables window: shows the variables of the current data source that the SQL editor's text
// uses, or all of them; edits their values, adds and deletes variables, runs the editor's
// statements, shows the editor text with the variables replaced and picks variable names out of
// the editor text. Every change goes straight into the main window's variable list.
class TForm13 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm13(QWidget *parent = nullptr);
    ~TForm13() override;

    QFrame *PnlMenu;
    QToolButton *btnPartVal; // used-variables view (down at start)
    QToolButton *btnAlVall;  // all-variables view
    QToolButton *btnSQL;
    QToolButton *btnExec;
    QToolButton *btnTool; // toggles the extraction tool
    QToolButton *btnAdd;
    QToolButton *btnDel;
    QToolButton *btnClr;
    QGroupBox *GroupBox1;
    QToolButton *btnReload;
    QLabel *Label1;
    QLineEdit *EditFindS;
    QLabel *Label2;
    QLineEdit *EditFindE;
    QCheckBox *ChkBig;
    QTableWidget *valList; // one row per variable: name (read-only) and value
    QStatusBar *Status;

    void FormShow();
    void btnPartValClick();
    void btnAlVallClick();
    // A value edited in the grid goes to the variable list; ITEM is the changed cell.
    void valListStringsChange(QTableWidgetItem *item);
    void btnAddClick();
    void btnDelClick();
    void btnClrClick();
    void btnExecClick();
    void btnSQLClick();
    void btnToolClick();
    void btnReloadClick();

    // The grid's lines, name "=" value, first row first.
    QStringList GridLines() const;
    // A value still being typed in the grid goes to its variable (the editor closes), before
    // anything reads or reloads the variables.
    void CommitValueEditor();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void SetGridLines(const QStringList &lines);
    void LoadSelectedView();

    Ui::TForm13 *ui;
    bool FUpdating = false; // the window itself rewrites the grid
    QStringList FViewList;  // scratch lines of the used-variables view and of the SQL view
};

extern TForm13 *Form13;
