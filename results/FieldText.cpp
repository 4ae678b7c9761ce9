/*
 * Turns a field's current value into the text a copy puts on the clipboard, and a field type's
 * ordinal into its name. Text, binary and number types pass through AsString, and the date and
 * time types are formatted by DateTimeText with a fixed pattern. Any other type reads "(未)". Both
 * FieldTypeName overloads end in one table with one entry per type ordinal.
 */
#include "FieldText.h"

#include "platform/data/DataSet.h"

#include <QDateTime>
#include <iterator>

namespace zarn
{

namespace
{

QString DateTimeText(const TField *field, const QString &format)
{
    QDateTime value = field->AsDateTime();
    // A value the driver could not read as a date (SQLite keeps any text in a DATE column) keeps
    // its own text rather than vanishing from the copy.
    if (!value.isValid())
        return field->AsString();
    return value.toString(format);
}

} // namespace

QString FieldTextForCopy(const TField *field)
{
    // A null copies as an empty string before its type is looked at, so a null of a "(未)" type is
    // empty too.
    if (field->IsNull())
        return QString();
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftBytes:
    case ftVarBytes:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return field->AsString();
    case ftDate:
        return DateTimeText(field, QStringLiteral("yyyy/MM/dd"));
    case ftTime:
        return DateTimeText(field, QStringLiteral("hh:mm:ss"));
    case ftDateTime:
        // This pattern has no seconds, so values that differ only in their seconds copy alike.
        return DateTimeText(field, QStringLiteral("yyyy/MM/dd hh:mm"));
    default:
        return QStringLiteral("(未)");
    }
}

QString FieldTypeName(TFieldType dataType)
{
    // Forwards to the int overload, so both overloads share the one table.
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
    // The table must reach exactly ftFMTBcd, so a type added to the enumeration without a name
    // here stops the build.
    static_assert(std::size(Names) == ftFMTBcd + 1, "one name per field type");
    // A negative ordinal, one past the table or an empty entry reads "Unknown"; for example 0, -1
    // and the two trailing entries.
    if (dataType < 0 || dataType >= int(std::size(Names)) || !*Names[dataType])
        return QStringLiteral("Unknown");
    return QString::fromLatin1(Names[dataType]);
}

} // namespace zarn
