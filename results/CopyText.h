#pragma once
#include "platform/data/FieldType.h"
#include <QByteArray>
#include <QString>

namespace zarn {

class TField;

// The text of FIELD's current value wherever records leave the program (clipboard, Excel, CSV):
// empty for NULL; the field's own text for character, binary (hexadecimal digits, long binary
// types too) and number types, and for the types the grid shows as their text (a uuid, a type the
// driver does not name); dates
// "yyyy/MM/dd", times "hh:mm:ss", date-times "yyyy/MM/dd hh:mm:ss", times and date-times with
// their fraction of a second when they have one, and with the offset and era the database gives
// (a PostgreSQL timestamptz "2024/11/03 01:30:00-04", a date before Christ "0044/03/15 BC");
// "(未)" for every other type.
// Errors of the data layer while reading pass to the caller.
QString FieldTextForCopy(const TField *field);
// Appends FIELD's FieldTextForCopy to OUT where it is ASCII taken from the stored bytes without a
// conversion (an own text of ASCII bytes, a date, a date-time of whole seconds; NULL appends
// nothing): true. False, with OUT unchanged, for any other value: FieldTextForCopy gives it then.
bool AppendAsciiCopyText(const TField *field, QByteArray &out);

// The display name of a field data type ("String", "SmallInt", "Bool" ...); "Unknown" for
// ftUnknown, ftTimeStamp, ftFMTBcd and any value outside the enumeration.
QString FieldTypeName(TFieldType dataType);
QString FieldTypeName(int dataType);

} // namespace zarn
