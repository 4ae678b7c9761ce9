#pragma once
#include "platform/sql/SqlLexer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// The rules about SQL text, all read through the lexer: cutting the editor text into statements,
// the kind of a statement, and the checks made on a text before it goes to a driver.
namespace zarn
{

// S with its ASCII letters upper-cased; other characters as they stand.
QString AsciiUpper(QStringView s);

// S without leading and trailing blanks and control characters (code 32 and below); other
// white space such as the full-width blank stays.
QString TrimControls(QStringView s);

// The statements of the editor's LINES: a line "/" ends a statement; each line is trimmed, and
// blank lines and lines starting with "--" are dropped; statements left without lines are not
// returned. A line that starts or ends inside a literal, quoted name or comment spanning lines
// keeps that side as typed, and such a line is never dropped or taken for "/".
QList<QStringList> CutSqlStatements(const QStringList &lines, const TSqlSyntax &syntax = TSqlDialect::Whole);

// The lines of LINES that end a statement as CutSqlStatements cuts them, in order. The editing
// tools cut the text at these lines and nowhere else.
QList<qsizetype> SqlSeparatorLines(const QStringList &lines, const TSqlSyntax &syntax = TSqlDialect::Whole);

// The statement the plan command explains: the editor's lines up to the first line beginning with
// "/", empty lines skipped, the others trimmed of blanks and control characters and kept when
// something is left ("--" comment lines included).
QStringList ExplainStatementLines(const QStringList &editorLines);

// Statement kinds.
enum : uint8_t { skQuery = 1, skCommand = 2, skColumnDefs = 3 };

// The kind of the statement LINES, read from its first word after leading comments: SELECT or
// WITH a query, "DESC " a column definition request (unless NOTORACLE, when it is a command), and
// where DIALECT's driver returns rows for them, EXPLAIN (both), SHOW, TABLE and VALUES
// (PostgreSQL) and the reading PRAGMAs (SQLite) are queries too; anything else is a command. For a DESC the table name (upper-cased,
// at most 100 bytes) goes to DESCTABLENAME.
uint8_t SqlKindOf(const QStringList &lines, bool notOracle, QString *descTableName,
                  const TSqlSyntax &syntax = TSqlDialect::Whole);

// The first word of SQL after blanks and comments, upper-cased in ASCII; empty when the statement
// does not start with a word.
QString LeadingKeyword(QStringView sql, const TSqlSyntax &syntax);

// True when SQL is a command whose changed rows the database counts: INSERT, UPDATE, DELETE,
// REPLACE, MERGE, or a WITH statement that changes data.
bool IsDataCommand(QStringView sql, const TSqlSyntax &syntax);

// True when SQL would end the open transaction: COMMIT, END, ROLLBACK (but ROLLBACK TO a
// savepoint), ABORT, PREPARE TRANSACTION, with or without WORK, TRANSACTION or AND CHAIN.
bool EndsTransaction(QStringView sql, const TSqlSyntax &syntax);

// True when DIALECT's driver would run SQL as more than one statement: a ";" outside literals,
// quoted names and comments is followed by more than blanks and comments. A trailing ";" is one
// statement, and so are SQLite's CREATE TRIGGER ... BEGIN ...; END and PostgreSQL's CREATE
// FUNCTION or PROCEDURE ... BEGIN ATOMIC ...; END. Where the server and the driver may read a
// text differently (a "--" comment ended by a carriage return, a string continued on a later
// line), it is several when either reading finds a second statement.
bool HoldsSeveralStatements(QStringView sql, const TSqlSyntax &syntax);

// The names SQL uses outside literals and comments, lower-cased: words and the insides of quoted
// names, each word of a dotted name separately. A Unicode-escaped name (U&"...") gives "u&".
QStringList SqlNames(QStringView sql, const TSqlSyntax &syntax);

// True when a query text of DIALECT may change rows itself (a data-modifying statement after a
// WITH list), so it must run inside a transaction whose changes are counted.
bool QueryMayWrite(QStringView sql, const TSqlSyntax &syntax);

// Whether SQL is a WITH statement that changes data (INSERT, UPDATE, DELETE or MERGE in its WITH
// list or after it, outside literals, quoted names and comments), and if so whether it returns
// rows (its last part is a query, or it has a RETURNING list).
enum class TWithWrite { None, Result, NoResult };
TWithWrite WritingWith(QStringView sql, const TSqlSyntax &syntax);

// True when SQL is a SELECT from one table: no join, no sub-select in its FROM list, no set
// operation.
bool IsSingleTableSelect(QStringView sql, const TSqlSyntax &syntax = TSqlDialect::Whole);

} // namespace zarn
