// The main window's editing tools: the editor popup's commands.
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

// The block indent and the formatter land with their modules.
void TForm1::PopIndentClick(QObject *sender)
{
    Q_UNUSED(sender);
}

void TForm1::PopUnIndentClick(QObject *sender)
{
    Q_UNUSED(sender);
}

void TForm1::PopSqlStyleClick() {}

void TForm1::PopSql1Line1Click() {}

void TForm1::PopSql1Line2Click() {}

// The CSV commands land with their module.
void TForm1::BtnSaveClick() {}

void TForm1::BtnLoadClick() {}
