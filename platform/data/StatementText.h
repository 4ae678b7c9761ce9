#pragma once
#include <QString>
#include <QStringList>

// Lexical checks on one SQL text before it goes to a driver.
namespace zarn
{

// How the driver behind a connection reads a text: psqlODBC cuts it into statements at every ";"
// outside literals and comments and runs each; the SQLite driver runs one statement; other drivers
// (Oracle) get the text whole, PL/SQL blocks with their ";" included.
enum class TSqlDialect { Whole, PostgreSQL, SQLite };

// True when DIALECT's driver would run SQL as more than one statement: a ";" outside literals,
// quoted names and comments is followed by more than blanks and comments. A trailing ";" is one
// statement. Where the server and the driver may read a text differently (a backslash in a
// literal, nested comments, "$" after a name), it is several when either reading finds a second
// statement.
bool HoldsSeveralStatements(QStringView sql, TSqlDialect dialect);

// The names SQL uses outside literals and comments, lower-cased: words and the insides of quoted
// names, each word of a dotted name separately. A Unicode-escaped name (U&"...") gives "u&".
QStringList SqlNames(QStringView sql, TSqlDialect dialect);

// When SQL calls a function that changes the database where a read-only session does not stop it
// (large objects, session settings, other connections, server files), that function's name; else
// empty.
QString ReadOnlyBreakingName(QStringView sql, TSqlDialect dialect);

// True when a query text of DIALECT may change rows itself (a data-modifying statement after a
// WITH list), so it must run inside a transaction whose changes are counted.
bool QueryMayWrite(QStringView sql, TSqlDialect dialect);

// Whether SQL is a WITH statement that changes data (INSERT, UPDATE, DELETE or MERGE in its WITH
// list or after it, outside literals, quoted names and comments), and if so whether it returns
// rows (its last part is a query, or it has a RETURNING list).
enum class TWithWrite { None, Result, NoResult };
TWithWrite WritingWith(QStringView sql, TSqlDialect dialect);

} // namespace zarn
