#include "Table.h"

#include "Connection.h"
#include "Odbc.h"
#include "platform/ui/Errors.h"
#include <algorithm>
#include <vector>

namespace zarn {

using namespace odbc;

namespace {

// Escapes the search-pattern characters of NAME for a catalog call.
QString PatternOf(TConnection &c, const QString &name)
{
    // The driver's search-pattern escape; when it reports none the name goes back unchanged, so
    // any "_" or "%" in it still acts as a wildcard (the loop's c below is a character, not the
    // connection).
    const QString e = c.InfoText(SQL_SEARCH_PATTERN_ESCAPE);
    if (e.isEmpty())
        return name;
    QString out;
    // Each "_", "%" and the escape itself gets the escape in front, e.g. with escape "\" the name
    // a_b% becomes a\_b\%.
    for (QChar c : name) {
        if (c == QLatin1Char('_') || c == QLatin1Char('%') || QString(c) == e)
            out += e;
        out += c;
    }
    return out;
}

// SQLW arguments: a null pointer for an empty value (any catalog or schema).
SQLWCHAR *Arg(const QString &s) { return s.isNull() ? nullptr : W(s); }
// Tests isNull like Arg: a null string gives length 0 with a null pointer, while an empty non-null
// string gives a pointer with length 0.
SQLSMALLINT Len(const QString &s) { return s.isNull() ? 0 : SQLSMALLINT(s.size()); }

// The rows of SQL run with the text PARAMS, each column as text (NULL as a null string).
QList<QStringList> Rows(TConnection &c, const QString &sql, const QStringList &params)
{
    // The catalog's own fixed SQL with bound names: trusted past the reference-mode check (which
    // cannot plan a statement with parameters).
    const TConnection::TTrustedSql trusted(c);
    THandle st = c.NewStatement();
    // Reserved to the parameter count so that adding a buffer never moves the earlier ones, whose
    // data SQLBindParameter keeps pointers to until the execute.
    std::vector<QByteArray> buffers;
    buffers.reserve(size_t(params.size()));
    // Sized up front for the same reason: the address of each indicator is bound.
    std::vector<SQLLEN> ind(size_t(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QString &p = params[i];
        // Narrow drivers get UTF-8 bytes as SQL_C_CHAR; the others get the UTF-16 code units as
        // raw bytes, two per QChar, as SQL_C_WCHAR.
        if (c.NarrowText())
            buffers.push_back(p.toUtf8());
        else
            buffers.emplace_back(reinterpret_cast<const char *>(p.utf16()), p.size() * 2);
        // The indicator is the byte length, e.g. "abc" binds 3 narrow or 6 wide.
        ind[size_t(i)] = buffers.back().size();
        // The column size is the character count, kept at least 1 so that an empty string still
        // binds a non-zero size.
        st.Check(SQLBindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT,
                                  c.NarrowText() ? SQL_C_CHAR : SQL_C_WCHAR, SQL_VARCHAR,
                                  SQLULEN(std::max<qsizetype>(p.size(), 1)), 0, buffers.back().data(),
                                  SQLLEN(buffers.back().size()), &ind[size_t(i)]),
                 "SQLBindParameter");
    }
    // Runs while the TTrustedSql guard above is alive, with all parameters bound.
    st.Check(c.ExecDirect(st, sql), "SQLExecDirect");
    SQLSMALLINT columns = 0;
    // With zero result columns each fetched row is an empty list.
    SQLNumResultCols(st, &columns);
    QList<QStringList> rows;
    for (;;) {
        // Reads until SQL_NO_DATA; any other failing return raises through Check.
        SQLRETURN rc = st.Fetch();
        if (rc == SQL_NO_DATA)
            break;
        st.Check(rc, "SQLFetch");
        QStringList row;
        for (int k = 1; k <= columns; ++k) {
            QString text;
            // A failed GetText (a NULL value) gives a null QString, which callers can tell from an
            // empty one.
            row << (GetText(st, k, text) ? text : QString());
        }
        rows << row;
    }
    return rows;
}

// Names of the table's indexes that cover only some rows or expressions, from the database's own
// catalog (the ODBC catalog calls do not tell); empty where the database is not known.
QStringList PartialIndexes(TConnection &c, const QString &schema, const QString &table)
{
    QString sql;
    // The table name is always the first "?" of either query; the schema, when given, is the
    // second.
    QStringList params{table};
    // PostgreSQL: an index with a predicate (indpred) or expression columns (indexprs) counts.
    if (c.Traits().IsPostgreSQL()) {
        sql = QStringLiteral(
            "SELECT ci.relname FROM pg_catalog.pg_index i"
            " JOIN pg_catalog.pg_class ci ON ci.oid = i.indexrelid"
            " JOIN pg_catalog.pg_class ct ON ct.oid = i.indrelid"
            " JOIN pg_catalog.pg_namespace n ON n.oid = ct.relnamespace"
            " WHERE (i.indpred IS NOT NULL OR i.indexprs IS NOT NULL) AND ct.relname = ? AND ");
        // Without a schema only the table visible on the search path counts, so a table of the
        // same name in another schema does not add its indexes.
        if (schema.isEmpty()) {
            sql += QStringLiteral("pg_catalog.pg_table_is_visible(ct.oid)");
        } else {
            sql += QStringLiteral("n.nspname = ?");
            params << schema;
        }
    } else if (c.Traits().IsSQLite()) {
        // SQLite: only indexes with a WHERE clause have partial = 1 here.
        sql = QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE partial = 1");
    } else {
        // On other databases no query is run and no index is flagged ixPartial.
        return {};
    }
    QStringList names;
    for (const QStringList &row : Rows(c, sql, params))
        names << row.value(0);
    return names;
}

} // namespace

// Open calls this first, so an Open that raises leaves Active false and all three lists empty.
void TTable::Close()
{
    FActive = false;
    FFieldDefs.clear();
    FPrimaryKey.clear();
    FIndexDefs.clear();
}

void TTable::Open()
{
    Close();
    // Raises an EZarnError before any catalog call when no connection is set.
    if (!FConnection)
        throw EZarnError(QStringLiteral("接続が設定されていません。"));
    TConnection &c = *FConnection;
    c.CheckConnected();
    if (!FDatabase.isEmpty() && c.Traits().IsSQLite()) {
        OpenSqliteDatabase();
        FActive = true;
        return;
    }

    // Columns: the set schema's table of exactly this name, else the first schema that has one;
    // without a set schema "schema.name" also works.
    QString schema, table = FTableName;
    // Fills FFieldDefs and sets the outer schema to the schema it found (null when none); returns
    // whether any column matched.
    auto readColumns = [&](const QString &wantSchema, const QString &wantTable) {
        THandle st = c.NewStatement();
        // The table and schema are escaped so that their "_" and "%" match only themselves.
        QString pattern = PatternOf(c, wantTable);
        QString schemaPattern = wantSchema.isNull() ? QString() : PatternOf(c, wantSchema);
        st.Check(c.Watched(st, st.Timeout(),
                           [&] {
                               return SQLColumnsW(st, nullptr, 0, Arg(schemaPattern), Len(schemaPattern), W(pattern),
                                                  SQLSMALLINT(pattern.size()), nullptr, 0);
                           }),
                 "SQLColumns");
        QString found;
        bool haveSchema = false;
        for (;;) {
            SQLRETURN rc = st.Fetch();
            if (rc == SQL_NO_DATA)
                break;
            st.Check(rc, "SQLFetch");
            QString sch, name, col, typeName;
            GetText(st, 2, sch);
            GetText(st, 3, name);
            // The pattern can still match other names (e.g. when the driver has no escape), so
            // only the exact name counts, and the exact schema when one is asked for.
            if (name != wantTable || (!wantSchema.isNull() && sch != wantSchema))
                continue;
            // Only the first schema listed is kept, e.g. with s1.t and s2.t both present the
            // columns of s2.t are skipped once s1's rows came first.
            if (haveSchema && sch != found)
                continue;
            found = sch;
            haveSchema = true;
            GetText(st, 4, col);
            int sqlType = int(GetInt(st, 5));
            GetText(st, 6, typeName);
            // Per the SQLColumns result set: 7 is COLUMN_SIZE, 9 DECIMAL_DIGITS and 11 NULLABLE,
            // each with a default for a NULL value.
            long long size = GetInt(st, 7, 0);
            int digits = int(GetInt(st, 9, 0));
            int nullable = int(GetInt(st, 11, SQL_NULLABLE_UNKNOWN));
            TFieldDef d;
            d.Name = col;
            d.SqlType = NormalizeSqlType(sqlType, typeName);
            if (d.SqlType == SQL_VARCHAR && sqlType != SQL_VARCHAR)
                size = 0; // a number read as its text: the size was its precision
            d.TypeName = typeName;
            d.DataType = FieldTypeFromSql(d.SqlType);
            d.Scale = digits;
            d.Required = nullable == SQL_NO_NULLS;
            bool sized = FieldTypeTraits(d.DataType).Sizing != szNone;
            // A size is kept only for types that take one and only within int range, e.g. a
            // reported size of 2147483647 for unbounded text becomes 0.
            d.Size = sized && size > 0 && size < 0x7fffffff ? int(size) : 0;
            FFieldDefs << d;
        }
        schema = haveSchema ? found : QString();
        return haveSchema;
    };
    // An empty schema is passed as a null QString, which Arg turns into a null pointer: any
    // schema.
    bool found = readColumns(FSchemaName.isEmpty() ? QString() : FSchemaName, table);
    // Only while SetSchemaName has never been called, the name is split at its last dot, e.g.
    // "a.b.c" is tried as schema "a.b" and table "c".
    if (!found && !FWholeName && table.contains(QLatin1Char('.'))) {
        QString s = table.section(QLatin1Char('.'), 0, -2);
        table = table.section(QLatin1Char('.'), -1);
        found = readColumns(s, table);
    }
    // Raises an EZarnError naming the table as it was given, with the set schema before it.
    if (!found)
        throw EZarnError(QStringLiteral("テーブル「%1」が見つかりません。")
                             .arg(FSchemaName.isEmpty() ? FTableName : FSchemaName + QLatin1Char('.') + FTableName));

    // Primary key.
    QString pkName;
    {
        // Uses the schema the column lookup settled on and the bare table name, so the key belongs
        // to the same table.
        THandle st = c.NewStatement();
        st.Check(c.Watched(st, st.Timeout(),
                           [&] {
                               return SQLPrimaryKeysW(st, nullptr, 0, Arg(schema), Len(schema), W(table),
                                                      SQLSMALLINT(table.size()));
                           }),
                 "SQLPrimaryKeys");
        QList<QPair<int, QString>> keys;
        for (;;) {
            SQLRETURN rc = st.Fetch();
            if (rc == SQL_NO_DATA)
                break;
            st.Check(rc, "SQLFetch");
            QString col;
            GetText(st, 4, col);
            // Column 5 is KEY_SEQ, the column's place in the key; column 6 is PK_NAME, so pkName
            // ends up as the last row's value.
            keys << qMakePair(int(GetInt(st, 5)), col);
            GetText(st, 6, pkName);
        }
        // Sorting the (sequence, name) pairs puts the key columns in key order whatever order the
        // driver fetched them in.
        std::sort(keys.begin(), keys.end());
        for (const auto &k : keys)
            FPrimaryKey << k.second;
    }

    // Indexes.
    {
        THandle st = c.NewStatement();
        st.Check(c.Watched(st, st.Timeout(),
                           [&] {
                               return SQLStatisticsW(st, nullptr, 0, Arg(schema), Len(schema), W(table),
                                                     SQLSMALLINT(table.size()), SQL_INDEX_ALL, SQL_QUICK);
                           }),
                 "SQLStatistics");
        struct TPart {
            int Position;
            QString Column;
        };
        QList<TIndexDef> defs;
        QList<QList<TPart>> parts;
        for (;;) {
            SQLRETURN rc = st.Fetch();
            if (rc == SQL_NO_DATA)
                break;
            st.Check(rc, "SQLFetch");
            // Column 7 is TYPE; rows of SQL_TABLE_STAT describe the table, not an index, and a
            // NULL type defaults to that and is skipped too.
            if (GetInt(st, 7, SQL_TABLE_STAT) == SQL_TABLE_STAT)
                continue;
            // Column 4 is NON_UNIQUE; a NULL value counts as non-unique.
            bool nonUnique = GetInt(st, 4, 1) != 0;
            QString name, col, order;
            GetText(st, 6, name);
            int pos = int(GetInt(st, 8, 0));
            GetText(st, 9, col);
            GetText(st, 10, order);
            // Rows are grouped by index name with a linear search; a new name appends a def and an
            // empty part list at the same position, so defs and parts stay parallel.
            int i = 0;
            while (i < defs.size() && defs[i].Name != name)
                ++i;
            if (i == defs.size()) {
                TIndexDef d;
                d.Name = name;
                d.Options = nonUnique ? 0 : ixUnique;
                defs << d;
                parts << QList<TPart>();
            }
            // One descending column marks the whole index descending.
            if (order == QLatin1String("D"))
                defs[i].Options |= ixDescending;
            parts[i] << TPart{pos, col};
        }
        // Empty on databases PartialIndexes does not know, so no index is flagged there.
        const QStringList partial = PartialIndexes(*FConnection, schema, table);
        int primary = -1;
        for (int i = 0; i < defs.size(); ++i) {
            if (partial.contains(defs[i].Name))
                defs[i].Options |= ixPartial;
            // Parts sorted by ORDINAL_POSITION, e.g. fetched rows (2,"b") and (1,"a") give Fields
            // "a;b".
            std::sort(parts[i].begin(), parts[i].end(),
                      [](const TPart &a, const TPart &b) { return a.Position < b.Position; });
            QStringList cols;
            for (const TPart &p : parts[i])
                cols << p.Column;
            defs[i].Fields = cols.join(QLatin1Char(';'));
            // The first unique index that bears the key's name, or whose ordered columns equal the
            // key's, is taken as the primary one.
            if (primary < 0 && !FPrimaryKey.isEmpty() && (defs[i].Options & ixUnique) &&
                ((!pkName.isEmpty() && defs[i].Name == pkName) || cols == FPrimaryKey)) {
                defs[i].Options |= ixPrimary;
                primary = i;
            }
        }
        // A primary key without an index of its own (SQLite's INTEGER PRIMARY KEY) still shows.
        if (primary < 0 && !FPrimaryKey.isEmpty()) {
            // No index matched the key: a made-up one, named after the key or "PRIMARY", goes
            // first.
            TIndexDef d;
            d.Name = pkName.isEmpty() ? QStringLiteral("PRIMARY") : pkName;
            d.Fields = FPrimaryKey.join(QLatin1Char(';'));
            d.Options = ixPrimary | ixUnique;
            defs.prepend(d);
        } else if (primary > 0) {
            // The primary index moves to the front; at 0 it is already there.
            defs.move(primary, 0);
        }
        FIndexDefs = defs;
    }
    // Reached only when the columns, the key and the indexes were all read.
    FActive = true;
}

void TTable::OpenSqliteDatabase()
{
    // The pragmas as table-valued functions take the database as their last argument.
    TConnection &c = *FConnection;
    const QStringList at{FTableName, FDatabase};
    QList<QPair<int, QString>> keys;
    for (const QStringList &r : Rows(c, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?, ?) "
                                                       "ORDER BY cid"),
                                     at)) {
        TFieldDef d;
        d.Name = r.value(0);
        d.TypeName = r.value(1);
        // Only the declared type name is known here, so the type is derived from it with
        // SQL_VARCHAR as the base; Size and Scale stay 0.
        d.SqlType = NormalizeSqlType(SQL_VARCHAR, d.TypeName);
        d.DataType = FieldTypeFromSql(d.SqlType);
        d.Required = r.value(2) == QLatin1String("1");
        FFieldDefs << d;
        // The pk column is the column's 1-based place in the primary key, and 0 for columns
        // outside it.
        if (r.value(3).toInt() > 0)
            keys << qMakePair(r.value(3).toInt(), d.Name);
    }
    // No columns means no table of that name in that database.
    if (FFieldDefs.isEmpty())
        throw EZarnError(QStringLiteral("テーブル「%1.%2」が見つかりません。").arg(FDatabase, FTableName));
    std::sort(keys.begin(), keys.end());
    for (const auto &k : keys)
        FPrimaryKey << k.second;
    int primary = -1;
    for (const QStringList &r : Rows(c, QStringLiteral("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?, ?)"),
                                     at)) {
        TIndexDef d;
        d.Name = r.value(0);
        // The "unique" and partial columns are "1" when set.
        d.Options = (r.value(1) == QLatin1String("1") ? ixUnique : 0) | (r.value(3) == QLatin1String("1") ? ixPartial : 0);
        QStringList cols;
        // key = 1 keeps only the index's key columns, in seqno order, leaving out the auxiliary
        // ones.
        for (const QStringList &k : Rows(c, QStringLiteral("SELECT name, \"desc\" FROM pragma_index_xinfo(?, ?) "
                                                           "WHERE \"key\" = 1 ORDER BY seqno"),
                                         {d.Name, FDatabase})) {
            // A key column with no name is an expression, which also marks the index partial.
            if (k.value(0).isNull())
                d.Options |= ixPartial; // an expression
            if (k.value(1) == QLatin1String("1"))
                d.Options |= ixDescending;
            cols << k.value(0);
        }
        d.Fields = cols.join(QLatin1Char(';'));
        // origin "pk" marks the index made for the PRIMARY KEY; primary records the position this
        // def is about to take.
        if (primary < 0 && r.value(2) == QLatin1String("pk")) {
            d.Options |= ixPrimary;
            primary = int(FIndexDefs.size());
        }
        FIndexDefs << d;
    }
    // INTEGER PRIMARY KEY is the rowid itself, without an index of its own.
    if (primary < 0 && !FPrimaryKey.isEmpty()) {
        // The key has no index of its own, so a made-up "PRIMARY" index goes first.
        TIndexDef d;
        d.Name = QStringLiteral("PRIMARY");
        d.Fields = FPrimaryKey.join(QLatin1Char(';'));
        d.Options = ixPrimary | ixUnique;
        FIndexDefs.prepend(d);
    } else if (primary > 0) {
        FIndexDefs.move(primary, 0);
    }
}

} // namespace zarn
