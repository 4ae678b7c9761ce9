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

bool FormatEditorSql(TEditor *editor, std::optional<TSqlDialect> dialect)
{
    if (!editor)
        return false;
    const QStringList before = editor->Lines();
    const std::optional<QStringList> lines = FormatSql(SchemeOf(*editor), before, dialect);
    if (!lines)
        return false;
    // The statement that held the caret: the number of separator lines above it.
    int statement = 0;
    for (int i = 0; i < editor->CaretRow() && i < before.size(); ++i)
        statement += IsSqlSeparatorLine(before[i]) ? 1 : 0;
    QString text;
    int row = 0;
    int rows = 0;
    for (const QString &line : *lines) {
        if (statement > 0 && IsSqlSeparatorLine(line) && --statement == 0)
            row = rows + 1;
        rows += int(line.count(u'\n')) + 1;
        text += line + QStringLiteral("\r\n");
    }
    ReplaceAll(editor, text);
    editor->SetCaret(row, 0);
    editor->SetTopRow(row);
    return true;
}

bool JoinEditorLines(TEditor *editor, bool withBlank, std::optional<TSqlDialect> dialect)
{
    if (!editor)
        return false;
    const std::optional<QStringList> lines = JoinSqlLines(SchemeOf(*editor), editor->Lines(), withBlank, dialect);
    if (!lines)
        return false;
    ReplaceAll(editor, lines->join(u'\n'));
    return true;
}

} // namespace zarn
