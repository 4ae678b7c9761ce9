// The SELECT wizard of the table information window: ticks and conditions on the column grid, the
// statement view, and the commands that hand the statement to the main window.
#include "browsers/TableInfoWindow.h"

#include "browsers/SelectWizard.h"
#include "controls/CtrlGrid.h"
#include "platform/editor/Editor.h"
#include "platform/text/LineFile.h"
#include "platform/ui/StringGrid.h"
#include "workspace/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>

namespace
{

// Wizard-only columns appended after the six display columns: 6 holds "1" or "0" for taken, 7
// holds the condition text.
const int ColTake = 6;
const int ColCond = 7;

} // namespace

// Linear search that ignores letter case. It returns the first match, or -1.
int TForm5::CondIndex(const QString &name) const
{
    for (int i = 0; i < FCondList.size(); ++i)
        if (FCondList[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TForm5::Condition(const QString &name) const
{
    const int i = CondIndex(name);
    return i < 0 ? QString() : FCondList[i].second;
}

void TForm5::BtnSQLClick(QObject *)
{
    // Dropping the tracked row makes the next condition edit rebuild the whole statement.
    FCondRow = -1;
    QList<int> sizes = SplitH->sizes();
    int total = 0;
    for (int s : sizes)
        total += s;
    if (BtnSQL->isChecked()) {
        // The statement view takes the index grid's place and height.
        const int h = GridIndex->isHidden() ? Memo->height() : qMax(sizes.value(1), GridIndex->height());
        GridIndex->hide();
        Memo->show();
        SplitH->setSizes({qMax(total - h, 0), 0, h});
        // Editing is turned on for the condition cells. Range selection is off so single cells can
        // be edited.
        GridCols->SetOptions((GridCols->Options() | zarn::goEditing) & ~zarn::goRangeSelect);
        GridCols->SetColCount(8);
        // Six fixed columns leave only the take and condition columns focusable.
        GridCols->SetFixedCols(6);
        GridCols->SetColWidths(ColTake, TakeColumnWidth());
        GridCols->SetColWidths(ColCond, 100);
        for (int r = 1; r < GridCols->RowCount(); ++r) {
            // Every column starts untaken, while conditions are restored by column name from
            // FCondList. A condition therefore follows a same-named column into another table.
            GridCols->SetCells(ColTake, r, QStringLiteral("0"));
            GridCols->SetCells(ColCond, r, Condition(GridCols->Cells(2, r)));
        }
        MakeSelectSQL();
    } else {
        // The reverse swap: the index grid takes back the statement view's size.
        const int h = Memo->isHidden() ? GridIndex->height() : qMax(sizes.value(2), Memo->height());
        Memo->hide();
        GridCols->SetOptions((GridCols->Options() & ~zarn::goEditing) | zarn::goRangeSelect);
        GridIndex->show();
        SplitH->setSizes({qMax(total - h, 0), h, 0});
        // Drops the two wizard columns and their contents.
        GridCols->SetColCount(6);
        GridCols->SetFixedCols(0);
    }
    SetWizardTitles();
}

int TForm5::TakeColumnWidth() const
{
    // 30 pixels, or what its title needs in the program's font.
    const QHeaderView *h = GridCols->horizontalHeader();
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    // Example: a title 26 pixels wide with a 3-pixel header margin needs 32, so 32 is returned.
    return qMax(30, h->fontMetrics().horizontalAdvance(QStringLiteral("取得")) + 2 * margin);
}

void TForm5::SetWizardTitles()
{
    if (!BtnSQL->isChecked())
        return;
    GridCols->SetCells(ColTake, 0, QStringLiteral("取得"));
    GridCols->SetCells(ColCond, 0, QStringLiteral("条件値"));
}

void TForm5::MakeSelectSQL()
{
    // The current grid row becomes the tracked condition row. BuildWizardSelect receives its
    // zero-based column index (row 1 is column 0) and reports through FCondLine the statement line
    // holding that condition, or leaves it -1.
    FCondRow = GridCols->Row();
    FCondLine = -1;
    const QString table = StatusText(1);
    // With no table displayed, the view is cleared and FCondLine stays -1.
    if (table.isEmpty()) {
        Memo->ClearLines();
        return;
    }
    QList<zarn::TWizardColumn> columns;
    for (int r = 1; r < GridCols->RowCount(); ++r)
        columns.append({GridCols->Cells(2, r), GridCols->Cells(ColTake, r) == QLatin1String("1"),
                        GridCols->Cells(ColCond, r)});
    Memo->SetLines(zarn::BuildWizardSelect(table, columns, FCondRow - 1, &FCondLine));
}

void TForm5::GridColsSetEditText(int aCol, int aRow, const QString &edited)
{
    // Only condition-cell edits matter here.
    if (aCol != ColCond)
        return;
    // The condition editor holds one line: a pasted line break becomes a blank there too, so the
    // cell, the remembered condition and the statement line agree.
    const QString value = zarn::OneLineText(edited);
    if (value != edited) {
        GridCols->SetCells(aCol, aRow, value);
        // If the cell editor is a QLineEdit, it is rewritten too, keeping the cursor where the
        // user was typing.
        if (auto *line = qobject_cast<QLineEdit *>(GridCols->InplaceEditor())) {
            const int at = line->cursorPosition();
            line->setText(value);
            line->setCursorPosition(at);
        }
    }
    // Conditions are stored by column name, not by row.
    const QString name = GridCols->Cells(2, aRow);
    const int i = CondIndex(name);
    // An emptied condition is forgotten. Its statement line goes away, so FCondRow is reset to
    // force a full rebuild.
    if (value.isEmpty()) {
        if (i < 0)
            return;
        FCondList.removeAt(i);
        FCondRow = -1;
    } else if (i < 0) {
        FCondList.append({name, value});
    } else {
        FCondList[i].second = value;
    }
    // While a condition is being typed only its own line changes.
    if (aRow == FCondRow && FCondLine >= 0)
        Memo->SetLine(FCondLine, zarn::WizardConditionLine(FCondLine == 2, name, value));
    else
        MakeSelectSQL();
}

void TForm5::ChckCell1Click()
{
    // Without a displayed table the tick is ignored and the cell keeps its value.
    if (StatusText(1).isEmpty())
        return;
    // Toggles whatever cell is current between "1" and "0", then rebuilds the whole statement.
    const int c = GridCols->Col();
    const int r = GridCols->Row();
    GridCols->SetCells(
        c, r, GridCols->Cells(c, r) == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
    MakeSelectSQL();
}

void TForm5::PopSQLEditClick()
{
    // Replaces the main editor's text with the statement lines.
    Form1->Memo->SetLines(Memo->Lines());
}

void TForm5::PopClipClick()
{
    if (!Memo->SelectionExists())
        return;
    QString text = Memo->SelText();
    // Only the selected text is copied, with LF line ends turned into CRLF.
    QApplication::clipboard()->setText(text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

void TForm5::PopExecClick()
{
    // The main window runs whatever its editor holds, so the statement is copied there first.
    PopSQLEditClick();
    Form1->BtnExecClick();
}

void TForm5::MemoKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && shift == Qt::ControlModifier) {
        key = 0;
        PopExecClick();
    }
}

void TForm5::GridColsKeyPress(QString &key)
{
    // Drops a typed CR or LF so Enter puts no line break into a cell.
    if (key == QLatin1String("\r") || key == QLatin1String("\n"))
        key.clear();
}
