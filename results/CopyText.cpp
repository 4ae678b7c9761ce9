#include "CopyText.h"

#include "platform/data/DataSet.h"
#include "platform/data/FieldStorage.h"

#include <QDateTime>
#include <iterator>

namespace zarn {

namespace {

// A valid "yyyy/MM/dd" at AT.
bool IsDateAt(const QString &s, int at)
{
    const QString part = s.mid(at, 10);
    bool hasDate = false, hasTime = false;
    const QDateTime dt = fieldtext::ParseDateTime(part, &hasDate, &hasTime);
    return dt.isValid() && hasDate && !hasTime && dt.date().toString(QStringLiteral("yyyy/MM/dd")) == part;
}

// A valid "hh:mm:ss" at AT, followed by nothing or a fraction of digits; 24:00:00 (the end of a
// day, which a time column can hold) counts.
bool IsTimeAt(const QString &s, int at)
{
    if (s.size() < at + 8)
        return false;
    if (s.size() > at + 8) {
        if (s.at(at + 8) != u'.' || s.size() == at + 9)
            return false;
        for (qsizetype i = at + 9; i < s.size(); ++i)
            if (s.at(i) < u'0' || s.at(i) > u'9')
                return false;
    }
    const QString part = s.mid(at, 8);
    if (part == QStringLiteral("24:00:00"))
        return s.size() == at + 8;
    bool hasDate = false, hasTime = false;
    const QDateTime dt = fieldtext::ParseDateTime(part, &hasDate, &hasTime);
    return dt.isValid() && hasTime && !hasDate && dt.time().toString(QStringLiteral("hh:mm:ss")) == part;
}

// The date and time types. The field's own text already holds a valid value in the program's form
// ("yyyy/MM/dd", "hh:mm:ss[.f]", "yyyy/MM/dd hh:mm:ss[.f]"), with every digit of a fraction:
// taking it as it stands spares a local-time conversion per value and loses nothing. Any other
// text goes through the date-time reading, which raises for a value that is not a date.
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
            return text;
        break;
    default:
        if (text.size() >= 19 && IsDateAt(text, 0) && text.at(10) == u' ' && IsTimeAt(text, 11))
            return text;
        break;
    }
    const QDateTime value = field->AsDateTime();
    if (field->DataType() != ftDate && value.time().msec() != 0)
        return value.toString(format + QStringLiteral(".zzz"));
    return value.toString(format);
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
        return DateTimeText(field, QStringLiteral("yyyy/MM/dd hh:mm:ss"));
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
