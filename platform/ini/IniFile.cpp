#include "platform/ini/IniFile.h"

#include "platform/text/Cp932.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zarn
{

namespace
{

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

QString DecodeCp932(const QByteArray &bytes)
{
    return Cp932Decode(bytes);
}

QByteArray EncodeCp932(const QString &text)
{
    return Cp932Encode(text);
}

QList<QByteArray> SplitLines(const QByteArray &bytes)
{
    // CR and LF are never part of a double-byte code: split the bytes as they stand.
    QList<QByteArray> lines;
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

TParsed ParseLine(const QByteArray &raw)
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
        const QString rest = DecodeCp932(raw.mid(i + 1));
        // Without its "]" the line still starts a section, named by the rest of the line, as the
        // Windows reader takes it.
        const qsizetype close = rest.lastIndexOf(u']');
        p.Kind = TKind::Section;
        p.Name = TrimBlanks(close >= 0 ? rest.left(close) : rest);
        return p;
    }
    if (raw[i] == ';')
        return p;                             // comment
    const qsizetype eq = raw.indexOf('=', i); // "=" is never part of a double-byte character
    if (eq < 0)
        return p;
    p.Kind = TKind::Key;
    p.Name = TrimBlanks(DecodeCp932(raw.mid(i, eq - i)));
    p.ValueStart = eq + 1;
    return p;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : FFileName(fileName)
{
    Reload();
}

void TIniFile::Reload()
{
    FLines.clear();
    FUnreadable = false;
    const QFileInfo fi(FFileName);
    if (!fi.exists())
        return;
    QFile f(FFileName);
    if (fi.isDir() || !f.open(QIODevice::ReadOnly)) {
        FUnreadable = true;
        return;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        FUnreadable = true;
        return;
    }
    FLines = SplitLines(bytes);
}

TIniFile::TFound TIniFile::Find(const QString &section, const QString &key) const
{
    TFound f;
    qsizetype lastNonBlank = -1;
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const TParsed p = ParseLine(FLines[i]);
        if (p.Kind == TKind::Section) {
            if (f.Section >= 0)
                break; // only the first section of that name counts
            if (SameName(p.Name, section)) {
                f.Section = i;
                lastNonBlank = i;
            }
            continue;
        }
        if (f.Section < 0)
            continue;
        if (p.Kind != TKind::Blank)
            lastNonBlank = i;
        if (p.Kind == TKind::Key && f.Key < 0 && !key.isEmpty() && SameName(p.Name, key))
            f.Key = i;
    }
    if (f.Section >= 0)
        f.InsertAt = lastNonBlank + 1;
    return f;
}

bool TIniFile::RawValue(const QString &section, const QString &key, QByteArray &value, bool whole) const
{
    const TFound f = Find(section, key);
    if (f.Key < 0)
        return false;
    const QByteArray &line = FLines[f.Key];
    value = TrimBlanks(line.mid(ParseLine(line).ValueStart));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.mid(1, value.size() - 2);
    if (!whole && value.size() > MaxValueBytes) {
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
    return RawValue(section, key, v, false) ? DecodeCp932(v) : def;
}

QString TIniFile::ReadText(const QString &section, const QString &key, const QString &def) const
{
    QByteArray v;
    return RawValue(section, key, v, true) ? DecodeCp932(v) : def;
}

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

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Reload(); // another writer may have changed the file since
    QString text = OneFileLine(value);
    // The reader strips the blanks around a value and one pair of enclosing quotes: a value that
    // has either goes inside one more pair of double quotes, so that it reads back as written.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; };
    if (!text.isEmpty() && (blank(text.front()) || blank(text.back()) ||
                            (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
                             text.back() == text.front())))
        text = u'"' + text + u'"';
    qsizetype bad = -1;
    const QByteArray v = Cp932EncodeReplacing(text, &bad);
    if (bad >= 0 && FReplaced.isEmpty())
        FReplaced = Cp932ReplacedMessage(FFileName, text, bad);
    const TFound f = Find(section, key);
    QList<QByteArray> lines = FLines;
    if (f.Key >= 0) {
        const QByteArray &line = lines[f.Key];
        lines[f.Key] = TrimBlanks(line.left(ParseLine(line).ValueStart - 1)) + '=' + v; // the file's spelling
    } else if (f.Section >= 0) {
        lines.insert(f.InsertAt, EncodeCp932(key) + '=' + v);
    } else {
        if (!lines.isEmpty() && !TrimBlanks(lines.back()).isEmpty())
            lines.append(QByteArray());
        lines.append('[' + EncodeCp932(section) + ']');
        lines.append(EncodeCp932(key) + '=' + v);
    }
    Store(std::move(lines));
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::Store(QList<QByteArray> lines)
{
    // A file without any write permission counts as read-only, also for a privileged user.
    const QFileInfo fi(FFileName);
    const auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (FUnreadable || (fi.exists() && (!fi.isFile() || !fi.isWritable() || !(fi.permissions() & anyWrite))))
        throw EZarnError(WriteError(FFileName));
    QByteArray bytes;
    for (const QByteArray &l : lines)
        bytes += l + "\r\n";
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EZarnError(WriteError(FFileName));
    FLines = std::move(lines);
}

QStringList TIniFile::Lines() const
{
    QStringList out;
    for (const QByteArray &l : FLines)
        out << DecodeCp932(l);
    return out;
}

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
    const QString t = value.left(value.indexOf(QChar(0))); // the text ends at a NUL
    const qsizetype n = t.size();
    auto space = [&](qsizetype i) { return i < n && t[i].unicode() >= 1 && t[i].unicode() <= 32; };
    QStringList out;
    qsizetype i = 0;
    while (space(i))
        ++i;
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
