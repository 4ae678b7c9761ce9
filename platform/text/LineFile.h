#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files as the program keeps them: CP932, lines ending with CR LF.
class QSaveFile;

namespace zarn
{

// Splits TEXT at CR LF, LF or a lone CR. A final line break ends the last line and adds none, so
// "a\r\n\r\n" is the two lines "a" and "".
QStringList SplitLines(QStringView text);

// TEXT for one line of a text file: each line end that SplitLines reads (CR LF, CR, LF) becomes one
// blank, so a value cannot start a new line of the file.
QString OneFileLine(QStringView text);

// TEXT for one line of the SQL editor: every character at which the editor starts a new line (CR,
// LF, U+2028, U+2029 and the frame marks U+FDD0 and U+FDD1) becomes a blank, CR LF one blank. Text
// from outside (names, values, conditions) goes through this before it joins an editor line.
QString OneLineText(QStringView text);

// Reads FILENAME's lines, decoding CP932. Raises EZarnError when the file cannot be read. Bytes
// that are not CP932 read as U+FFFD; BADLINE, when given, receives the 1-based number of the first
// line holding such bytes, or 0.
QStringList ReadLines(const QString &fileName, qsizetype *badLine = nullptr);
// As ReadLines for a SQL file the user hands over (dropped on the editor, a favourite): CP932, or
// UTF-8 when the file starts with the UTF-8 byte order mark (which is dropped) or is not CP932 but
// is valid UTF-8.
QStringList ReadSqlFileLines(const QString &fileName, qsizetype *badLine = nullptr);
// As ReadLines, but raises EZarnError (InvalidBytesMessage) when a line holds bytes that are not CP932.
QStringList ReadLinesStrict(const QString &fileName);
QString InvalidBytesMessage(const QString &fileName, qsizetype line);

// Writes LINES to FILENAME in CP932, each followed by CR LF, replacing the file in one step: when
// the write fails or is cut short the old file stays as it was. A character CP932 cannot hold is
// written as "?"; the result then tells which (Cp932ReplacedMessage), else it is empty. Raises
// EZarnError when the file cannot be written.
QString WriteLines(const QString &fileName, const QStringList &lines);

// Whether FILENAME is a file the user made read-only: one this process may not write, or one
// without any write permission, which a privileged user could still replace. The program's
// writers leave such a file as it is and say so.
bool IsReadOnlyFile(const QString &fileName);

// Writes DATA as the whole of FILENAME, all or nothing: QSaveFile writes a temporary file beside it
// (held with HoldSaveLock) and renames it over the target only once everything is written, never
// writing the target in place. False with ERROR set (when given) where it cannot.
bool SaveWhole(const QString &fileName, const QByteArray &data, QString *error = nullptr);

// Marks FILE (opened, not yet committed) as a save in progress: its temporary file is locked
// (flock) until the save ends or the process does, so that RemoveSaveLeftovers leaves it alone.
void HoldSaveLock(QSaveFile &file);

// Removes what an atomic save of FILENAMES (names in FOLDER) left behind when the process ended
// during the save: a regular file named after one of them with "." and six letters added (the
// temporary file QSaveFile writes beside its target where the file system cannot make an unnamed
// one). Six letters that read as a word (all lower case, all capitals, or capitalised), which a
// random name seldom is, are taken for a user's copy and kept. A temporary that a running save
// holds locked (HoldSaveLock) stays; where the file system has no such locks, one younger than
// MINAGESECS stays instead. Returns the paths removed.
QStringList RemoveSaveLeftovers(const QString &folder, const QStringList &fileNames, int minAgeSecs = 60);

} // namespace zarn
