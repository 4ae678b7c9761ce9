#include "CopyText.h"

#include "platform/data/DataSet.h"

#include <QDateTime>
#include <iterator>

namespace zarn {

namespace {

// Reads N digits of S at FROM.
bool Digits(const QString &s, int from, int n, int &value)
{
    value = 0;
    for (int i = from; i < from + n; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// A valid "yyyy/MM/dd" at AT.
bool IsDateAt(const QString &s, int at)
{
    int y, m, d;
    return s.size() >= at + 10 && s.at(at + 4) == u'/' && s.at(at + 7) == u'/' && Digits(s, at, 4, y) &&
           Digits(s, at + 5, 2, m) && Digits(s, at + 8, 2, d) && QDate::isValid(y, m, d);
}

// A valid "hh:mm:ss" at AT, followed by nothing or a fraction.
bool IsTimeAt(const QString &s, int at)
{
    int h, m, sec;
    return s.size() >= at + 8 && s.at(at + 2) == u':' && s.at(at + 5) == u':' &&
           (s.size() == at + 8 || s.at(at + 8) == u'.') && Digits(s, at, 2, h) && Digits(s, at + 3, 2, m) &&
           Digits(s, at + 6, 2, sec) && QTime::isValid(h, m, sec);
}

// The date and time types. The field's own text already holds a valid value in the program's form
// ("yyyy/MM/dd", "hh:mm:ss", "yyyy/MM/dd hh:mm:ss[.zzz]"): cutting it spares a local-time
// conversion per value. Any other text goes through the date-time reading, which raises for a
// value that is not a date.
QString DateTimeText(const TField *field, const QString &format)
{
    const QString text = field->AsString();
    switch (field->DataType()) {
    case ftDate:
        if (text.size() == 10 && IsDateAt(text, 0))
            return text;
        break;
    case ftTime:
        if (IsTimeAt(text, 0))
            return text.left(8);
        break;
    default:
        if (text.size() >= 19 && IsDateAt(text, 0) && text.at(10) == u' ' && IsTimeAt(text, 11))
            return text.left(16);
        break;
    }
    return field->AsDateTime().toString(format);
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
        return DateTimeText(field, QStringLiteral("yyyy/MM/dd"));
    case cfTime:
        return DateTimeText(field, QStringLiteral("hh:mm:ss"));
    case cfDateTime:
        return DateTimeText(field, QStringLiteral("yyyy/MM/dd hh:mm"));
    default:
        return QStringLiteral("(未)");
    }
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
