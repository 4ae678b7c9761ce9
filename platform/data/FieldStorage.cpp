/*
 * Converts field values between the text a user sees or types and their stored bytes, which are
 * UTF-8 text for most types and raw bytes for binary ones. Format, ToVariant and ToDateTime read
 * stored bytes. Parse checks typed text against the field's type and size, builds the stored form,
 * and throws through Refuse when the text does not fit. Date and time texts in slash or dash form
 * all go through ParseStamp into a TStamp, which DatePart, TimePart and Suffix write back out, so
 * typed and stored stamps follow one set of rules.
 */
#include "FieldStorage.h"

#include "platform/ui/Errors.h"
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace zarn::fieldtext {

namespace {

bool IsIntegerType(TFieldType t) { return FieldTypeTraits(t).Integer; }

// The parts of a date and/or time text; FRACTION holds the digits after the seconds' point.
struct TStamp {
    bool HasDate = false, HasTime = false;
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    QString Fraction;
    QString Offset; // "+hh", "+hh:mm" or "+hh:mm:ss" after the time; empty: none
    bool Bc = false; // the date is before Christ (" BC" after the value)
};

bool ParseStamp(const QString &text, TStamp &st)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{4})[/-](\d{1,2})[/-](\d{1,2}))?(?:(?:^|[ T]+)(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,9}))?)?)?)"
        R"(([+-]\d{2}(?::\d{2}(?::\d{2})?)?)?(\s+BC)?\s*$)"));
    QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    // Starts from a fresh TStamp, so nothing from a struct the caller reuses carries over into
    // this result.
    st = TStamp();
    st.HasDate = m.capturedLength(1) > 0;
    st.HasTime = m.capturedLength(4) > 0;
    // Both the date and the time groups of the pattern are optional, so blank or whitespace-only
    // text matches; this check refuses it.
    if (!st.HasDate && !st.HasTime)
        return false;
    st.Offset = m.captured(8);
    st.Bc = m.capturedLength(9) > 0;
    // An offset belongs to a date and time, an era to a date.
    if ((!st.Offset.isEmpty() && !(st.HasDate && st.HasTime)) || (st.Bc && !st.HasDate))
        return false;
    // Limits the offset's parts: "+14:30" passes and "+16" is refused. A part the text lacks reads
    // as an empty string, which converts to 0, so "+05" passes the minute and second checks.
    if (!st.Offset.isEmpty() && (st.Offset.mid(1, 2).toInt() > 15 || st.Offset.mid(4, 2).toInt() > 59 ||
                                 st.Offset.mid(7, 2).toInt() > 59))
        return false;
    if (st.HasDate) {
        st.Year = m.captured(1).toInt();
        st.Month = m.captured(2).toInt();
        st.Day = m.captured(3).toInt();
        // Year 1 BC is the calendar's year 0: a leap year.
        if (st.Bc ? (st.Year == 0 || !QDate(1 - st.Year, st.Month, st.Day).isValid())
                  : !QDate(st.Year, st.Month, st.Day).isValid())
            return false;
    }
    if (st.HasTime) {
        st.Hour = m.captured(4).toInt();
        st.Minute = m.captured(5).toInt();
        st.Second = m.captured(6).toInt();
        st.Fraction = m.captured(7);
        // Trailing zeros go, so ".500" keeps "5" and ".000" leaves Fraction empty. That lets
        // "24:00:00.000" count as the end of a day, and lets Parse take "00:00:00.0" as a plain
        // midnight for a date field.
        while (st.Fraction.endsWith(QLatin1Char('0')))
            st.Fraction.chop(1);
        // 24:00:00, the end of a day, is a time some databases hold; only a time field takes it.
        const bool endOfDay = st.Hour == 24 && !st.Minute && !st.Second && st.Fraction.isEmpty();
        if ((st.Hour > 23 && !endOfDay) || st.Minute > 59 || st.Second > 59)
            return false;
    }
    return true;
}

QString DatePart(const TStamp &st)
{
    // Zero-pads each part: year 5, month 1, day 2 gives "0005-01-02", the dash form that Parse
    // stores.
    return QStringLiteral("%1-%2-%3")
        .arg(st.Year, 4, 10, QLatin1Char('0'))
        .arg(st.Month, 2, 10, QLatin1Char('0'))
        .arg(st.Day, 2, 10, QLatin1Char('0'));
}

QString TimePart(const TStamp &st)
{
    QString t = QStringLiteral("%1:%2:%3")
                    .arg(st.Hour, 2, 10, QLatin1Char('0'))
                    .arg(st.Minute, 2, 10, QLatin1Char('0'))
                    .arg(st.Second, 2, 10, QLatin1Char('0'));
    // The fraction keeps every digit that is left after trailing zeros are dropped, so
    // "hh:mm:ss.123456" keeps all six digits.
    if (!st.Fraction.isEmpty())
        t += QLatin1Char('.') + st.Fraction;
    return t;
}

