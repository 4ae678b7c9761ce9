#include "CopyText.h"

#include "platform/data/DataSet.h"
#include "platform/data/FieldStorage.h"

#include <QDateTime>
#include <algorithm>
#include <iterator>

namespace zarn {

namespace {

inline char16_t CharAt(const QString &s, qsizetype i)
{
    return s.at(i).unicode();
}
inline char16_t CharAt(QByteArrayView s, qsizetype i)
{
    return char16_t(static_cast<unsigned char>(s.at(i)));
}

// The number written by N digits at AT; -1 when one of them is not a digit.
template <typename S> int DigitsAt(const S &s, qsizetype at, int n)
{
    if (s.size() < at + n)
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = CharAt(s, at + i);
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// A valid "yyyy/MM/dd" at AT. Checked by the calendar alone: a local-time conversion per value
// costs a time-zone look-up, and a date does not depend on the zone.
template <typename S> bool IsDateAt(const S &s, int at)
{
    if (s.size() < at + 10 || CharAt(s, at + 4) != u'/' || CharAt(s, at + 7) != u'/')
        return false;
    const int y = DigitsAt(s, at, 4), m = DigitsAt(s, at + 5, 2), d = DigitsAt(s, at + 8, 2);
    return y >= 0 && m >= 0 && d >= 0 && QDate::isValid(y, m, d);
}

// A valid "hh:mm:ss" at AT, followed by nothing or a fraction of digits; 24:00:00 (the end of a
// day, which a time column can hold) counts.
template <typename S> bool IsTimeAt(const S &s, int at)
{
    if (s.size() < at + 8)
        return false;
    if (s.size() > at + 8) {
        if (CharAt(s, at + 8) != u'.' || s.size() == at + 9)
            return false;
        for (qsizetype i = at + 9; i < s.size(); ++i)
            if (CharAt(s, i) < u'0' || CharAt(s, i) > u'9')
                return false;
    }
    if (CharAt(s, at + 2) != u':' || CharAt(s, at + 5) != u':')
        return false;
    const int h = DigitsAt(s, at, 2), m = DigitsAt(s, at + 3, 2), sec = DigitsAt(s, at + 6, 2);
    if (h == 24 && m == 0 && sec == 0)
        return s.size() == at + 8;
    return h >= 0 && m >= 0 && sec >= 0 && QTime::isValid(h, m, sec);
}

// A date "yyyy/MM/dd" or date-time "yyyy/MM/dd hh:mm:ss" in the program's form, as DateTimeText
// takes it as it stands.
template <typename S> bool IsProgramDateTime(TFieldType type, const S &s)
{
    if (type == ftDate)
        return s.size() == 10 && IsDateAt(s, 0);
    return s.size() >= 19 && IsDateAt(s, 0) && CharAt(s, 10) == u' ' && IsTimeAt(s, 11);
}

// The date and time types. The field's exact text already holds a valid value in the program's form
// ("yyyy/MM/dd", "hh:mm:ss[.f]", "yyyy/MM/dd hh:mm:ss[.f]"), with every digit of a fraction:
// taking it as it stands spares a local-time conversion per value and loses nothing. Any other
// text is read and written in that form, still with every digit of its fraction and with its
// offset and era ("-04", " BC"); an infinite date or date-time keeps the database's word
// ("infinity"); a value that is not a date or time raises.
QString DateTimeText(const TField *field)
{
    const QString text = field->ExactText();
    if (field->DataType() == ftTime ? IsTimeAt(text, 0) : IsProgramDateTime(field->DataType(), text))
        return text;
    if (field->DataType() != ftTime && fieldtext::IsInfinity(text.toLatin1()))
        return text;
    const QString form = fieldtext::ProgramForm(field->DataType(), text);
    if (form.isEmpty())
        field->AsDateTime(); // raises the data layer's error for a value that is no date or time
    return form;
}

} // namespace

QString FieldTextForCopy(const TField *field)
{
    if (field->IsNull())
        return QString();
    switch (FieldTypeTraits(field->DataType()).Copy) {
    case cfOwnText:
        return field->AsString();
    case cfDate:
        return DateTimeText(field);
    case cfTime:
        return DateTimeText(field);
    case cfDateTime:
        return DateTimeText(field);
    default:
        return QStringLiteral("(未)");
    }
}

bool AppendAsciiCopyText(const TField *field, QByteArray &out)
{
    if (field->IsNull())
        return true;
    const char *data;
    qsizetype len;
    const TFieldType type = field->DataType();
    const TCopyForm form = FieldTypeTraits(type).Copy;
    if (form == cfOwnText) {
        if (!field->StoredText(data, len))
            return false;
        for (qsizetype i = 0; i < len; ++i)
            if (static_cast<unsigned char>(data[i]) >= 0x80)
                return false;
        out.append(data, len);
        return true;
    }
    // A date or a date-time of whole seconds stored as the driver writes it ("yyyy-MM-dd",
    // "yyyy-MM-dd hh:mm:ss"): its own text differs only in the date's separators.
    if ((form != cfDate && form != cfDateTime) || (type != ftDate && type != ftDateTime))
        return false;
    const qsizetype size = type == ftDate ? 10 : 19;
    if (!field->StoredExact(data, len) || len != size || data[4] != '-' || data[7] != '-' ||
        (type == ftDateTime && data[10] != ' '))
        return false;
    char text[19];
    std::copy_n(data, size, text);
    text[4] = text[7] = '/';
    if (!IsProgramDateTime(type, QByteArrayView(text, size)))
        return false;
    out.append(text, size);
    return true;
}

QString FieldTypeName(TFieldType dataType)
{
    return FieldTypeName(int(dataType));
}

QString FieldTypeName(int dataType)
{
    // Indexed by the enumeration's ordinal; an empty entry reads "Unknown".
    static const char *const Names[] = {"",           "String",
                                        "SmallInt",   "Integer",
                                        "Word",       "Bool",
                                        "Float",      "Currency",
                                        "BCD",        "Date",
                                        "Time",       "DateTime",
                                        "Bytes",      "VarBytes",
                                        "AutoInc",    "Blob",
                                        "Memo",       "Graphic",
                                        "FmtMemo",    "ParadoxOle",
                                        "DBaseOle",   "TypedBinary",
                                        "Cursor",     "FixedChar",
                                        "WideString", "LargeInt",
                                        "ADT",        "Array",
                                        "Reference",  "DataSet",
                                        "OraBlob",    "OraClob",
                                        "Variant",    "Interface",
                                        "IDispatch",  "Guid",
                                        "",           ""};
    static_assert(std::size(Names) == ftFMTBcd + 1, "one name per field type");
    if (dataType < 0 || dataType >= int(std::size(Names)) || !*Names[dataType])
        return QStringLiteral("Unknown");
    return QString::fromLatin1(Names[dataType]);
}

} // namespace zarn
