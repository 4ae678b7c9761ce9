/*
 * Colours SQL text. TSqlFountainParser changes the base parser's tables in two places: the scan
 * entries picked by a token's first byte ('0', the two quote bytes, '-') and the wrap entries that
 * continue a token carried over from the row before (keyword kinds 2 and 3, hexadecimal).
 * TokenColor turns the current token into one of the colour objects owned by TSqlFountain, testing
 * the three keyword lists before the token kind. TSqlFountain creates its colour objects and its
 * two extra keyword lists. The default word lists are function-local statics that are built once.
 * SetupSqlFountain1 writes a fixed scheme between BeginUpdate and EndUpdate.
 */
#include "controls/SqlFountain.h"

using namespace zarn;

// ---- TSqlFountainParser

TSqlFountainParser::TSqlFountainParser(const TSqlFountain &fountain) : TFountainParser(fountain) {}

// The parser is only built from a TSqlFountain (constructor and CreateParser), so this downcast of
// the base reference always matches the real type.
const TSqlFountain &TSqlFountainParser::Sql() const
{
    return static_cast<const TSqlFountain &>(Fountain());
}

void TSqlFountainParser::InitMethodTable()
{
    // The base table is filled first so that the SQL entries below replace its entries for the
    // same bytes and kinds; in the other order the base would overwrite them.
    TFountainParser::InitMethodTable();
    FProcTable[static_cast<unsigned char>('0')] = static_cast<TScanProc>(&TSqlFountainParser::ZeroProc);
    FProcTable[0x27] = &TSqlFountainParser::SingleQuoteProc;
    FProcTable[0x22] = &TSqlFountainParser::DoubleQuoteProc;
    FProcTable[static_cast<unsigned char>('-')] = static_cast<TScanProc>(&TSqlFountainParser::MinusProc);
    // Wrap entries continue a token that began on an earlier row, chosen by that token's kind: a
    // keyword from list 2 or 3 keeps its kind, and hexadecimal digits go on being read as
    // hexadecimal.
    FWrapProcTable[tkReserve2Tail] = static_cast<TScanProc>(&TSqlFountainParser::Reserve2WrapProc);
    FWrapProcTable[tkReserve3Tail] = static_cast<TScanProc>(&TSqlFountainParser::Reserve3WrapProc);
    FWrapProcTable[tkHex] = static_cast<TScanProc>(&TSqlFountainParser::HexProc);
}

// Plain ASCII ranges; bytes of multi-byte characters are all above 'f' and so never count as
// digits.
static bool IsHexDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Example: "0x1F": the byte after '0' is 'x', FPos skips "0x" and HexProc reads "1F", giving one
// tkHex token. "0.5" or "07" goes to NumberProc. "0x" followed by no hex digit still becomes a
// tkHex token two bytes long.
void TSqlFountainParser::ZeroProc()
{
    unsigned char next = At(FPos + 1);
    if (next == 'x' || next == 'X') {
        FPos += 2;
        HexProc();
    } else {
        NumberProc();
    }
}

// Reads until the first byte that is not a hexadecimal digit; it does not check whether at least
// one digit was read.
void TSqlFountainParser::HexProc()
{
    FTokenKind = tkHex;
    while (IsHexDigit(At(FPos)))
        ++FPos;
}

void TSqlFountainParser::MinusProc()
{
    // "--" starts a comment, while a single '-' as in "a-b" is a one-character symbol.
    if (At(FPos + 1) == '-')
        CommentProc();
    else
        SymbolProc();
}

void TSqlFountainParser::Reserve2WrapProc()
{
    // The continued part is scanned as any token starting with its byte would be, then the kind is
    // put back so that the part after the wrap keeps the list-2 colour.
    ScanByFirstByte();
    FTokenKind = tkReserve2Tail;
}

void TSqlFountainParser::Reserve3WrapProc()
{
    ScanByFirstByte();
    FTokenKind = tkReserve3Tail;
}

bool TSqlFountainParser::IsReserveWord2() const
{
    return IsWordIn(Sql().ReserveWordList2());
}

bool TSqlFountainParser::IsReserveWord3() const
{
    return IsWordIn(Sql().ReserveWordList3());
}

// Lists are tested in the order 1, 2, 3, so a word in more than one list takes the first list's
// kind. Example: "UID" and "USER" are in default lists 1 and 2 and become tkReserveTail.
bool TSqlFountainParser::ReserveWordToken(TTokenKind &kind) const
{
    if (IsReserveWord()) {
        kind = tkReserveTail;
        return true;
    }
    if (IsReserveWord2()) {
        kind = tkReserve2Tail;
        return true;
    }
    if (IsReserveWord3()) {
        kind = tkReserve3Tail;
        return true;
    }
    return false;
}

