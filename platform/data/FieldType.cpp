/*
 * Describes the field types: it maps ODBC SQL type codes to TFieldType, corrects a driver's
 * reported code using the column's type name, and holds one row of traits per field type.
 * NormalizeSqlType returns codes in the same set that FieldTypeFromSql reads. The small helpers
 * below, and the conversions elsewhere, read their answers from the traits table, so a type's
 * behaviour is set by its row.
 */
#include "FieldType.h"

#include <algorithm>
#include <iterator>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace zarn {

TFieldType FieldTypeFromSql(int sqlType, bool isUnsigned, bool autoIncrement)
{
    // Only small integers look at isUnsigned, and only SQL_INTEGER looks at autoIncrement. The
    // wide and narrow fixed-length and long codes share a type, but SQL_WVARCHAR stays apart from
    // SQL_VARCHAR. Both the ODBC 2 and ODBC 3 date and time codes map the same way.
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
        // Any code not listed becomes ftUnknown, whose traits row marks it as text.
        return ftUnknown;
    }
}

int NormalizeSqlType(int sqlType, const QString &typeName)
{
    // Only the part of the name before any "(" counts, in upper case: "numeric(10,2)" is compared
    // as "NUMERIC".
    QString name = typeName.section(QLatin1Char('('), 0, 0).trimmed().toUpper();
    // PostgreSQL's money reads and is written as its text in the session's currency ("$1,234.50").
    if (name == QLatin1String("MONEY"))
        return SQL_VARCHAR;
    // A column named NUMERIC or DECIMAL that the driver reports with another code, such as
    // SQL_DOUBLE, becomes SQL_NUMERIC, and so ftBCD, which keeps its digits as text.
    if ((name == QLatin1String("NUMERIC") || name == QLatin1String("DECIMAL")) && sqlType != SQL_NUMERIC &&
        sqlType != SQL_DECIMAL)
        return SQL_NUMERIC;
    // A fixed-length character column reported as varying keeps its fixed-length kind and its
    // width: SQL_VARCHAR becomes SQL_CHAR (ftFixedChar), and SQL_WVARCHAR becomes SQL_WCHAR.
    if ((name == QLatin1String("CHAR") || name == QLatin1String("CHARACTER") || name == QLatin1String("NCHAR")) &&
        (sqlType == SQL_VARCHAR || sqlType == SQL_WVARCHAR))
        return sqlType == SQL_VARCHAR ? SQL_CHAR : SQL_WCHAR;
    // A large binary type reported with a short binary code becomes SQL_LONGVARBINARY, which maps
    // to ftBlob and is marked Long.
    if ((sqlType == SQL_BINARY || sqlType == SQL_VARBINARY) &&
        (name == QLatin1String("BLOB") || name == QLatin1String("BYTEA") || name == QLatin1String("LONGBLOB") ||
         name == QLatin1String("IMAGE")))
        return SQL_LONGVARBINARY;
    return sqlType;
}

