#pragma once
#include <QString>

namespace zarn {

// The field data types, in their ordinal order (the type-name table and stored layouts index it).
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd
};

// How a field type's size is read: not at all, as a length (characters or bytes), as a precision.
enum TFieldSizing { szNone, szLength, szPrecision };
// The text a field of the type gives where records leave the program: its own text, a date, a
// time, a date and time, or the "not supported" mark.
enum TCopyForm { cfOwnText, cfDate, cfTime, cfDateTime, cfUnsupported };

// What the program needs to know of a field type; one row per type.
struct TFieldTypeTraits {
    bool Text;        // character data: an empty text stays an empty string
    bool Integer;     // whole numbers
    bool Numeric;     // numbers of any kind
    bool Binary;      // values kept as bytes rather than text
    bool Long;        // may be too long to bind in a row array (memo, blob)
    bool Comparable;  // the stored text compares equal to the database's value
    TFieldSizing Sizing;
    int BoundChars;   // characters bound per value in a row array; 0: read unbound; -1: by the size
    int DisplayChars; // grid column width in characters; 0: by the size
    TCopyForm Copy;
};
const TFieldTypeTraits &FieldTypeTraits(TFieldType type);
// Characters to reserve for a value of TYPE and column SIZE in a row array; 0 when it must be read
// unbound.
int BoundChars(TFieldType type, unsigned long long size);

// Maps an ODBC SQL data type (SQL_INTEGER, SQL_WVARCHAR, ...) to a field type. UNSIGNED is the
// column's SQL_DESC_UNSIGNED, AUTOINCREMENT its SQL_DESC_AUTO_UNIQUE_VALUE.
TFieldType FieldTypeFromSql(int sqlType, bool isUnsigned = false, bool autoIncrement = false);

// Corrects the SQL type of a column where the driver reports the storage class rather than the
// declared type (SQLite reports NUMERIC as DOUBLE, CHAR as VARCHAR and BLOB as BINARY), and where
// the values are texts rather than numbers (PostgreSQL's money): decides by the driver's type name
// TYPENAME.
int NormalizeSqlType(int sqlType, const QString &typeName);

// True for the types whose values are kept as bytes rather than text.
bool IsBinaryFieldType(TFieldType type);
// True for the types whose values may be too long to bind in a row array (memo, blob).
bool IsLongFieldType(TFieldType type);

} // namespace zarn
