#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zarn
{

// A settings file in the Windows profile format: "[SECTION]" lines, then "KEY=value" lines, CP932
// text with CR LF line ends. Section and key names compare without regard to letter case; the first
// matching section and key win. Lines the program does not know (comments, unknown keys, blank lines)
// are kept byte for byte.
//
// Every write reads the file afresh and goes to the disk at once, atomically: an existing key gets
// its new value in place, a new key goes after the last non-blank line of its section, a new section
// goes at the end of the file after one empty line. A failed write raises EZarnError
// "<path> に書き込めません" and leaves the file as it was.
class TIniFile
{
public:
    // Reads the file now. A missing file reads as empty; a file that exists but cannot be read also
    // reads as empty, and then every write fails instead of replacing it.
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    // Text: the value without the blanks around it and without one pair of enclosing single or double
    // quotes, cut to at most 2047 CP932 bytes (never inside a double-byte character); DEF when the
    // section or key is absent.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Text as ReadString, but the whole value, however long.
    QString ReadText(const QString &section, const QString &key, const QString &def) const;
    // Integer: decimal with an optional sign, or hexadecimal after "0x"/"0X"; DEF when the key is
    // absent, empty or no integer.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // Boolean: read as an integer with DEF as 1 or 0; anything but 0 is true.
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    // Text is written so that ReadText gives it back: each CR LF, CR or LF becomes one blank (a value
    // can never start a new line, and so a new key, in the file), and a value with blanks at either
    // end or enclosed in a pair of quotes goes inside one more pair of double quotes. A character
    // CP932 cannot hold is written as "?", and ReplacedMessage names the first one.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);

    // Empty, or what Cp932ReplacedMessage says of the first character a write replaced by "?".
    const QString &ReplacedMessage() const { return FReplaced; }

    // The file's lines as they stand (decoded), for tests and diagnostics.
    QStringList Lines() const;

    // The integer rule of the profile format; false when TEXT is no integer.
    static bool ParseInteger(const QString &text, int &value);

private:
    struct TFound {
        qsizetype Section = -1;  // index of the section line, -1 when the section is absent
        qsizetype Key = -1;      // index of the key line, -1 when absent
        qsizetype InsertAt = -1; // where a new key of the section goes
    };
    TFound Find(const QString &section, const QString &key) const;
    bool RawValue(const QString &section, const QString &key, QByteArray &value, bool whole) const;
    void Reload();
    void Store(QList<QByteArray> lines);

    QString FFileName;
    QList<QByteArray> FLines;
    bool FUnreadable = false;
    QString FReplaced;
};

// The comma text of a string list: items joined by ","; an empty item, or one holding a character of
// code 32 or below, a double quote or a comma, is written in double quotes with inner quotes doubled.
QString ToCommaText(const QStringList &items);
// The reverse: items separated by commas, and by blanks and control characters outside quotes; a
// quoted item ends at its closing quote, a doubled quote inside it stands for one.
QStringList FromCommaText(const QString &text);

} // namespace zarn
