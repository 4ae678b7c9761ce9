#include "editing/SqlEditCommands.h"

#include "controls/SqlFountain.h"
#include "editing/SqlFormat.h"
#include "platform/editor/Editor.h"

namespace zarn
{

namespace
{

// The scheme for an editor that has none: the main editor's configuration.
const TFountain &SchemeOf(const TEditor &editor)
{
    if (editor.Fountain())
        return *editor.Fountain();
    static const TSqlFountain *fallback = [] {
        auto *scheme = new TSqlFountain;
        SetupSqlFountain1(*scheme);
        return scheme;
    }();
    return *fallback;
}

void ReplaceAll(TEditor *editor, const QString &text)
{
    editor->SelectAll();
    editor->ReplaceSelection(text);
}

} // namespace

bool FormatEditorSql(TEditor *editor)
{
    if (!editor)
        return false;
    const std::optional<QStringList> lines = FormatSql(SchemeOf(*editor), editor->Lines());
    if (!lines)
        return false;
    QString text;
    for (const QString &line : *lines)
        text += line + QStringLiteral("\r\n");
    ReplaceAll(editor, text);
    return true;
}

bool JoinEditorLines(TEditor *editor, bool withBlank)
{
    if (!editor)
        return false;
    const std::optional<QString> text = JoinSqlLines(editor->Lines(), withBlank);
    if (!text)
        return false;
    ReplaceAll(editor, *text);
    return true;
}

} // namespace zarn
