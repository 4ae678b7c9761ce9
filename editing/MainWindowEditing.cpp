// The main window's editing tools: the editor popup's commands.
#include "editing/BlockIndent.h"
#include "editing/Marks.h"
#include "editing/SqlEditCommands.h"
#include "platform/editor/Editor.h"
#include "platform/data/Connection.h"
#include "workspace/MainWindow.h"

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

// The editing tools read the text as the session does (its dialect and string setting), as the
// run will; unconnected, as every database does.
std::optional<zarn::TSqlSyntax> TForm1::EditingSyntax() const
{
    if (Connected())
        return ODBC->Syntax();
    return std::nullopt;
}

void TForm1::PopSqlStyleClick()
{
    zarn::FormatEditorSql(Memo, EditingSyntax());
}

void TForm1::PopSql1Line1Click()
{
    zarn::JoinEditorLines(Memo, true, EditingSyntax());
}

void TForm1::PopSql1Line2Click()
{
    zarn::JoinEditorLines(Memo, false, EditingSyntax());
}