// Keyword membership wins over the scanned kind: a word in a keyword list gets that list's colour
// whatever FTokenKind says. After that the kind decides. A bracket index outside the bracket
// collection, or any kind not listed here, gives nullptr, meaning no colour object.
const TFountainColor *TSqlFountainParser::TokenColor() const
{
    const TSqlFountain &f = Sql();
    if (IsReserveWord())
        return &f.Reserve();
    if (IsReserveWord2())
        return &f.Reserve2();
    if (IsReserveWord3())
        return &f.Reserve3();
    switch (FTokenKind) {
    case tkSymbol:
        return &f.Symbol();
    case tkInteger:
    case tkFloat:
    case tkHex:
        return &f.Int();
    case tkBracket:
        if (FTokenBracket >= 0 && FTokenBracket < f.Brackets().Count())
            return &f.Brackets().Item(FTokenBracket).ItemColor;
        return nullptr;
    case tkComment:
        return &f.Comment();
    case tkReserveTail:
        return &f.Reserve();
    case tkWord:
        return &f.Ank();
    case tkWideSymbol:
    case tkWideDigits:
    case tkWideLatin:
    case tkHiragana:
    case tkKatakana:
    case tkKanji:
    case tkHalfPunct:
    case tkHalfKana:
        return &f.DBCS();
    case tkSingleQuoted:
    case tkDoubleQuoted:
        return &f.Str();
    case tkReserve2Tail:
        return &f.Reserve2();
    case tkReserve3Tail:
        return &f.Reserve3();
    default:
        return nullptr;
    }
}

// ---- TSqlFountain

TSqlFountain::TSqlFountain()
{
    // Lists 2 and 3 are created only after Initialize has run. Each list is filled before Wire is
    // called on it.
    Initialize();
    FReserveWordList2 = std::make_unique<TFountainWordList>();
    InitReserveWordList2();
    Wire(*FReserveWordList2);
    FReserveWordList3 = std::make_unique<TFountainWordList>();
    InitReserveWordList3();
    Wire(*FReserveWordList3);
}

TSqlFountain::~TSqlFountain() = default;

std::unique_ptr<TFountainParser> TSqlFountain::CreateParser() const
{
    // The parser keeps a reference to this scheme and must not outlive it.
    return std::make_unique<TSqlFountainParser>(*this);
}

void TSqlFountain::InitFileExtList()
{
    FileExtList().Add(".sql");
}

// Each of the eight colour objects is newly allocated and wired. The list-1 colour (Reserve) is
// not among them; it comes from the base TFountain.
void TSqlFountain::CreateFountainColors()
{
    for (auto *c : {&FAnk, &FComment, &FDBCS, &FInt, &FStr, &FSymbol, &FReserve2, &FReserve3}) {
        *c = std::make_unique<TFountainColor>();
        Wire(**c);
    }
}

void TSqlFountain::InitBracketItems() {}

void TSqlFountain::InitReserveWordList()
{
    ReserveWordList().Assign(SqlDefaultReserveWords());
}

void TSqlFountain::InitReserveWordList2()
{
    FReserveWordList2->Assign(SqlDefaultReserveWords2());
}

void TSqlFountain::InitReserveWordList3()
{
    FReserveWordList3->Assign(SqlDefaultReserveWords3());
}

// Built on the first call and shared by every caller after that. The Init* methods copy it into a
// scheme, so editing a scheme's list never changes these defaults.
const std::vector<std::string> &SqlDefaultReserveWords()
{
    // clang-format off
    static const std::vector<std::string> words = {
        "ACCESS", "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUDIT", "BETWEEN", "BY", "CHAR",
        "CHECK", "CLUSTER", "COLUMN", "COMMENT", "COMPRESS", "CONNECT", "CREATE", "CURRENT", "DATE",
        "DECIMAL", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "EXCLUSIVE", "EXISTS", "FILE",
        "FLOAT", "FOR", "FROM", "GRANT", "GROUP", "HAVING", "IDENTIFIED", "IMMEDIATE", "IN", "INCREMENT",
        "INDEX", "INITIAL", "INSERT", "INTEGER", "INTERSECT", "INTO", "IS", "LEVEL", "LIKE", "LOCK", "LONG",
        "MAXEXTENTS", "MINUS", "MLSLABEL", "MODE", "MODIFY", "NOAUDIT", "NOCOMPRESS", "NOT", "NOWAIT",
        "NULL", "NUMBER", "OF", "OFFLINE", "ON", "ONLINE", "OPTION", "OR", "ORDER", "PCTFREE", "PRIOR",
        "PRIVILEGES", "PUBLIC", "RAW", "RENAME", "RESOURCE", "REVOKE", "ROW", "ROWID", "ROWNUM", "ROWS",
        "SELECT", "SESSION", "SET", "SHARE", "SIZE", "SMALLINT", "START", "SUCCESSFUL", "SYNONYM", "TABLE",
        "THEN", "TO", "TRIGGER", "UID", "UNION", "UNIQUE", "UPDATE", "USER", "VALIDATE", "VALUES",
        "VARCHAR", "VARCHAR2", "VIEW", "WHENEVER", "WHEN", "WHERE", "WITH", "IF",
    };
    // clang-format on
    return words;
}

