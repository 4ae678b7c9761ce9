#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Text files as the program keeps them: CP932, lines ending with CR LF.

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
// A SQL file the user hands over (dropped on the editor, a favourite), as ReadLines reads it but in
// UTF-8 when it starts with the UTF-8 byte order mark (which is dropped) or is valid UTF-8 and not
// plain ASCII (as Linux editors write it), else in CP932.
struct TSqlFileText {
    QStringList Lines;
    // The first line holding bytes that are neither UTF-8 nor CP932 (read as U+FFFD), or 0.
    qsizetype BadLine = 0;
    bool Utf8 = false;
    // Read as UTF-8, but the bytes are CP932 too and the UTF-8 reading holds no character from
    // U+0800 on (no kana, kanji or full-width form): which of the two was meant cannot be told.
    // CP932LINES then holds the CP932 reading.
    bool Doubtful = false;
    QStringList Cp932Lines;
};
TSqlFileText ReadSqlFile(const QString &fileName);
// ReadSqlFile's lines and bad line.
QStringList ReadSqlFileLines(const QString &fileName, qsizetype *badLine = nullptr);
// As ReadLines, but raises EZarnError (InvalidBytesMessage) when a line holds bytes that are not CP932.
QStringList ReadLinesStrict(const QString &fileName);
QString InvalidBytesMessage(const QString &fileName, qsizetype line);

// Writes LINES to FILENAME in CP932, each followed by CR LF, replacing the file in one step: when
// the write fails or is cut short the old file stays as it was. A character CP932 cannot hold is
// written as "?"; the result then tells which (Cp932ReplacedMessage), else it is empty. CHANGED,
// when given, receives each character written that reads back as another one (Cp932ReadsBackAs),
// once. Raises EZarnError when the file cannot be written.
QString WriteLines(const QString &fileName, const QStringList &lines, QString *changed = nullptr);

// Whether FILENAME is a file the user made read-only: one this process may not write, or one
// without any write permission, which a privileged user could still replace. The program's
// writers leave such a file as it is and say so.
bool IsReadOnlyFile(const QString &fileName);

// Writes a file all or nothing: the data goes into a temporary file beside it, named after it with
// SaveTemporaryInfix and six letters or digits added, which is locked (flock) from its creation
// until the save ends (or the process does), and renamed over the target only once everything is
// written and flushed. The target is never written in place; a symbolic link is followed to its
// file, whose permissions the new file keeps. The destructor of a save not committed removes its
// temporary.
class TSaveFile
{
public:
    explicit TSaveFile(const QString &fileName);
    ~TSaveFile();
    TSaveFile(const TSaveFile &) = delete;
    TSaveFile &operator=(const TSaveFile &) = delete;

    const QString &FileName() const { return FFileName; }
    // The temporary while the save is open, else empty.
    const QString &TemporaryName() const { return FTemporary; }
    bool IsOpen() const { return FFd >= 0; }
    // Creates the temporary. False with ErrorString set where it cannot.
    bool Open();
    // Adds DATA. False with ErrorString set when the write fails; the save can then only be
    // cancelled (Commit fails).
    bool Write(QByteArrayView data);
    // Puts the written data in place of the file. False with ErrorString set (the file then stays
    // as it was and the temporary is removed).
    bool Commit();
    // Ends the save without touching the file.
    void Cancel();
    // Why the last step failed, in the program's words for the common causes (a full disk, a
    // refused write), else the system's.
    const QString &ErrorString() const { return FError; }

private:
    bool Fail(int error);

    QString FFileName;
    QString FTarget;
    QString FTemporary;
    QString FError;
    int FFd = -1;
    bool FFailed = false;
};

// What the program's temporaries add to the name of the file they replace, before six letters or
// digits: "SQLS.TXT" is written through "SQLS.TXT.zarnwick-save-" + six.
inline constexpr char SaveTemporaryInfix[] = ".zarnwick-save-";

// Writes DATA as the whole of FILENAME through a TSaveFile. False with ERROR set (when given) where
// it cannot.
bool SaveWhole(const QString &fileName, const QByteArray &data, QString *error = nullptr);

// The cause of a failed write of PATH, ERROR the system's error number after it, in the program's
// words: a full disk (ENOSPC, EDQUOT, or whatever ERROR says, a volume with less than 1 MB left:
// the number may have been lost on the way), a refused write (EACCES, EPERM, EROFS); an empty text
// for other causes.
QString WriteFailureCause(int error, const QString &path);

// Removes what saves of FILENAMES (names in FOLDER) left behind when the process ended during the
// save: a regular file of this user named after one of them with SaveTemporaryInfix and six letters
// or digits added (TSaveFile's temporary). Nothing else is touched: a user's copy named after the
// file ("SQLS.TXT.backup", "SQLS.TXT.backUp") stays, and so does a temporary that a running save
// holds locked; where the file system has no such locks, one younger than MINAGESECS stays
// instead. Returns the paths removed.
QStringList RemoveSaveLeftovers(const QString &folder, const QStringList &fileNames, int minAgeSecs = 60);

} // namespace zarn
