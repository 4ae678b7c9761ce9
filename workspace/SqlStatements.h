#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// Rules of a run of the editor text: cutting it into statements, classifying each statement and
// the texts the status bar shows.
namespace zarn
{

// Statement kinds.
enum : uint8_t { skQuery = 1, skCommand = 2, skColumnDefs = 3 };

// S without leading and trailing blanks and control characters (code 32 and below); other
// white space such as the full-width blank stays.
QString TrimControls(QStringView s);

// The statements of LINES: each line trimmed; blank lines and lines starting with "--" dropped; a
// line "/" ends a statement; statements left without lines are not returned.
QList<QStringList> CutSqlStatements(const QStringList &lines);

// The kind of the statement LINES by its first line: SELECT or WITH a query, "DESC " a column
// definition request (unless NOTORACLE, when it is a command), anything else a command. For a DESC
// the table name (upper-cased, at most 100 bytes) goes to DESCTABLENAME.
uint8_t SqlKindOf(const QStringList &lines, bool notOracle, QString *descTableName);

// The elapsed time of a run: "5.4s" below two minutes, "02:05" below an hour, else "01:02:05".
QString ElapsedText(uint32_t ms);

// The library position: the shown entry's number and the number of entries, three digits each.
QString LibraryPositionText(int number, int count);

} // namespace zarn