const std::vector<std::string> &SqlDefaultReserveWords2()
{
    // clang-format off
    static const std::vector<std::string> words = {
        "ABS", "ACOS", "ADD_MONTHS", "ASCII", "ASCIISTR", "ASIN", "ATAN", "ATAN2", "AVG", "BFILENAME",
        "BIN_TO_NUM", "BITAND", "CAST", "CEIL", "CHARTOROWID", "CHR", "COALESCE", "COMPOSE", "CONCAT",
        "CONVERT", "CORR", "COS", "COSH", "COUNT", "COVAR_POP", "COVAR_SAMP", "CUME_DIST", "CURRENT_DATE",
        "CURRENT_TIMESTAMP", "DBTIMEZONE", "DECODE", "DECOMPOSE", "DENSE_RANK", "DEPTH", "DEREF", "DUMP",
        "EMPTY_BLOB", "EMPTY_CLOB", "EXISTSNODE", "EXP", "EXTRACT", "EXTRACTVALUE", "FIRST", "FIRST_VALUE",
        "FLOOR", "FROM_TZ", "GREATEST", "GROUP_ID", "GROUPING", "GROUPING_ID", "HEXTORAW", "INITCAP",
        "INSTR", "LAG", "LAST", "LAST_DAY", "LAST_VALUE", "LEAD", "LEAST", "LENGTH", "LN", "LOCALTIMESTAMP",
        "LOG", "LOWER", "LPAD", "LTRIM", "MAKE_REF", "MAX", "MIN", "MOD", "MONTHS_BETWEEN", "NEW_TIME",
        "NEXT_DAY", "NLS_CHARSET_DECL_LEN", "NLS_CHARSET_ID", "NLS_CHARSET_NAME", "NLS_INITCAP",
        "NLS_LOWER", "NLS_UPPER", "NLSSORT", "NTILE", "NULLIF", "NUMTODSINTERVAL", "NUMTOYMINTERVAL", "NVL",
        "NVL2", "PATH", "PERCENT_RANK", "PERCENTILE_CONT", "PERCENTILE_DISC", "POWER", "RANK",
        "RATIO_TO_REPORT", "RAWTOHEX", "RAWTONHEX", "REF", "REFTOHEX", "REPLACE", "ROUND", "ROW_NUMBER",
        "ROWIDTOCHAR", "ROWIDTONCHAR", "RPAD", "RTRIM", "SESSIONTIMEZONE", "SIGN", "SIN", "SINH", "SOUNDEX",
        "SQRT", "STDDEV", "STDDEV_POP", "STDDEV_SAMP", "SUBSTR", "SUM", "SYS_CONNECT_BY_PATH",
        "SYS_CONTEXT", "SYS_DBURIGEN", "SYS_EXTRACT_UTC", "SYS_GUID", "SYS_TYPEID", "SYS_XMLAGG",
        "SYS_XMLGEN", "SYSDATE", "SYSTIMESTAMP", "TAN", "TANH", "TO_CHAR", "TO_CLOB", "TO_DATE",
        "TO_DSINTERVAL", "TO_LOB", "TO_MULTI_BYTE", "TO_NCHAR", "TO_NCLOB", "TO_NUMBER", "TO_SINGLE_BYTE",
        "TO_TIMESTAMP", "TO_TIMESTAMP_TZ", "TO_YMINTERVAL", "TRANSLATE", "TREAT", "TRIM", "TRUNC",
        "TZ_OFFSET", "UID", "UNISTR", "UPDATEXML", "UPPER", "USER", "USERENV", "USING", "VALUE", "VAR_POP",
        "VAR_SAMP", "VARIANCE", "VSIZE", "WIDTH_BUCKET", "XMLAGG", "XMLCOLATTVAL", "XMLCONCAT", "XMLFOREST",
        "XMLSEQUENCE", "XMLTRANSFORM",
    };
    // clang-format on
    return words;
}

