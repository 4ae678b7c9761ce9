#include "CopyText.h"

#include "platform/data/DataSet.h"
#include "platform/data/FieldStorage.h"

#include <QDateTime>
#include <iterator>

namespace zarn {

namespace {

// The number written by N digits at AT; -1 when one of them is not a digit.
int DigitsAt(const QString &s, qsizetype at, int n)
{
    if (s.size() < at + n)
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// A valid "yyyy/MM/dd" at AT. Checked by the calendar alone: a local-time conversion per value
// costs a time-zone look-up, and a date does not depend on the zone.
bool IsDateAt(const QString &s, int at)
{
    if (s.size() < at + 10 || s.at(at + 4) != u'/' || s.at(at + 7) != u'/')
        return false;
    const int y = DigitsAt(s, at, 4), m = DigitsAt(s, at + 5, 2), d = DigitsAt(s, at + 8, 2);
    return y >= 0 && m >= 0 && d >= 0 && QDate::isValid(y, m, d);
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
    if (s.at(at + 2) != u':' || s.at(at + 5) != u':')
        return false;
    const int h = DigitsAt(s, at, 2), m = DigitsAt(s, at + 3, 2), sec = DigitsAt(s, at + 6, 2);
    if (h == 24 && m == 0 && sec == 0)
        return s.size() == at + 8;
    return h >= 0 && m >= 0 && sec >= 0 && QTime::isValid(h, m, sec);
}

// The date and time types. The field's exact text already holds a valid value in the program's form
// ("yyyy/MM/dd", "hh:mm:ss[.f]", "yyyy/MM/dd hh:mm:ss[.f]"), with every digit of a fraction:
// taking it as it stands spares a local-time conversion per value and loses nothing. Any other
// text is read and written in that form, still with every digit of its fraction and with its
// offset and era ("-04", " BC"); a value that is not a date or time raises.
QString DateTimeText(const TField *field)
{
    const QString text = field->ExactText();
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
