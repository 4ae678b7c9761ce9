#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zarn
{

// A settings file in the Windows profile format: "[SECTION]" lines, then "KEY=value" lines, CP932
// text with CR LF line ends (UTF-8 when the file starts with the UTF-8 byte order mark, which is
// kept). Section and key names compare without regard to letter case; the first
// matching section and key win. Lines the program does not know (comments, unknown keys, blank lines)
// are kept byte for byte.
//
// Every write reads the file afresh and goes to the disk at once, atomically (between BeginUpdate
// and EndUpdate: once, at EndUpdate): an existing key gets its new value in place, a new key goes
// after the last non-blank line of its section, a new section goes at the end of the file after one
// empty line. A failed write raises EZarnError "<path> に書き込めません" and leaves the file as it
// was; so does a read-only file (IsReadOnlyFile), whoever runs the program.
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

    // Writes between the two go to the disk together at the outermost EndUpdate, which raises the
    // write error; the file is read afresh at the outermost BeginUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Empty, or what Cp932ReplacedMessage says of the first character a write replaced by "?",
    // and Cp932ChangedMessage of the characters written with the code of another one.
    QString ReplacedMessage() const;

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
    // The indexes of the section lines, in order.
    const QList<qsizetype> &Sections() const;
    bool RawValue(const QString &section, const QString &key, QByteArray &value, bool whole) const;
    // What identifies the file's content on the disk without reading it.
    struct TStamp {
        bool Exists = false;
        quint64 Device = 0, Inode = 0;
        qint64 Size = 0, MSec = 0, MNsec = 0, CSec = 0, CNsec = 0;
        bool operator==(const TStamp &) const = default;
    };
    TStamp Stamp() const;
    void Reload();
    void Store();

    QString FFileName;
    QList<QByteArray> FLines;
    bool FUnreadable = false;
    TStamp FStamp; // the file as it was when FLines were read or written
    mutable QList<qsizetype> FSections;
    mutable bool FSectionsValid = false;
    bool FUtf8 = false; // the file starts with the UTF-8 byte order mark
    int FUpdates = 0;
    bool FChanged = false;
    QList<QByteArray> FBefore; // the lines at the outermost BeginUpdate
    QString FReplaced;
    QString FReadBackOthers; // characters written that read back as others, each once
};

// The comma text of a string list: items joined by ","; an empty item, or one holding a character of
// code 32 or below, a double quote or a comma, is written in double quotes with inner quotes doubled.
QString ToCommaText(const QStringList &items);
// The reverse: items separated by commas, and by blanks and control characters outside quotes; a
// quoted item ends at its closing quote, a doubled quote inside it stands for one.
QStringList FromCommaText(const QString &text);

} // namespace zarn