const std::vector<std::string> &SqlDefaultReserveWords3()
{
    // clang-format off
    static const std::vector<std::string> words = {
        "ARRAY", "AT", "AUTHID", "BEGIN", "BINARY_INTEGER", "BODY", "BOOLEAN", "BULK", "CASE", "CHAR_BASE",
        "CLOSE", "COLLECT", "COMMIT", "CONSTANT", "CURRVAL", "CURSOR", "DAY", "DECLARE", "DO", "ELSIF",
        "END", "EXCEPTION", "EXECUTE", "EXIT", "EXTENDS", "FETCH", "FORALL", "FUNCTION", "GOTO", "HEAP",
        "HOUR", "INDICATOR", "INTERFACE", "INTERVAL", "ISOLATION", "JAVA", "LIMITED", "LOOP", "MINUTE",
        "MONTH", "NATURAL", "NATURALN", "NEW", "NEXTVAL", "NOCOPY", "NUMBER_BASE", "OCIROWID", "OPAQUE",
        "OPEN", "OPERATOR", "ORGANIZATION", "OTHERS", "OUT", "PACKAGE", "PARTITION", "PLS_INTEGER",
        "POSITIVE", "POSITIVEN", "PRAGMA", "PRIVATE", "PROCEDURE", "RAISE", "RANGE", "REAL", "RECORD",
        "RELEASE", "RETURN", "REVERSE", "ROLLBACK", "ROWTYPE", "SAVEPOINT", "SECOND", "SEPARATE", "SPACE",
        "SQL", "SQLCODE", "SQLERRM", "SUBTYPE", "TIME", "TIMESTAMP", "TIMEZONE_ABBR", "TIMEZONE_HOUR",
        "TIMEZONE_MINUTE", "TIMEZONE_REGION", "TYPE", "USE", "WHILE", "WORK", "WRITE", "YEAR", "ZONE",
        "FALSE", "TRUE",
    };
    // clang-format on
    return words;
}

void SetupSqlFountain1(TSqlFountain &scheme)
{
    // Every change to the scheme happens between BeginUpdate and EndUpdate.
    scheme.BeginUpdate();
    scheme.FileExtList().Assign(std::vector<std::string>{".sql"});
    // Any earlier pairs are dropped, so the scheme ends up with exactly one pair, the block
    // comment. It is teal bold like the "--" comment colour below, so both comment forms look the
    // same.
    scheme.Brackets().Clear();
    TFountainBracketItem &comment = scheme.Brackets().Add("/*", "*/");
    comment.ItemColor.Assign(TFountainColor(clTeal, clNone, fsBold));
    scheme.SetReserve(TFountainColor(clBlue, clNone, 0));
    scheme.SetAnk(TFountainColor(clNone, clNone, 0));
    scheme.SetComment(TFountainColor(clTeal, clNone, fsBold));
    scheme.SetDBCS(TFountainColor(clNone, clNone, 0));
    scheme.SetInt(TFountainColor(clRed, clNone, 0));
    scheme.SetStr(TFountainColor(clRed, clNone, 0));
    scheme.SetSymbol(TFountainColor(clNone, clNone, 0));
    scheme.SetReserve2(TFountainColor(clFuchsia, clNone, fsBold));
    scheme.SetReserve3(TFountainColor(clBlue, clNone, 0));

    // IF and WHEN move from list 1 to list 3, so they take the Reserve3 colour. SYSDATE is added
    // to list 1 although it is also in list 2: because list 1 is tested first, it is coloured blue
    // as Reserve rather than fuchsia bold as Reserve2.
    std::vector<std::string> list1;
    for (const std::string &w : SqlDefaultReserveWords())
        if (w != "IF" && w != "WHEN")
            list1.push_back(w);
    list1.push_back("SYSDATE");
    scheme.SetReserveWordList(list1);
    // List 2 is the default as it stands. List 3 is the default with IF and WHEN added at its end.
    scheme.SetReserveWordList2(SqlDefaultReserveWords2());
    std::vector<std::string> list3 = SqlDefaultReserveWords3();
    list3.push_back("IF");
    list3.push_back("WHEN");
    scheme.SetReserveWordList3(list3);
    scheme.EndUpdate();
}
