/*
 * Implements TIniFile as a list of raw byte lines edited in place, so lines it never touches are
 * written back byte for byte. Sections caches the indexes of section lines. Find walks the first
 * matching section, and RawValue cuts out the value bytes that the readers decode as CP932 or
 * UTF-8. Writes run between BeginUpdate and EndUpdate: the outermost BeginUpdate reloads unless
 * the file's stat stamp is unchanged, and the outermost EndUpdate stores every line at once,
 * putting the earlier lines back if that fails. ToCommaText and FromCommaText convert a string
 * list to and from one value.
 */
#include "platform/ini/IniFile.h"

#include "platform/text/Cp932.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace zarn
{

namespace
{

// The longest value ReadString returns, in bytes of the file's encoding; ReadText is never cut.
constexpr qsizetype MaxValueBytes = 2047;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; };
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QByteArray TrimBlanks(const QByteArray &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

const QByteArray Utf8Bom("\xEF\xBB\xBF");

// The file's text is CP932, or UTF-8 when the file starts with the UTF-8 byte order mark.
QString Decode(QByteArrayView bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : Cp932Decode(bytes);
}

QByteArray Encode(const QString &text, bool utf8)
{
    return utf8 ? text.toUtf8() : Cp932Encode(text);
}

// Example: a CR LF b CR c LF gives the lines a, b and c, and two LFs give two empty lines; a last
// line without a line end is kept.
QList<QByteArray> SplitLines(const QByteArray &bytes)
{
    // CR and LF are never part of a double-byte code: split the bytes as they stand.
    QList<QByteArray> lines;
    lines.reserve(bytes.count('\n') + 1);
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(bytes.mid(start));
    return lines;
}

QString WriteError(const QString &fileName)
{
    return QStringLiteral("%1 に書き込めません").arg(fileName);
}

enum class TKind { Blank, Other, Section, Key };

struct TParsed {
    TKind Kind = TKind::Other;
    QString Name;
    qsizetype ValueStart = -1; // byte index after "=" of a key line
};

// The first byte after the leading blanks decides the kind. Only names are decoded; the value
// stays as bytes, located by ValueStart.
TParsed ParseLine(const QByteArray &raw, bool utf8)
{
    TParsed p;
    qsizetype i = 0;
    while (i < raw.size() && IsBlank(raw[i]))
        ++i;
    if (i == raw.size()) {
        p.Kind = TKind::Blank;
        return p;
    }
    if (raw[i] == '[') {
        // "]" may be the second byte of a double-byte character: look for it in the decoded text.
        const QString rest = Decode(QByteArrayView(raw).sliced(i + 1), utf8);
        // Without its "]" the line still starts a section, named by the rest of the line, as the
        // Windows reader takes it.
        const qsizetype close = rest.lastIndexOf(u']');
        p.Kind = TKind::Section;
        // Example: "[ Main ] x" names the section Main, and since the last "]" counts, "[a]b]"
        // names it a]b.
        p.Name = TrimBlanks(close >= 0 ? rest.left(close) : rest);
        return p;
    }
    if (raw[i] == ';')
        return p;                             // comment
    // The first "=" ends the name, so a value may itself hold "=": "  Width = a=b" has the name
    // Width and the value bytes " a=b".
    const qsizetype eq = raw.indexOf('=', i); // "=" is never part of a double-byte character
    if (eq < 0)
        return p;
    p.Kind = TKind::Key;
    p.Name = TrimBlanks(Decode(QByteArrayView(raw).sliced(i, eq - i), utf8));
    p.ValueStart = eq + 1;
    return p;
}

// Whether RAW is a section line; cheaper than ParseLine for the lines a lookup only passes by.
bool IsSectionLine(const QByteArray &raw)
{
    for (const char c : raw)
        if (!IsBlank(c))
            return c == '[';
    return false;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// FStamp starts with Exists false, so the unchanged check in Reload cannot skip this first read.
TIniFile::TIniFile(const QString &fileName) : FFileName(fileName)
{
    Reload();
}

// A failed stat gives the default stamp with Exists false; nanoseconds and the status change time
// are compared as well as the modification time.
TIniFile::TStamp TIniFile::Stamp() const
{
    struct stat st {};
    if (::stat(QFile::encodeName(FFileName).constData(), &st) != 0)
        return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
            qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec)};
}

void TIniFile::Reload()
{
    // Unchanged since it was read (the same file, size and times): nothing to read again.
    const TStamp now = Stamp();
    // A missing file has Exists false and an unreadable one is flagged, so both are tried again on
    // every call.
    if (FStamp.Exists && now == FStamp && !FUnreadable)
        return;
    FStamp = now;
    FLines.clear();
    FSectionsValid = false;
    FUnreadable = false;
    FUtf8 = false;
    const QFileInfo fi(FFileName);
    if (!fi.exists())
        return;
    QFile f(FFileName);
    if (fi.isDir() || !f.open(QIODevice::ReadOnly)) {
        FUnreadable = true;
        return;
    }
    QByteArray bytes = f.readAll();
    // A read error after opening marks the file unreadable instead of taking a short read, so
    // Store refuses to overwrite it.
    if (f.error() != QFileDevice::NoError) {
        FUnreadable = true;
        return;
    }
    // A byte order mark is not part of the first line; it stays in the file.
    if (bytes.startsWith(Utf8Bom)) {
        FUtf8 = true;
        bytes.remove(0, Utf8Bom.size());
    }
    FLines = SplitLines(bytes);
}

// Rebuilt only after Reload or a failed store; WriteString shifts and appends the indexes itself,
// so a write needs no rebuild.
const QList<qsizetype> &TIniFile::Sections() const
{
    if (!FSectionsValid) {
        FSections.clear();
        for (qsizetype i = 0; i < FLines.size(); ++i)
            if (IsSectionLine(FLines[i]))
                FSections.append(i);
        FSectionsValid = true;
    }
    return FSections;
}

// Section lines are parsed only to compare names. Inside the match, every line up to the next
// section line is parsed, to find the first key of that name and the last non-blank line. An empty
// KEY matches nothing, which SectionExists relies on.
TIniFile::TFound TIniFile::Find(const QString &section, const QString &key) const
{
    TFound f;
    const QList<qsizetype> &sections = Sections();
    for (qsizetype k = 0; k < sections.size(); ++k) {
        const qsizetype at = sections[k];
        if (!SameName(ParseLine(FLines[at], FUtf8).Name, section))
            continue;
        // Only the first section of that name counts.
        f.Section = at;
        qsizetype lastNonBlank = at;
        const qsizetype end = k + 1 < sections.size() ? sections[k + 1] : FLines.size();
        for (qsizetype i = at + 1; i < end; ++i) {
            const TParsed p = ParseLine(FLines[i], FUtf8);
            if (p.Kind != TKind::Blank)
                lastNonBlank = i;
            if (p.Kind == TKind::Key && f.Key < 0 && !key.isEmpty() && SameName(p.Name, key))
                f.Key = i;
        }
        // Example: a section at 3, "a=1" at 4, a comment at 5, a blank line at 6 and the next
        // section at 7 give InsertAt 5, so the blank line still separates the sections.
        f.InsertAt = lastNonBlank + 1;
        break;
    }
    return f;
}

bool TIniFile::RawValue(const QString &section, const QString &key, QByteArray &value, bool whole) const
{
    const TFound f = Find(section, key);
    if (f.Key < 0)
        return false;
    const QByteArray &line = FLines[f.Key];
    value = TrimBlanks(line.mid(ParseLine(line, FUtf8).ValueStart));
    // Only a matching pair is removed: 'x' gives x, but "x' stays as it is.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.mid(1, value.size() - 2);
    if (!whole && value.size() > MaxValueBytes && FUtf8) {
        // value[cut] is the first byte dropped; while it continues a character, the cut moves back
        // to that character's lead byte. Example: a two-byte character at bytes 2046 and 2047
        // leaves 2046 bytes.
        qsizetype cut = MaxValueBytes;
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut; // never inside a character
        value.truncate(cut);
    } else if (!whole && value.size() > MaxValueBytes) {
        // CP932 cannot be scanned backwards, so characters are walked from the start; a
        // double-byte character starting at byte 2046 would end past the limit and is dropped with
        // the rest.
        qsizetype cut = 0;
        while (cut < value.size()) {
            const qsizetype w = Cp932IsLeadByte(static_cast<unsigned char>(value[cut])) ? 2 : 1;
            if (cut + w > MaxValueBytes)
                break;
            cut += w;
        }
        value.truncate(cut);
    }
    return true;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    QByteArray v;
    return RawValue(section, key, v, false) ? Decode(v, FUtf8) : def;
}

QString TIniFile::ReadText(const QString &section, const QString &key, const QString &def) const
{
    QByteArray v;
    return RawValue(section, key, v, true) ? Decode(v, FUtf8) : def;
}

// "0x" alone fails here and again as decimal; nine or more hex digits fail instead of wrapping.
// Decimal text reaches toInt only after the sign and digit check, so blanks or letters fail, and
// toInt's own failure rejects values outside int.
bool TIniFile::ParseInteger(const QString &text, int &value)
{
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        const QString digits = text.mid(2);
        if (digits.size() > 8)
            return false;
        for (QChar c : digits)
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
                return false;
        const uint u = digits.toUInt(nullptr, 16);
        value = int(u); // 32-bit wrap: 0xFFFFFFFF is -1
        return true;
    }
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return false;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return false;
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return false;
    value = v;
    return true;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    int v = def;
    // A missing key reads as empty text, which ParseInteger rejects, so DEF comes back.
    return ParseInteger(ReadString(section, key, QString()), v) ? v : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return Find(section, QString()).Section >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return Find(section, key).Key >= 0;
}

