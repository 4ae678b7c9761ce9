#pragma once
// The "SQL編集" popup commands on an editor: they rewrite the whole text as one undo step.
#include "platform/sql/SqlLexer.h"

#include <optional>

namespace zarn
{

class TEditor;

// "整頓": lays the editor's whole text out (FormatSql with the editor's colouring scheme) and
// replaces it, each line ended by a line break; the caret and the view then go to the start of the
// statement that held the caret. False, text unchanged, when the text holds nothing to lay out.
// Raises EZarnError, text unchanged, for a text the formatter refuses. SYNTAX: the session's
// reading of the text (none when not connected).
bool FormatEditorSql(TEditor *editor, std::optional<TSqlSyntax> syntax = std::nullopt);

// "１行 （改行空白）" (WITHBLANK) and "１行 （改行削除）": joins the lines of each statement
// (JoinSqlLines). False, text unchanged, when there is nothing to join.
bool JoinEditorLines(TEditor *editor, bool withBlank, std::optional<TSqlSyntax> syntax = std::nullopt);

} // namespace zarn