// The offset and era that follow a value in the database's own form ("-04", " BC").
QString Suffix(const TStamp &st)
{
    return st.Offset + (st.Bc ? QStringLiteral(" BC") : QString());
}

QDateTime ToQDateTime(const TStamp &st)
{
    if (st.Hour == 24)
        return {}; // no QTime holds the end of a day
    // Only milliseconds reach QTime: a fraction of "5" pads to "500", which is 500 ms, and
    // "123456" keeps "123", which is 123 ms.
    int ms = st.Fraction.isEmpty() ? 0 : st.Fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    // A stamp with only a time gets the date 1899-12-30, the same date that ProgramForm writes for
    // a time-only text.
    QDate d = st.HasDate ? QDate(st.Bc ? -st.Year : st.Year, st.Month, st.Day) : QDate(1899, 12, 30);
    if (!st.Offset.isEmpty()) {
        const int sign = st.Offset[0] == QLatin1Char('-') ? -1 : 1;
        // Converts the offset to seconds: "-04:30" gives 4*3600 + 30*60 = 16200, which the sign
        // turns into -16200.
        const int seconds = st.Offset.mid(1, 2).toInt() * 3600 + st.Offset.mid(4, 2).toInt() * 60 +
                            st.Offset.mid(7, 2).toInt();
        return QDateTime(d, QTime(st.Hour, st.Minute, st.Second, ms), Qt::OffsetFromUTC, sign * seconds);
    }
    return QDateTime(d, QTime(st.Hour, st.Minute, st.Second, ms));
}

// The texts of the IEEE special values, spelled as PostgreSQL writes them; empty for any other text.
QString SpecialNumber(const QString &t)
{
    const QString l = t.toLower();
    if (l == QLatin1String("nan"))
        return QStringLiteral("NaN");
    if (l == QLatin1String("infinity") || l == QLatin1String("+infinity") || l == QLatin1String("inf") ||
        l == QLatin1String("+inf"))
        return QStringLiteral("Infinity");
    if (l == QLatin1String("-infinity") || l == QLatin1String("-inf"))
        return QStringLiteral("-Infinity");
    return QString();
}

// PostgreSQL's words for the dates and date-times past every other one, as it writes them; empty
// for any other text.
QString SpecialDate(const QString &t)
{
    const QString l = t.toLower();
    if (l == QLatin1String("infinity") || l == QLatin1String("+infinity"))
        return QStringLiteral("infinity");
    if (l == QLatin1String("-infinity"))
        return QStringLiteral("-infinity");
    return QString();
}

[[noreturn]] void Refuse(const QString &field, const QString &text, const QString &why)
{
    // Declared noreturn, so the callers in Parse fall through to no value after a failed check;
    // the message names the field, the text as typed and the reason.
    throw EZarnError(QStringLiteral("項目「%1」に値「%2」は設定できません（%3）。").arg(field, text, why));
}

} // namespace

bool IsTextType(TFieldType t) { return FieldTypeTraits(t).Text; }

bool FormatKeepsBytes(TFieldType type)
{
    // Lists the types that Format's switch rewrites. ftTime and the numeric types take the default
    // branch, which reads the bytes as they are.
    return !IsBinaryFieldType(type) && type != ftDate && type != ftDateTime && type != ftBoolean;
}

QString Format(TFieldType type, const char *data, qsizetype len)
{
    // Writes binary values as uppercase hex with no separators: the bytes 0x0A 0xFF show as
    // "0AFF".
    if (IsBinaryFieldType(type))
        return QString::fromLatin1(QByteArray(data, len).toHex().toUpper());
    switch (type) {
    case ftDate:
    case ftDateTime: {
        QString s = QString::fromUtf8(data, len);
        // Only text that looks like an ISO date is rewritten. Any other stored text, such as
        // "infinity", is shown exactly as stored.
        if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
            s[4] = s[7] = QLatin1Char('/');
            if (s.size() > 10 && s[10] == QLatin1Char('T'))
                s[10] = QLatin1Char(' ');
            // Trailing zeros of a fraction go; an offset or era after it stays.
            qsizetype dot = s.indexOf(QLatin1Char('.'), 10);
            // In "yyyy-MM-dd hh:mm:ss.500-04", the fraction ".500" becomes ".5" and the "-04"
            // after it stays. An all-zero fraction such as ".000" is removed together with its
            // point.
            if (dot > 0) {
                qsizetype digitsEnd = dot + 1;
                while (digitsEnd < s.size() && s[digitsEnd].isDigit())
                    ++digitsEnd;
                qsizetype end = digitsEnd;
                while (end > dot + 1 && s[end - 1] == QLatin1Char('0'))
                    --end;
                if (end == dot + 1)
                    end = dot;
                s.remove(end, digitsEnd - end);
            }
        }
        return s;
    }
    case ftBoolean: {
        QByteArray b = QByteArray(data, len).trimmed().toLower();
        // Stored booleans show as "True" or "False". Accepted spellings include "-1" for true; any
        // other text shows as stored.
        if (b == "1" || b == "t" || b == "true" || b == "-1")
            return QStringLiteral("True");
        if (b == "0" || b == "f" || b == "false")
            return QStringLiteral("False");
        return QString::fromUtf8(data, len);
    }
    default:
        return QString::fromUtf8(data, len);
    }
}

