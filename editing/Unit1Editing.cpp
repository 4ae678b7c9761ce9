// The main window's editing tools: the editor popup's commands.
#include "editing/BlockIndent.h"
#include "editing/Marks.h"
#include "editing/SqlEditCommands.h"
#include "platform/editor/Editor.h"
#include "workspace/Unit1.h"

void TForm1::PopSelAllClick()
{
    Memo->SelectAll();
}

void TForm1::PopCopyClick()
{
    Memo->CopyToClipboard();
}

void TForm1::PopPasteClick()
{
    Memo->PasteFromClipboard();
}

void TForm1::PopDelClick()
{
    Memo->CutToClipboard();
}

void TForm1::MemoDrawLine(zarn::TEditor *sender, QPainter &painter, const zarn::TDrawLineInfo &info)
{
    zarn::DrawLineMarks(sender, painter, info, FSysDat.TabMark, FSysDat.DspcMark);
}

void TForm1::PopIndentClick(QObject *sender)
{
    Q_UNUSED(sender);
    zarn::BlockIndent(Memo);
}

void TForm1::PopUnIndentClick(QObject *sender)
{
    Q_UNUSED(sender);
    zarn::BlockUnindent(Memo);
}

void TForm1::PopSqlStyleClick()
{
    zarn::FormatEditorSql(Memo);
}

void TForm1::PopSql1Line1Click()
{
    zarn::JoinEditorLines(Memo, true);
}

void TForm1::PopSql1Line2Click()
{
    zarn::JoinEditorLines(Memo, false);
}

// CSV export and import of the result set (the "保存" and "読込" buttons, Ctrl+S and Ctrl+L). They
// need the grid's record selection and the progress window from the result grid's wiring, which
// fills these bodies with CsvExport and CsvImport (results/CsvIO.h).
void TForm1::BtnSaveClick() {}

void TForm1::BtnLoadClick() {}
