/*
 * Each command reads the editor's lines, hands them with the editor's colouring scheme (or a
 * shared fallback scheme) to the SQL text tools, and writes the result back over the whole text by
 * selecting all and replacing the selection. Formatting also uses the boundary lists to keep the
 * caret on its statement.
 */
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
    // Built once, on first use, and shared by every editor without a scheme.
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

bool FormatEditorSql(TEditor *editor, std::optional<TSqlSyntax> syntax)
{
    if (!editor)
        return false;
    const QStringList before = editor->Lines();
    TSqlBoundaries boundaries;
    const std::optional<QStringList> lines = FormatSql(SchemeOf(*editor), before, syntax, &boundaries);
    if (!lines)
        return false;
    // The statement that held the caret: the number of statement boundaries above it; the layout
    // keeps every boundary.
    qsizetype statement = 0;
    // Example: separators before at rows 3 and 8, caret on row 5, gives statement 1; if After[0]
    // is 4, the caret goes to row 5.
    for (qsizetype separator : boundaries.Before)
        statement += separator < editor->CaretRow() ? 1 : 0;
    const int row = statement > 0 ? int(boundaries.After[statement - 1]) + 1 : 0;
    // A laid-out line may itself hold "\n" (a token over several rows), so the text is split again
    // before the rows are joined with "\r\n".
    const QStringList rows = lines->join(u'\n').split(u'\n');
    ReplaceAll(editor, rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    editor->SetCaret(row, 0);
    editor->SetTopRow(row);
    return true;
}

bool JoinEditorLines(TEditor *editor, bool withBlank, std::optional<TSqlSyntax> syntax)
{
    if (!editor)
        return false;
    const std::optional<QStringList> lines =
        JoinSqlLines(SchemeOf(*editor), editor->Lines(), withBlank, syntax);
    if (!lines)
        return false;
    ReplaceAll(editor, lines->join(u'\n'));
    return true;
}

} // namespace zarn