QDateTime ParseDateTime(const QString &text, bool *hasDate, bool *hasTime)
{
    TStamp st;
    if (!ParseStamp(text, st))
        return {};
    if (hasDate)
        *hasDate = st.HasDate;
    if (hasTime)
        *hasTime = st.HasTime;
    return ToQDateTime(st);
}

QString ProgramForm(TFieldType type, const QString &text)
{
    TStamp st;
    if (!ParseStamp(text, st) || (st.Hour == 24 && type != ftTime))
        return QString();
    const QString date =
        st.HasDate ? DatePart(st).replace(QLatin1Char('-'), QLatin1Char('/')) : QStringLiteral("1899/12/30");
    if (type == ftTime)
        return st.Offset.isEmpty() && !st.Bc ? TimePart(st) : QString();
    if (type == ftDate)
        return st.Bc ? date + QStringLiteral(" BC") : date;
    return date + QLatin1Char(' ') + TimePart(st) + Suffix(st);
}

QDateTime ToDateTime(TFieldType, const char *data, qsizetype len)
{
    return ParseDateTime(QString::fromUtf8(data, len));
}

QVariant ToVariant(TFieldType type, const char *data, qsizetype len)
{
    if (IsBinaryFieldType(type))
        return QByteArray(data, len);
    // Wraps the bytes without copying them. Each branch below either returns a typed value or
    // falls through to the UTF-8 text when its conversion fails, so a value that does not convert
    // still shows.
    QByteArray b = QByteArray::fromRawData(data, len);
    bool ok = false;
    if (IsIntegerType(type)) {
        // Surrounding spaces are trimmed before conversion, so " 42 " gives 42.
        qlonglong v = b.trimmed().toLongLong(&ok);
        if (ok)
            return v;
    } else if (type == ftFloat || type == ftCurrency) {
        double v = b.trimmed().toDouble(&ok);
        if (ok)
            return v;
    } else if (type == ftBoolean) {
        QString s = Format(type, data, len);
        if (s == QLatin1String("True"))
            return true;
        if (s == QLatin1String("False"))
            return false;
    } else if (type == ftDate || type == ftTime || type == ftDateTime) {
        // The type is not used to pick a format: a date, time or date-time text is read by the
        // same parser, and only the part returned depends on the type.
        QDateTime dt = ToDateTime(type, data, len);
        if (dt.isValid()) {
            if (type == ftDate)
                return dt.date();
            if (type == ftTime)
                return dt.time();
            return dt;
        }
    }
    return QString::fromUtf8(data, len);
}

