#include "FieldType.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace zarn {

TFieldType FieldTypeFromSql(int sqlType, bool isUnsigned, bool autoIncrement)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_WCHAR:
        return ftFixedChar;
    case SQL_VARCHAR:
        return ftString;
    case SQL_WVARCHAR:
        return ftWideString;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        return ftMemo;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return ftBCD;
    case SQL_TINYINT:
    case SQL_SMALLINT:
        return isUnsigned ? ftWord : ftSmallint;
    case SQL_INTEGER:
        return autoIncrement ? ftAutoInc : ftInteger;
    case SQL_BIGINT:
        return ftLargeint;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ftFloat;
    case SQL_BIT:
        return ftBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ftDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return ftTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return ftDateTime;
    case SQL_BINARY:
        return ftBytes;
    case SQL_VARBINARY:
        return ftVarBytes;
    case SQL_LONGVARBINARY:
        return ftBlob;
    case SQL_GUID:
        return ftGuid;
    default:
        return ftUnknown;
    }
}

int NormalizeSqlType(int sqlType, const QString &typeName)
{
    QString name = typeName.section(QLatin1Char('('), 0, 0).trimmed().toUpper();
    if ((name == QLatin1String("NUMERIC") || name == QLatin1String("DECIMAL")) && sqlType != SQL_NUMERIC &&
        sqlType != SQL_DECIMAL)
        return SQL_NUMERIC;
    if ((name == QLatin1String("CHAR") || name == QLatin1String("CHARACTER") || name == QLatin1String("NCHAR")) &&
        (sqlType == SQL_VARCHAR || sqlType == SQL_WVARCHAR))
        return sqlType == SQL_VARCHAR ? SQL_CHAR : SQL_WCHAR;
    if ((sqlType == SQL_BINARY || sqlType == SQL_VARBINARY) &&
        (name == QLatin1String("BLOB") || name == QLatin1String("BYTEA") || name == QLatin1String("LONGBLOB") ||
         name == QLatin1String("IMAGE")))
        return SQL_LONGVARBINARY;
    return sqlType;
}

bool IsBinaryFieldType(TFieldType type)
{
    return type == ftBytes || type == ftVarBytes || type == ftBlob || type == ftGraphic ||
           type == ftTypedBinary || type == ftOraBlob;
}

bool IsLongFieldType(TFieldType type)
{
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo ||
           type == ftTypedBinary || type == ftOraBlob || type == ftOraClob;
}

} // namespace zarn