void TIniFile::BeginUpdate()
{
    // Only the outermost call reloads and keeps the lines, so nested writes all edit one copy.
    if (FUpdates++ > 0)
        return;
    Reload(); // another writer may have changed the file since
    FBefore = FLines;
    FChanged = false;
}

void TIniFile::EndUpdate()
{
    // An unmatched EndUpdate does nothing; only the outermost one stores, and only after a write
    // changed a line.
    if (FUpdates == 0 || --FUpdates > 0)
        return;
    QList<QByteArray> before = std::move(FBefore);
    FBefore.clear();
    if (!FChanged)
        return;
    FChanged = false;
    try {
        Store();
    } catch (...) {
        FLines = std::move(before); // the object still matches the file
        FSectionsValid = false;
        throw;
    }
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Outside BeginUpdate this pair reloads the file and stores it at once; inside one it only
    // edits the lines.
    BeginUpdate();
    QString text = OneFileLine(value);
    // The reader strips the blanks around a value and one pair of enclosing quotes: a value that
    // has either goes inside one more pair of double quotes, so that it reads back as written.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; };
    // Example: the value " a" is stored as " a" in double quotes, and the value "b" with its
    // quotes inside one more pair; the reader strips that outer pair and gives back what was
    // written.
    if (!text.isEmpty() && (blank(text.front()) || blank(text.back()) ||
                            (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
                             text.back() == text.front())))
        text = u'"' + text + u'"';
    qsizetype bad = -1;
    qsizetype changed = -1;
    // Only CP932 encoding can replace or change characters; it reports the first index of each in
    // BAD and CHANGED, and FReplaced keeps the message of the first write that replaced one.
    const QByteArray v = FUtf8 ? text.toUtf8() : Cp932EncodeReplacing(text, &bad, &changed);
    if (bad >= 0 && FReplaced.isEmpty())
        FReplaced = Cp932ReplacedMessage(FFileName, text, bad);
    // From the first changed index on, each character for which Cp932ReadsBackAs gives a result is
    // recorded once.
    for (qsizetype i = std::max<qsizetype>(changed, 0); changed >= 0 && i < text.size(); ++i)
        if (!Cp932ReadsBackAs(text[i]).isNull() && !FReadBackOthers.contains(text[i]))
            FReadBackOthers += text[i];
    const TFound f = Find(section, key);
    if (f.Key >= 0) {
        const QByteArray &line = FLines[f.Key];
        // ValueStart - 1 is the "=", so the key keeps its spelling in the file, without blanks: "
        // Width = 10" becomes "Width=" and the new value.
        FLines[f.Key] = TrimBlanks(line.left(ParseLine(line, FUtf8).ValueStart - 1)) + '=' + v; // the file's spelling
    } else if (f.Section >= 0) {
        FLines.insert(f.InsertAt, Encode(key, FUtf8) + '=' + v);
        // Every section line at or after the inserted line moves down by one.
        for (qsizetype &at : FSections)
            if (at >= f.InsertAt)
                ++at;
    } else {
        // One empty line goes before a new section unless the file is empty or already ends in a
        // blank line; the section's index is the line count just before its line is appended.
        if (!FLines.isEmpty() && !TrimBlanks(FLines.back()).isEmpty())
            FLines.append(QByteArray());
        FSections.append(FLines.size());
        FLines.append('[' + Encode(section, FUtf8) + ']');
        FLines.append(Encode(key, FUtf8) + '=' + v);
    }
    FChanged = true;
    EndUpdate();
}

