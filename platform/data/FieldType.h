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

// Maps an ODBC SQL data type (SQL_INTEGER, SQL_WVARCHAR, ...) to a field type. UNSIGNED is the
// column's SQL_DESC_UNSIGNED, AUTOINCREMENT its SQL_DESC_AUTO_UNIQUE_VALUE.
TFieldType FieldTypeFromSql(int sqlType, bool isUnsigned = false, bool autoIncrement = false);

// Corrects the SQL type of a column where the driver reports the storage class rather than the
// declared type (SQLite reports NUMERIC as DOUBLE, CHAR as VARCHAR and BLOB as BINARY): decides by
// the driver's type name TYPENAME.
int NormalizeSqlType(int sqlType, const QString &typeName);

// True for the types whose values are kept as bytes rather than text.
bool IsBinaryFieldType(TFieldType type);
// True for the types whose values may be too long to bind in a row array (memo, blob).
bool IsLongFieldType(TFieldType type);

} // namespace zarn
