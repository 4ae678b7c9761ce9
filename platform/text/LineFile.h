#pragma once
#include <QString>
#include <QStringList>

// Text files as the program keeps them: CP932, lines ending with CR LF.
namespace zarn
{

// Splits TEXT at CR LF, LF or a lone CR. A final line break ends the last line and adds none, so
// "a\r\n\r\n" is the two lines "a" and "".
QStringList SplitLines(QStringView text);

// Reads FILENAME's lines, decoding CP932. Raises EZarnError when the file cannot be read. Bytes
// that are not CP932 read as U+FFFD; BADLINE, when given, receives the 1-based number of the first
// line holding such bytes, or 0.
QStringList ReadLines(const QString &fileName, qsizetype *badLine = nullptr);
// As ReadLines, but raises EZarnError (InvalidBytesMessage) when a line holds bytes that are not CP932.
QStringList ReadLinesStrict(const QString &fileName);
QString InvalidBytesMessage(const QString &fileName, qsizetype line);

// Writes LINES to FILENAME in CP932, each followed by CR LF, replacing the file in one step: when
// the write fails or is cut short the old file stays as it was. A character CP932 cannot hold is
// written as "?"; the result then tells which (Cp932ReplacedMessage), else it is empty. Raises
// EZarnError when the file cannot be written.
QString WriteLines(const QString &fileName, const QStringList &lines);

} // namespace zarn