bool Parse(TFieldType type, int size, const QString &field, const QString &text, QByteArray &stored)
{
    if (IsTextType(type)) {
        // A UTF-16 length can only be longer than the code-point count, so the cheap check runs
        // first. With a size of 3, two characters that each take a surrogate pair have a size() of
        // 4 but only 2 code points, and are accepted.
        if (size > 0 && !IsLongFieldType(type) && text.size() > size && text.toUcs4().size() > size)
            Refuse(field, text, QStringLiteral("%1文字を超えています").arg(size));
        // Text types keep the text untrimmed, and an empty text is stored as an empty string
        // rather than NULL.
        stored = text.toUtf8();
        return true;
    }
    // Every other type is trimmed, and blank text means NULL.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (IsBinaryFieldType(type)) {
        QString hex = t;
        // Spaces between bytes are allowed: "0a ff" stores the bytes 0x0A 0xFF. An odd number of
        // digits fails the pattern. The size limit counts decoded bytes, not hex digits.
        hex.remove(QLatin1Char(' '));
        static const QRegularExpression re(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
        if (!re.match(hex).hasMatch())
            Refuse(field, text, QStringLiteral("16進数のバイト列ではありません"));
        stored = QByteArray::fromHex(hex.toLatin1());
        if (size > 0 && !IsLongFieldType(type) && stored.size() > size)
            Refuse(field, text, QStringLiteral("%1バイトを超えています").arg(size));
        return true;
    }
    bool ok = false;
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
        qlonglong v = t.toLongLong(&ok);
        if (!ok)
            Refuse(field, text, QStringLiteral("整数ではありません"));
        // Bounds by type: ftSmallint -32768..32767, ftWord 0..65535, ftInteger and ftAutoInc
        // 32-bit, ftLargeint the whole qlonglong range. For example, "70000" is refused for
        // ftSmallint. Text that overflows qlonglong already fails toLongLong.
        qlonglong lo = std::numeric_limits<qlonglong>::min(), hi = std::numeric_limits<qlonglong>::max();
        if (type == ftSmallint)
            lo = -32768, hi = 32767;
        else if (type == ftWord)
            lo = 0, hi = 65535;
        else if (type == ftInteger || type == ftAutoInc)
            lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
        if (v < lo || v > hi)
            Refuse(field, text, QStringLiteral("範囲外の値です"));
        // Stores the value as rewritten by QByteArray::number, so "+007" is stored as "7".
        stored = QByteArray::number(v);
        return true;
    }
    case ftFloat:
    case ftCurrency: {
        // NaN and the infinities go as the database's own words; the database decides whether the
        // column holds them.
        const QString special = SpecialNumber(t);
        if (!special.isEmpty()) {
            stored = special.toUtf8();
            return true;
        }
        double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            Refuse(field, text, QStringLiteral("数値ではありません"));
        // Stores the trimmed text as typed, not as the double prints, so no digits are lost to
        // rounding.
        stored = t.toUtf8();
        return true;
    }
    case ftBCD:
    case ftFMTBcd: {
        const QString special = SpecialNumber(t);
        if (!special.isEmpty()) {
            stored = special.toUtf8();
            return true;
        }
        // The exponent form is how some drivers write a long decimal ("1.23456789012346e+19").
        static const QRegularExpression re(QStringLiteral(R"(^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$)"));
        if (!re.match(t).hasMatch())
            Refuse(field, text, QStringLiteral("数値ではありません"));
        stored = t.toUtf8();
        return true;
    }
    case ftBoolean: {
        QString l = t.toLower();
        // The spellings accepted here match the ones Format shows as True or False; they are
        // stored as "1" or "0".
        if (l == QLatin1String("1") || l == QLatin1String("true") || l == QLatin1String("t") ||
            l == QLatin1String("-1"))
            stored = "1";
        else if (l == QLatin1String("0") || l == QLatin1String("false") || l == QLatin1String("f"))
            stored = "0";
        else
            Refuse(field, text, QStringLiteral("真偽値ではありません"));
        return true;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
        // The infinities go as the database's own words, as numbers' do; the database decides
        // whether the column holds them.
        const QString special = type == ftTime ? QString() : SpecialDate(t);
        if (!special.isEmpty()) {
            stored = special.toUtf8();
            return true;
        }
        TStamp st;
        if (!ParseStamp(t, st))
            Refuse(field, text, type == ftTime ? QStringLiteral("時刻ではありません") : QStringLiteral("日付ではありません"));
        if (st.Hour == 24 && type != ftTime)
            Refuse(field, text, QStringLiteral("日付ではありません"));
        if (type == ftDate) {
            // A date field also takes a date followed by a midnight time, such as "yyyy/MM/dd
            // 00:00". Any other time, or an offset, is refused.
            if (!st.HasDate || !st.Offset.isEmpty() ||
                (st.HasTime && (st.Hour || st.Minute || st.Second || !st.Fraction.isEmpty())))
                Refuse(field, text, QStringLiteral("日付ではありません"));
            stored = (DatePart(st) + Suffix(st)).toLatin1();
        } else if (type == ftTime) {
            // ParseStamp allows an offset or era only with a date, so a text accepted here never
            // carries either of them.
            if (st.HasDate || !st.HasTime)
                Refuse(field, text, QStringLiteral("時刻ではありません"));
            stored = TimePart(st).toLatin1();
        } else {
            if (!st.HasDate)
                Refuse(field, text, QStringLiteral("日付ではありません"));
            // A date-time given without a time gets "00:00:00": "yyyy/MM/dd" is stored as
            // "yyyy-MM-dd 00:00:00".
            stored = (DatePart(st) + QLatin1Char(' ') + TimePart(st) + Suffix(st)).toLatin1();
        }
        return true;
    }
    default:
        // Any remaining type stores the text untrimmed.
        stored = text.toUtf8();
        return true;
    }
}

} // namespace zarn::fieldtext