const TFieldTypeTraits &FieldTypeTraits(TFieldType type)
{
    // clang-format off
    //                      Text   Integer Numeric Binary Long   Compar. Sizing       Bound Disp Copy
    static const TFieldTypeTraits Traits[] = {
        /* ftUnknown     */ {true,  false, false, false, false, true,  szNone,      0,   10, cfOwnText},
        /* ftString      */ {true,  false, false, false, false, true,  szLength,    -1,  0,  cfOwnText},
        /* ftSmallint    */ {false, true,  true,  false, false, true,  szNone,      24,  6,  cfOwnText},
        /* ftInteger     */ {false, true,  true,  false, false, true,  szNone,      24,  11, cfOwnText},
        /* ftWord        */ {false, true,  true,  false, false, true,  szNone,      24,  6,  cfOwnText},
        /* ftBoolean     */ {false, false, false, false, false, true,  szNone,      24,  5,  cfUnsupported},
        /* ftFloat       */ {false, false, true,  false, false, false, szNone,      40,  10, cfOwnText},
        /* ftCurrency    */ {false, false, true,  false, false, true,  szNone,      40,  10, cfOwnText},
        /* ftBCD         */ {false, false, true,  false, false, true,  szPrecision, -1,  0,  cfOwnText},
        /* ftDate        */ {false, false, false, false, false, true,  szNone,      40,  10, cfDate},
        /* ftTime        */ {false, false, false, false, false, true,  szNone,      40,  10, cfTime},
        /* ftDateTime    */ {false, false, false, false, false, true,  szNone,      40,  18, cfDateTime},
        /* ftBytes       */ {false, false, false, true,  false, true,  szLength,    0,   10, cfOwnText},
        /* ftVarBytes    */ {false, false, false, true,  false, true,  szLength,    0,   10, cfOwnText},
        /* ftAutoInc     */ {false, true,  true,  false, false, true,  szNone,      24,  11, cfOwnText},
        /* ftBlob        */ {false, false, false, true,  true,  false, szNone,      0,   10, cfOwnText    },
        /* ftMemo        */ {true,  false, false, false, true,  false, szNone,      0,   10, cfOwnText},
        /* ftGraphic     */ {false, false, false, true,  true,  false, szNone,      0,   10, cfOwnText    },
        /* ftFmtMemo     */ {true,  false, false, false, true,  false, szNone,      0,   10, cfUnsupported},
        /* ftParadoxOle  */ {false, false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftDBaseOle    */ {false, false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftTypedBinary */ {false, false, false, true,  true,  false, szNone,      0,   10, cfOwnText    },
        /* ftCursor      */ {false, false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftFixedChar   */ {true,  false, false, false, false, true,  szLength,    -1,  0,  cfOwnText},
        /* ftWideString  */ {true,  false, false, false, false, true,  szLength,    -1,  0,  cfOwnText},
        /* ftLargeint    */ {false, true,  true,  false, false, true,  szNone,      24,  15, cfOwnText},
        /* ftADT         */ {false, false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftArray       */ {false, false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftReference   */ {false, false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftDataSet     */ {false, false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftOraBlob     */ {false, false, false, true,  true,  false, szNone,      0,   10, cfOwnText    },
        /* ftOraClob     */ {true,  false, false, false, true,  false, szNone,      0,   10, cfUnsupported},
        /* ftVariant     */ {true,  false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftInterface   */ {false, false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftIDispatch   */ {false, false, false, false, false, true,  szNone,      0,   10, cfUnsupported},
        /* ftGuid        */ {true,  false, false, false, false, true,  szNone,      -1,  10, cfOwnText},
        /* ftTimeStamp   */ {false, false, false, false, false, true,  szNone,      0,   18, cfUnsupported},
        /* ftFMTBcd      */ {false, false, false, false, false, true,  szPrecision, 0,   0,  cfUnsupported},
    };
    // clang-format on
    static_assert(std::size(Traits) == ftFMTBcd + 1, "one row per field type");
    // Rows follow the enum's order, so a new type needs its row in the same position; the
    // static_assert only checks the count. Any value outside the range reads the ftUnknown row.
    return Traits[type >= 0 && type <= ftFMTBcd ? type : ftUnknown];
}

int BoundChars(TFieldType type, unsigned long long size)
{
    const TFieldTypeTraits &t = FieldTypeTraits(type);
    // A non-negative table value is used as is; -1 means the bound depends on the column's size.
    if (t.BoundChars >= 0)
        return t.BoundChars;
    if (t.Sizing == szPrecision)
        return int(std::clamp<unsigned long long>(size, 1, 100)) + 4;
    // Length types give the size plus one for sizes 1 to 4000, so 50 gives 51. A size of 0 or over
    // 4000 gives 0.
    return size > 0 && size <= 4000 ? int(size) + 1 : 0;
}

bool IsBinaryFieldType(TFieldType type) { return FieldTypeTraits(type).Binary; }

bool IsLongFieldType(TFieldType type) { return FieldTypeTraits(type).Long; }

} // namespace zarn