QString TIniFile::ReplacedMessage() const
{
    if (FReadBackOthers.isEmpty())
        return FReplaced;
    const QString changed = Cp932ChangedMessage(FFileName, FReadBackOthers);
    return FReplaced.isEmpty() ? changed : FReplaced + u'\n' + changed;
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::Store()
{
    const QFileInfo fi(FFileName);
    // An unreadable file is never replaced, since its lines were never read; a directory or other
    // non-regular file, or a read-only one, is refused as well.
    if (FUnreadable || (fi.exists() && !fi.isFile()) || IsReadOnlyFile(FFileName))
        throw EZarnError(WriteError(FFileName));
    // Each line counts two more bytes for its CR LF, so the buffer is reserved once; the last line
    // also gets a CR LF.
    qsizetype size = FUtf8 ? Utf8Bom.size() : 0;
    for (const QByteArray &l : FLines)
        size += l.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    if (FUtf8)
        bytes += Utf8Bom;
    for (const QByteArray &l : FLines) {
        bytes += l;
        bytes += "\r\n";
    }
    if (!SaveWhole(FFileName, bytes))
        throw EZarnError(WriteError(FFileName));
    // Taking the stamp of the file just written lets the next Reload skip reading it back.
    FStamp = Stamp();
}

QStringList TIniFile::Lines() const
{
    QStringList out;
    for (const QByteArray &l : FLines)
        out << Decode(l, FUtf8);
    return out;
}

// Example: "a b", an empty item and "c" give "a b" in quotes, then a pair of quotes, then c, all
// joined by commas.
QString ToCommaText(const QStringList &items)
{
    QStringList parts;
    for (const QString &s : items) {
        // An empty item is written as two double quotes: unquoted, one at the end would be lost.
        bool quote = s.isEmpty();
        for (QChar c : s)
            quote = quote || c.unicode() <= 32 || c == u'"' || c == u',';
        if (quote) {
            QString q = s;
            q.replace(u'"', QStringLiteral("\"\""));
            parts << u'"' + q + u'"';
        } else {
            parts << s;
        }
    }
    return parts.join(u',');
}

QStringList FromCommaText(const QString &value)
{
    // Without a NUL, indexOf gives -1 and left keeps the whole text.
    const QString t = value.left(value.indexOf(QChar(0))); // the text ends at a NUL
    const qsizetype n = t.size();
    auto space = [&](qsizetype i) { return i < n && t[i].unicode() >= 1 && t[i].unicode() <= 32; };
    QStringList out;
    qsizetype i = 0;
    while (space(i))
        ++i;
    // Example: 'a b,c' gives a, b and c; ',a' gives an empty item and a; 'a,' gives only a, since
    // a trailing comma starts no item.
    while (i < n) {
        QString s;
        if (t[i] == u'"') {
            ++i;
            while (i < n) {
                if (t[i] == u'"') {
                    if (i + 1 < n && t[i + 1] == u'"') {
                        s += u'"';
                        i += 2;
                        continue;
                    }
                    // A closing quote ends the item even when text follows at once, and that text
                    // becomes the next item; an unclosed quote takes the rest of the text.
                    ++i;
                    break;
                }
                s += t[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && t[i].unicode() > 32 && t[i] != u',')
                ++i;
            s = t.mid(start, i - start);
        }
        out << s;
        while (space(i))
            ++i;
        if (i < n && t[i] == u',') {
            do
                ++i;
            while (space(i));
        }
    }
    return out;
}

} // namespace zarn
