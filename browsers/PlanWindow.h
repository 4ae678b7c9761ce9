#pragma once
#include <QString>
#include <QWidget>

class QFrame;
class QStatusBar;
class QTableWidget;

namespace Ui
{
class TForm12;
}

// The execution plan window: a read-only grid of the plan's steps (tree text, cost, access
// predicates) under one title row, with search, select-all and copy keys. Rows are numbered as the
// grid shows them: row 0 is the title row, the plan's steps are rows 1 on.
class TForm12 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm12(QWidget *parent = nullptr);
    ~TForm12() override;

    // ---- Components.
    QFrame *Panel1;
    QTableWidget *Grid;
    QStatusBar *StatusBar1;

    // Writes the grid titles.
    void FormCreate();
    // Search, select-all and copy keys; KEY becomes 0 when the key was handled.
    void GridKeyDown(int &key, Qt::KeyboardModifiers shift);
    // Search the grid forward and backward, column by column, for the text last searched for.
    void FindNextCell();
    void FindPrevCell();
    const QString &FindText() const { return FFindText; }

    // The grid in its own numbering: the title row counts, so a grid with one empty step has 2 rows.
    int RowCount() const;
    void SetRowCount(int rows);
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString &text);
    // The current cell (row 1 on) and making a cell current, which ends a range selection.
    int Row() const;
    int Col() const;
    void SetCurrentCell(int col, int row);
    // Back to one empty step.
    void ResetGrid();
    // The clipboard text of the selected cells (the current cell alone when none is selected).
    QString SelectionText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Ui::TForm12 *ui;
    QString FFindText;
    bool FPlaced = false;
};

extern TForm12 *Form12;
