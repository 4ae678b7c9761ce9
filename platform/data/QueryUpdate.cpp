// Storing the records of a query's result back into its base table.
#include "Connection.h"
#include "FieldStorage.h"
#include "Odbc.h"
#include "Query.h"
#include "QueryPlan.h"
#include "Record.h"
#include "Table.h"
#include "platform/ui/Errors.h"
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

namespace zarn {

using namespace odbc;

namespace {

const QString ChangedByOthers =
    QStringLiteral("レコードは他のユーザーによって変更または削除されています。最新のデータを読み直してください。");
const QString NotSingleTable = QStringLiteral("この結果は単一のテーブルの列だけでできていないため、更新できません。");
const QString NoLocatingColumns = QStringLiteral("レコードを特定できる列がないため、更新できません。");
const QString Savepoint = QStringLiteral("zarn_record");
const QString UndoSavepoint = QStringLiteral("zarn_record_undo");
const QString NotInserted = QStringLiteral(
    "データベースがこのレコードを追加しませんでした（トリガーや制約の ON CONFLICT などが取り消しました）。"
    "レコードは追加されていません。");
const QString NotApplied = QStringLiteral(
    "データベースがこの変更を行いませんでした（トリガーなどが取り消しました）。レコードは変更されていません。");

// Columns whose stored text may not compare equal to the database's value.
bool Comparable(const TField *f) { return FieldTypeTraits(f->DataType()).Comparable; }

// One word, quoted name, literal or mark of a statement, with its parenthesis depth.
struct TToken {
    enum { Word, Name, Literal, Mark } Kind;
    QString Text; // a quoted name without its quotes
    int Depth;
};

// The tokens of SQL as DIALECT reads it, blanks and comments left out.
QList<TToken> Tokens(const QString &sql, TSqlDialect dialect)
{
    QList<TToken> out;
    for (const TSqlToken &t : SqlTokens(sql, dialect)) {
        switch (t.Kind) {
        case TSqlTokenKind::Word:
            out.push_back({TToken::Word, TokenText(sql, t).toString(), t.Depth});
            break;
        case TSqlTokenKind::QuotedName:
            out.push_back({TToken::Name, TokenName(sql, t), t.Depth});
            break;
        case TSqlTokenKind::String:
        case TSqlTokenKind::Number:
            out.push_back({TToken::Literal, TokenText(sql, t).toString(), t.Depth});
            break;
        case TSqlTokenKind::Symbol:
            out.push_back({TToken::Mark, TokenText(sql, t).toString(), t.Depth});
            break;
        default:
            break;
        }
    }
    return out;
}

bool IsWord(const TToken &t, const char *word)
{
    return t.Kind == TToken::Word && t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The source of each item of a single-table SELECT's column list: the column's name when the item
// is that column under its own name, "*" for every column of the table, empty for anything else
// (an expression, or a column under another name). Empty list: the list was not understood.
QStringList SelectListSources(const QString &sql, TSqlDialect dialect)
{
    const QList<TToken> tokens = Tokens(sql, dialect);
    int i = 0;
    if (tokens.isEmpty() || !IsWord(tokens[0], "SELECT"))
        return {};
    ++i;
    if (i < tokens.size() && (IsWord(tokens[i], "DISTINCT") || IsWord(tokens[i], "ALL")))
        ++i;
    QStringList sources;
    QList<TToken> item;
    auto finish = [&] {
        auto isName = [](const TToken &t) { return t.Kind == TToken::Word || t.Kind == TToken::Name; };
        // name [. name]... [[AS] alias]  or  [name .] *
        int k = 0;
        QString last;
        while (k < item.size() && isName(item[k]) && !(k > 0 && IsWord(item[k], "AS"))) {
            last = item[k].Text;
            ++k;
            if (k < item.size() && item[k].Kind == TToken::Mark && item[k].Text == QLatin1String(".")) {
                ++k;
                if (k < item.size() && item[k].Kind == TToken::Mark && item[k].Text == QLatin1String("*")) {
                    sources << (k + 1 == item.size() ? QStringLiteral("*") : QString());
                    return;
                }
                continue;
            }
            break;
        }
        if (item.size() == 1 && item[0].Kind == TToken::Mark && item[0].Text == QLatin1String("*")) {
            sources << QStringLiteral("*");
            return;
        }
        if (k == 0 || last.isEmpty()) {
            sources << QString();
            return;
        }
        if (k < item.size() && IsWord(item[k], "AS"))
            ++k;
        if (k == item.size()) {
            sources << last;
        } else if (k + 1 == item.size() && isName(item[k]) &&
                   item[k].Text.compare(last, Qt::CaseInsensitive) == 0) {
            sources << last;
        } else {
            sources << QString();
        }
    };
    for (; i < tokens.size(); ++i) {
        const TToken &t = tokens[i];
        if (t.Depth == 0 && IsWord(t, "FROM")) {
            finish();
            return sources;
        }
        if (t.Depth == 0 && t.Kind == TToken::Mark && t.Text == QLatin1String(",")) {
            finish();
            item.clear();
            continue;
        }
        item.push_back(t);
    }
    return {};
}

// One part of a dotted name as a statement writes it.
struct TNamePart {
    QString Text; // a quoted name without its quotes
    bool Quoted;
};

// The parts of the name a single-table SELECT reads after FROM (the table, or schema and table);
// empty when that is not a name. *ONLY tells whether it reads the table without its inheritance
// children (PostgreSQL's FROM ONLY).
QList<TNamePart> FromName(const QString &sql, TSqlDialect dialect, bool *only)
{
    *only = false;
    const QList<TToken> tokens = Tokens(sql, dialect);
    int i = 0;
    while (i < tokens.size() && !(tokens[i].Depth == 0 && IsWord(tokens[i], "FROM")))
        ++i;
    ++i;
    auto isName = [&](int k) {
        return k < tokens.size() && (tokens[k].Kind == TToken::Word || tokens[k].Kind == TToken::Name);
    };
    if (dialect == TSqlDialect::PostgreSQL && isName(i) && IsWord(tokens[i], "ONLY") && isName(i + 1)) {
        *only = true;
        ++i;
    }
    QList<TNamePart> parts;
    while (isName(i)) {
        parts.push_back({tokens[i].Text, tokens[i].Kind == TToken::Name});
        ++i;
        if (i < tokens.size() && tokens[i].Kind == TToken::Mark && tokens[i].Text == QLatin1String("."))
            ++i;
        else
            break;
    }
    return parts;
}

QString AsciiLower(QString s)
{
    for (QChar &ch : s)
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            ch = QChar(ch.unicode() + 32);
    return s;
}

// Whether PART names the object the database calls NAME: PostgreSQL folds an unquoted name to
// lower case, SQLite ignores case in every name (both in ASCII letters only).
bool NamesObject(const TNamePart &part, const QString &name, TSqlDialect dialect)
{
    if (dialect != TSqlDialect::PostgreSQL)
        return AsciiLower(part.Text) == AsciiLower(name);
    if (part.Quoted)
        return part.Text == name;
    return AsciiLower(part.Text) == name;
}

// SQLite: the database whose table the bare name NAME (quoted) reaches; empty when not told.
QString ReachedDatabase(TConnection &c, const QString &name, int timeout)
{
    THandle st = c.NewStatement();
    st.SetTimeout(timeout);
    if (!Ok(c.ExecDirect(st, QStringLiteral("SELECT * FROM %1 WHERE 0").arg(name))))
        return QString();
    SQLWCHAR buf[512] = {};
    SQLSMALLINT len = 0;
    if (!Ok(SQLColAttributeW(st, 1, SQL_DESC_CATALOG_NAME, buf, sizeof buf, &len, nullptr)))
        return QString();
    return FromW(buf);
}

// A PostgreSQL string literal of S, whatever the server's reading of backslashes.
QString PgLiteral(const QString &s)
{
    return QStringLiteral("E'") + QString(s).replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// PostgreSQL's name of a date or date-time column's type, as a cast takes it; empty for the others.
QString PgDateType(const QString &typeName)
{
    const QString t = typeName.trimmed().toLower();
    if (t == QLatin1String("date"))
        return t;
    if (t == QLatin1String("timestamp") || t == QLatin1String("timestamp without time zone"))
        return QStringLiteral("timestamp");
    if (t == QLatin1String("timestamptz") || t == QLatin1String("timestamp with time zone"))
        return QStringLiteral("timestamptz");
    return QString();
}

// How a PostgreSQL column is compared with a value read from it, by its type's name as the table
// defines it: by "=" (None: a type whose "=" holds only for the same value), "=" and the bytes of
// a text, "=" and the text of a number, or by the value's text alone.
enum class PgCompare { None, Collated, Numeric, Text };

PgCompare PgCompareOf(const QString &typeName)
{
    QString t = typeName.trimmed().toLower();
    t = t.left(t.indexOf(QLatin1Char('('))).trimmed();
    static const QStringList same = {
        "smallint", "integer", "bigint", "int2", "int4", "int8", "oid", "boolean", "bool", "uuid", "bytea",
        "date", "timestamp", "timestamptz", "timestamp without time zone", "timestamp with time zone",
        "time", "timetz", "time without time zone", "time with time zone", "real", "double precision",
        "float4", "float8", "serial", "bigserial", "smallserial"};
    static const QStringList collated = {"text", "varchar", "character varying", "bpchar", "character", "name"};
    if (t.isEmpty() || same.contains(t))
        return PgCompare::None;
    if (collated.contains(t))
        return PgCompare::Collated;
    if (t == QLatin1String("numeric") || t == QLatin1String("decimal"))
        return PgCompare::Numeric;
    return PgCompare::Text;
}

} // namespace

const TQuery::TUpdatePlan &TQuery::Plan() const
{
    if (FPlan)
        return *FPlan;
    auto plan = std::make_unique<TUpdatePlan>();
    const QString readOnly = QStringLiteral("参照モードで接続しているため、データを更新できません。");
    auto refuse = [&](const QString &why) -> const TUpdatePlan & {
        plan->Refusal = FConnection && FConnection->Connected() && FConnection->ReadOnly() ? readOnly : why;
        FPlan = std::move(plan);
        return *FPlan;
    };
    if (!Active() || !FConnection || !FConnection->Connected())
        return refuse(QStringLiteral("結果セットが開かれていません。"));
    if (FColumns.empty())
        return refuse(NotSingleTable);
    const QString table = FColumns[0]->BaseTableName();
    const QString schema = FColumns[0]->BaseSchemaName();
    QStringList columns;
    for (const TField *f : FColumns) {
        if (f->BaseTableName().isEmpty() || f->BaseColumnName().isEmpty() || f->BaseTableName() != table ||
            f->BaseSchemaName() != schema || columns.contains(f->BaseColumnName()))
            return refuse(NotSingleTable);
        columns << f->BaseColumnName();
    }
    if (!IsSingleTableSelect(FOpenedText, FConnection->Dialect()))
        return refuse(NotSingleTable);
    // The table the statement reads must be the one the driver names as the columns' base: a view
    // over other tables, or a value drawn from another table, leaves the row a record is uncertain.
    // A schema the statement leaves out is the one its name reached.
    const TSqlDialect dialect = FConnection->Dialect();
    bool only = false;
    const QList<TNamePart> from = FromName(FOpenedText, dialect, &only);
    auto namesSchema = [&](const TNamePart &part) {
        return NamesObject(part, schema, dialect) ||
               (dialect == TSqlDialect::PostgreSQL && NamesObject(part, QStringLiteral("pg_temp"), dialect) &&
                schema.startsWith(QLatin1String("pg_temp_")));
    };
    if (from.isEmpty() || from.size() > 3 || !NamesObject(from.last(), table, dialect) ||
        (from.size() > 1 && !namesSchema(from[from.size() - 2]))) {
        QStringList read;
        for (const TNamePart &p : from)
            read << p.Text;
        return refuse(QStringLiteral("この結果の列はデータベースによるとテーブル「%1」から来ていますが、文が読むのは「%2」です。"
                                     "どの行に書き戻すか確かめられないため、更新できません。")
                          .arg(schema.isEmpty() ? table : schema + QLatin1Char('.') + table,
                               read.join(QLatin1Char('.'))));
    }

    QString quote = FConnection->InfoText(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
    if (quote.isEmpty())
        quote = QStringLiteral("\"");
    auto quoted = [&](const QString &name) { return quote + QString(name).replace(quote, quote + quote) + quote; };
    plan->Table = schema.isEmpty() ? quoted(table) : quoted(schema) + QLatin1Char('.') + quoted(table);
    // A statement that read the table alone changes and reads it alone: a row of an inheritance
    // child was never in its result.
    plan->Rows = only ? QStringLiteral("ONLY ") + plan->Table : plan->Table;
    for (const QString &c : columns)
        plan->Names.push_back(quoted(c));

    // The key: the primary key, else a unique index, whose columns are all in the result.
    const TDbTraits &traits = FConnection->Traits();
    TTable def(FConnection);
    try {
        if (traits.NamesDatabaseAsCatalog()) {
            // The catalog calls read the table the bare name reaches (temp, main, then the attached
            // databases): a table of another database is read from that database itself.
            def.SetTableName(table);
            if (!schema.isEmpty() && ReachedDatabase(*FConnection, quoted(table), FCommandTimeout) != schema)
                def.SetDatabase(schema);
        } else {
            // The schema and the name as the driver gives them, each whole: a name may hold dots.
            def.SetSchemaName(schema);
            def.SetTableName(table);
        }
        def.Open();
        // A view takes changes only where the database carries them to a table (or a trigger or
        // rule of its own does): one that takes none is read-only.
        if (traits.IsPostgreSQL()) {
            THandle st = FConnection->NewStatement();
            st.SetTimeout(FCommandTimeout);
            st.Check(FConnection->ExecDirect(
                         st, QStringLiteral("SELECT pg_catalog.pg_relation_is_updatable(pg_catalog.to_regclass(%1)::oid, true)")
                                 .arg(PgLiteral(plan->Table))),
                     "SQLExecDirect");
            QString events;
            if (Ok(st.Fetch()) && GetText(st, 1, events) && (events.toInt() & 28) == 0)
                return refuse(QStringLiteral("データベースが「%1」への変更を受け付けないため、更新できません。").arg(table));
        }
    } catch (const EZarnError &e) {
        return refuse(QStringLiteral("テーブル「%1」の定義を読めないため、更新できません。\n%2").arg(table, e.Message()));
    }
    const int n = int(FColumns.size());

    // The columns the database computes, and the table's columns as "*" gives them (SQLite's
    // catalog leaves generated columns out).
    plan->Generated.assign(size_t(n), 0);
    QStringList all;
    for (const TFieldDef &f : def.FieldDefs())
        all << f.Name;
    auto literal = [](const QString &text) {
        return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    };
    // PostgreSQL: "d" marks an identity GENERATED BY DEFAULT, which takes a value given to it.
    plan->Identity.assign(size_t(n), 0);
    QString computed;
    if (traits.IsPostgreSQL())
        computed = QStringLiteral("SELECT attname, CASE WHEN attidentity OPERATOR(pg_catalog.=) 'd' THEN 'd' ELSE '2' END "
                                  "FROM pg_catalog.pg_attribute WHERE attrelid OPERATOR(pg_catalog.=) "
                                  "pg_catalog.to_regclass(%1) AND attnum OPERATOR(pg_catalog.>) 0 AND NOT attisdropped "
                                  "AND (attidentity OPERATOR(pg_catalog.<>) '' OR attgenerated OPERATOR(pg_catalog.<>) '')")
                       .arg(PgLiteral(plan->Table));
    else if (traits.IsSQLite())
        computed = QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(%1%2) WHERE hidden <> 1 ORDER BY cid")
                       .arg(literal(table), schema.isEmpty() ? QString() : QStringLiteral(", ") + literal(schema));
    if (!computed.isEmpty() && !FConnection->ReadOnly()) {
        THandle st = FConnection->NewStatement();
        st.SetTimeout(FCommandTimeout);
        if (Ok(FConnection->ExecDirect(st, computed))) {
            QStringList listed;
            QString name, hidden;
            while (Ok(st.Fetch()) && GetText(st, 1, name) && GetText(st, 2, hidden)) {
                listed << name;
                if (hidden != QLatin1String("0") && columns.contains(name))
                    (hidden == QLatin1String("d") ? plan->Identity : plan->Generated)[size_t(columns.indexOf(name))] = 1;
            }
            if (traits.IsSQLite() && !listed.isEmpty())
                all = listed;
        }
    }

    // A driver that reports a renamed column as its base column ("w AS v" reads as column v): a
    // column is certain only where the statement names it under its own name.
    plan->Certain.assign(size_t(n), 1);
    if (traits.ReportsAliasAsBaseColumn()) {
        QStringList expected;
        for (const QString &source : SelectListSources(FOpenedText, FConnection->Dialect())) {
            if (source == QLatin1String("*")) {
                expected << all;
            } else {
                expected << source;
            }
        }
        for (int i = 0; i < n; ++i)
            plan->Certain[size_t(i)] = expected.size() == n &&
                                       !expected[i].isEmpty() &&
                                       expected[i].compare(columns[i], Qt::CaseInsensitive) == 0;
    }
    // A driver that names a system column (xmin, ctid) after another column, and marks it read-only:
    // a read-only column is not certain, and what stands for it in a list of values read back is
    // NULL (the record keeps the value it read).
    plan->Unread.assign(size_t(n), 0);
    if (traits.MisnamesSystemColumns()) {
        for (int i = 0; i < n; ++i) {
            if (FColumns[size_t(i)]->FDriverReadOnly) {
                plan->Certain[size_t(i)] = 0;
                plan->Unread[size_t(i)] = 1;
            }
        }
    }
    // Triggers and rules may store other values than those sent (an AFTER trigger that writes the
    // row again): the row is read again after it is stored. A rule of a view takes no RETURNING.
    // The triggers of a partitioned table's partitions count too: a new row goes through them.
    bool rules = false;
    {
        QString facts;
        if (traits.IsPostgreSQL())
            facts = QStringLiteral(
                        "SELECT (SELECT pg_catalog.count(*) FROM pg_catalog.pg_trigger t WHERE (t.tgrelid "
                        "OPERATOR(pg_catalog.=) x.r OR t.tgrelid OPERATOR(pg_catalog.=) ANY (SELECT CAST(p.relid AS "
                        "pg_catalog.oid) FROM "
                        "pg_catalog.pg_partition_tree(CAST(x.r AS pg_catalog.regclass)) p)) AND NOT "
                        "t.tgisinternal), (SELECT pg_catalog.count(*) FROM "
                        "pg_catalog.pg_rewrite w WHERE w.ev_class OPERATOR(pg_catalog.=) x.r AND w.rulename "
                        "OPERATOR(pg_catalog.<>) '_RETURN') FROM (SELECT CAST(pg_catalog.to_regclass(%1) AS "
                        "pg_catalog.oid) AS r) x")
                        .arg(PgLiteral(plan->Table));
        else if (traits.IsSQLite())
            facts = QStringLiteral("SELECT (SELECT count(*) FROM %1.sqlite_master WHERE type = 'trigger' AND tbl_name = "
                                   "%2 COLLATE NOCASE) + (SELECT count(*) FROM temp.sqlite_master WHERE type = "
                                   "'trigger' AND tbl_name = %2 COLLATE NOCASE), 0")
                        .arg(quoted(schema.isEmpty() ? QStringLiteral("main") : schema), literal(table));
        if (!facts.isEmpty()) {
            const TConnection::TTrustedSql trusted(*FConnection); // a fixed text of our own
            THandle st = FConnection->NewStatement();
            st.SetTimeout(FCommandTimeout);
            QString triggers, ruleCount;
            // Not told: read again, without RETURNING.
            plan->Reread = true;
            rules = true;
            if (Ok(FConnection->ExecDirect(st, facts)) && Ok(st.Fetch()) && GetText(st, 1, triggers) &&
                GetText(st, 2, ruleCount)) {
                rules = ruleCount.toInt() > 0;
                plan->Reread = rules || triggers.toInt() > 0;
                plan->Plain = !plan->Reread;
            }
        }
    }

    // The table's rowid, by a name no column of its own takes; none for a table WITHOUT ROWID.
    if (traits.ReadsBackByRowid()) {
        for (const char *name : {"rowid", "oid", "_rowid_"}) {
            const QString rowid = QString::fromLatin1(name);
            if (std::any_of(def.FieldDefs().begin(), def.FieldDefs().end(),
                            [&](const TFieldDef &f) { return f.Name.compare(rowid, Qt::CaseInsensitive) == 0; }))
                continue;
            THandle st = FConnection->NewStatement();
            st.SetTimeout(FCommandTimeout);
            if (Ok(FConnection->ExecDirect(st, QStringLiteral("SELECT %1 FROM %2 WHERE 0").arg(rowid, plan->Table))))
                plan->RowId = rowid;
            break;
        }
    }

    // How each column is compared with a value read from it, as the driver gives the values.
    plan->Terms.assign(size_t(n), QString());
    plan->Marks.assign(size_t(n), 1);
    plan->Exact.assign(size_t(n), 0);
    plan->TextParam.assign(size_t(n), 0);
    plan->Values.assign(size_t(n), QStringLiteral("?"));
    plan->ValueText.assign(size_t(n), 0);
    auto typeOf = [&](const QString &column) {
        for (const TFieldDef &f : def.FieldDefs())
            if (f.Name == column)
                return f.TypeName.trimmed().toLower();
        return QString();
    };
    plan->Loose.assign(size_t(n), 0);
    if (traits.ComparesByOwnText()) {
        for (int i = 0; i < n; ++i) {
            const QString declared = typeOf(columns[i]);
            plan->Loose[size_t(i)] = !IsBinaryFieldType(FColumns[size_t(i)]->DataType()) &&
                                     (declared.isEmpty() || declared == QLatin1String("any"));
        }
    }
    QString zone = QStringLiteral("current_setting('TimeZone')");
    if (!FSessionZone.isEmpty())
        zone = QLatin1Char('\'') + QString(FSessionZone).replace(QLatin1Char('\''), QStringLiteral("''")) +
               QLatin1Char('\'');
    for (int i = 0; i < n; ++i) {
        const TField *f = FColumns[size_t(i)];
        const QString &name = plan->Names[size_t(i)];
        QString &term = plan->Terms[size_t(i)];
        // The driver reads a date or date-time parameter into its own form and drops the era and
        // offset: such values go as text, cast by the database.
        const QString dateType = traits.DropsEraAndOffset() ? PgDateType(f->TypeName()) : QString();
        if (!dateType.isEmpty()) {
            plan->Values[size_t(i)] = QStringLiteral("CAST(? AS %1)").arg(dateType);
            plan->ValueText[size_t(i)] = 1;
            if (dateType != QLatin1String("timestamp")) {
                plan->Inexact.push_back(i);
                plan->InexactDate.push_back(dateType == QLatin1String("date"));
            }
        }
        if (!plan->Certain[size_t(i)])
            continue;
        if (traits.ComparesByOwnText()) {
            // A value's text may stand for several stored values: the text is compared byte for
            // byte (never by the column's collation), and the exactly-one rule tells. Only a rowid
            // alias holds integers alone (below).
            if (IsBinaryFieldType(f->DataType())) {
                term = QStringLiteral("CAST(%1 AS BLOB) = ?").arg(name);
            } else {
                term = QStringLiteral("CAST(%1 AS TEXT) COLLATE BINARY = ?").arg(name);
                plan->TextParam[size_t(i)] = 1;
            }
            continue;
        }
        const QString type = f->TypeName().toLower();
        const PgCompare compare = traits.IsPostgreSQL() ? PgCompareOf(typeOf(columns[i])) : PgCompare::None;
        // The driver writes a date without its era: the value stands for the date in either era
        // (a BC date compared by its digits, so that a day one era lacks raises nothing). It
        // writes a timestamptz without its offset: the value stands for the instants shown so in
        // the session's zone when the result was read. Date-times keep their era.
        if (traits.DropsEraAndOffset() && dateType == QLatin1String("date")) {
            term = QStringLiteral("(%1 = CAST(? AS date) OR (%1 < DATE '0001-01-01' AND to_char(%1, 'YYYY-MM-DD') = "
                                  "CAST(? AS text)))")
                       .arg(name);
            plan->Marks[size_t(i)] = 2;
            plan->TextParam[size_t(i)] = 1;
        } else if (traits.DropsEraAndOffset() && dateType == QLatin1String("timestamp")) {
            term = QStringLiteral("%1 = CAST(? AS timestamp)").arg(name);
            plan->Exact[size_t(i)] = 1;
            plan->TextParam[size_t(i)] = 1;
        } else if (traits.DropsEraAndOffset() && dateType == QLatin1String("timestamptz")) {
            term = QStringLiteral("(%1 AT TIME ZONE %2) = CAST(? AS timestamp)").arg(name, zone);
            plan->TextParam[size_t(i)] = 1;
        } else if (traits.ExactFloatTexts() && (type == QLatin1String("float4") || type == QLatin1String("float8"))) {
            // Compared whatever the session's float digits are by the time of the change.
            const QString value = QStringLiteral("CAST(? AS pg_catalog.%1)").arg(type);
            plan->Marks[size_t(i)] = 2;
            plan->TextParam[size_t(i)] = 1;
            if (FFloatDigits >= 1) {
                // Read as the shortest text that gives back the same value: "=" finds it, and for
                // a zero (-0 = 0) the value's bytes tell the sign.
                term = QStringLiteral("(%1 OPERATOR(pg_catalog.=) %3 AND (%1 OPERATOR(pg_catalog.<>) 0 OR "
                                      "pg_catalog.%2send(%1) OPERATOR(pg_catalog.=) pg_catalog.%2send(%3)))")
                           .arg(name, type, value);
                plan->Exact[size_t(i)] = 1;
            } else {
                // Read rounded to DIGITS significant digits (fewer float digits than 1): the text
                // stands for every finite value that rounds so; NaN and the infinities read exactly.
                const int digits = std::max((type == QLatin1String("float8") ? 15 : 6) + FFloatDigits, 1);
                const QString format = QStringLiteral("'9%1EEEE'").arg(
                    digits > 1 ? QStringLiteral(".") + QString(digits - 1, QLatin1Char('9')) : QString());
                term = QStringLiteral("(%1 OPERATOR(pg_catalog.=) %2 OR (%1 OPERATOR(pg_catalog.-) %1 "
                                      "OPERATOR(pg_catalog.=) 0 AND pg_catalog.to_char(%1, %3) "
                                      "OPERATOR(pg_catalog.=) pg_catalog.to_char(%2, %3)))")
                           .arg(name, value, format);
            }
        } else if (compare == PgCompare::Collated) {
            // "=" by a nondeterministic collation holds for different texts: the bytes decide,
            // after "=" has found the rows an index can.
            term = QStringLiteral("(%1 = ? AND %1 COLLATE \"C\" = ?)").arg(name);
            plan->Marks[size_t(i)] = 2;
            plan->Exact[size_t(i)] = 1;
            plan->TextParam[size_t(i)] = 1;
        } else if (compare == PgCompare::Numeric) {
            // 1.10 = 1.1: the text tells the scale.
            term = QStringLiteral("(%1 = CAST(? AS numeric) AND CAST(%1 AS text) = ?)").arg(name);
            plan->Marks[size_t(i)] = 2;
            plan->Exact[size_t(i)] = 1;
            plan->TextParam[size_t(i)] = 1;
        } else if (compare == PgCompare::Text) {
            // A type whose "=" holds for different values ('1 mon' and '30 days', boxes of one
            // area) or that has none (json, point, xml): the value's own text is compared.
            term = QStringLiteral("CAST(%1 AS text) COLLATE \"C\" = ?").arg(name);
            plan->Exact[size_t(i)] = 1;
            plan->TextParam[size_t(i)] = 1;
        } else if (Comparable(f) || (traits.IsPostgreSQL() && (type == QLatin1String("text") || type == QLatin1String("bytea")))) {
            // Text and binary values compare as read; PostgreSQL's text and bytea take "=".
            term = name + QStringLiteral(" = ?");
            plan->Exact[size_t(i)] = 1;
        }
    }

    auto keyOf = [&](const QStringList &keyColumns) {
        std::vector<int> key;
        for (const QString &k : keyColumns) {
            int i = int(columns.indexOf(k));
            if (i < 0 || !plan->Certain[size_t(i)] || plan->Terms[size_t(i)].isEmpty())
                return std::vector<int>();
            key.push_back(i);
        }
        return key;
    };
    // Only a key that holds one row per value locates a record: the primary key (its indexes
    // listed first), else a unique index whose columns are all NOT NULL; an index over some rows
    // only does not. Without one a record is located by all its comparable values.
    auto required = [&](const QString &column) {
        for (const TFieldDef &f : def.FieldDefs())
            if (f.Name == column)
                return f.Required;
        return false;
    };
    for (const TIndexDef &d : def.IndexDefs()) {
        if (!plan->Key.empty())
            break;
        if (!(d.Options & ixUnique) || (d.Options & ixPartial))
            continue;
        const QStringList keyColumns = d.Fields.split(QLatin1Char(';'));
        if ((d.Options & ixPrimary) || std::all_of(keyColumns.begin(), keyColumns.end(), required))
            plan->Key = keyOf(keyColumns);
        // SQLite's INTEGER PRIMARY KEY is the rowid itself: integers only, found by its index.
        if ((d.Options & ixPrimary) && plan->Key.size() == 1 && !plan->RowId.isEmpty() &&
            typeOf(columns[plan->Key[0]]) == QLatin1String("integer")) {
            plan->Terms[size_t(plan->Key[0])] = plan->Names[size_t(plan->Key[0])] + QStringLiteral(" = ?");
            plan->TextParam[size_t(plan->Key[0])] = 0;
            plan->Exact[size_t(plan->Key[0])] = 1;
        }
    }
    plan->KeyExact = !plan->Key.empty() &&
                     std::all_of(plan->Key.begin(), plan->Key.end(), [&](int c) { return plan->Exact[size_t(c)]; });
    for (int i = 0; i < n; ++i)
        if (!plan->Terms[size_t(i)].isEmpty())
            plan->Match.push_back(i);
    if (plan->Key.empty() && plan->Match.empty())
        return refuse(NoLocatingColumns);
    plan->Locatable = true;
    if (FConnection->ReadOnly())
        plan->Refusal = readOnly;
    if (traits.ReadsBackByReturning() && !rules)
        plan->ReadBack = TUpdatePlan::rbReturning;
    else if (traits.ReadsBackByRowid() && !plan->RowId.isEmpty())
        plan->ReadBack = TUpdatePlan::rbRowid;
    FPlan = std::move(plan);
    return *FPlan;
}

void TQuery::NoteSessionZone()
{
    // A driver that writes a timestamptz in the session's zone without its offset: the zone the
    // result was read in tells which instants a value stands for. A float is written with the
    // session's float digits: below one its text is rounded and stands for several values.
    FSessionZone.clear();
    FFloatDigits = 1;
    if (!FConnection || !FConnection->Traits().DropsEraAndOffset())
        return;
    auto typed = [&](const char *a, const char *b) {
        return std::any_of(FColumns.begin(), FColumns.end(), [&](const TField *f) {
            return f->TypeName().compare(QLatin1String(a), Qt::CaseInsensitive) == 0 ||
                   (b && f->TypeName().compare(QLatin1String(b), Qt::CaseInsensitive) == 0);
        });
    };
    const bool zone = typed("timestamptz", nullptr), floats = typed("float8", "float4");
    if (!zone && !floats)
        return;
    THandle st = FConnection->NewStatement();
    st.SetTimeout(FCommandTimeout);
    QString value, digits;
    if (Ok(FConnection->ExecDirect(st, QStringLiteral("SELECT pg_catalog.current_setting('TimeZone'), "
                                                      "pg_catalog.current_setting('extra_float_digits')"))) &&
        Ok(st.Fetch()) && GetText(st, 1, value) && GetText(st, 2, digits)) {
        if (zone)
            FSessionZone = value;
        bool ok = false;
        FFloatDigits = digits.toInt(&ok);
        if (!ok)
            FFloatDigits = 0;
    } else {
        FFloatDigits = 0; // not told: the texts may be rounded
    }
}

bool TQuery::CanModify() const { return ModifyRefusal().isEmpty(); }

QString TQuery::ModifyRefusal() const
{
    try {
        return Plan().Refusal;
    } catch (const EZarnError &e) {
        return e.Message();
    } catch (...) {
        return QStringLiteral("この結果は更新できません。");
    }
}

namespace {

// The storage class SQLite gives a number's text in a column without affinity, as its own texts of
// integers and reals read: 'i' (a 64-bit integer), 'r' (a real), 0 (kept as text).
char LooseClass(const QByteArray &v, qint64 &integer, double &number)
{
    const qsizetype n = v.size();
    qsizetype i = n && v[0] == '-' ? 1 : 0;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && v[i] >= '0' && v[i] <= '9')
            ++i;
        return i - from;
    };
    const qsizetype whole = digits();
    if (!whole || (whole > 1 && v[i - whole] == '0'))
        return 0;
    if (i == n) {
        bool ok = false;
        integer = v.toLongLong(&ok);
        return ok && v != "-0" ? 'i' : 0;
    }
    bool isReal = false;
    if (v[i] == '.') {
        ++i;
        const qsizetype fraction = digits();
        // A real's text ends in a nonzero digit, or is "n.0".
        if (!fraction || (v[i - 1] == '0' && fraction > 1))
            return 0;
        isReal = true;
    }
    if (i < n && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < n && (v[i] == '-' || v[i] == '+'))
            ++i;
        if (!digits())
            return 0;
        isReal = true;
    }
    if (!isReal || i != n)
        return 0;
    bool ok = false;
    number = v.toDouble(&ok);
    return ok && std::isfinite(number) ? 'r' : 0;
}

// The rows an executed INSERT added, as the driver reports them (SQL_NO_DATA: none); -1 when it
// does not tell.
qint64 InsertedRows(const THandle &st, SQLRETURN rc)
{
    if (rc == SQL_NO_DATA)
        return 0;
    SQLLEN rows = -1;
    if (!Ok(SQLRowCount(st, &rows)))
        return -1;
    return qint64(rows);
}

// Binds PARAMS (column values of records) to STMT; BUFFERS and IND hold the bound values and must
// live until the statement has run.
void BindParams(const THandle &st, const std::vector<TField *> &columns, bool narrow,
                const QList<TQuery::TParam> &params, std::vector<QByteArray> &buffers, std::vector<SQLLEN> &ind)
{
    buffers.assign(size_t(params.size()), QByteArray());
    ind.assign(size_t(params.size()), 0);
    for (int p = 0; p < params.size(); ++p) {
        const int col = params[p].Column;
        const TRecord &rec = *params[p].Record;
        const bool plain = params[p].Text;
        const TField *f = columns[size_t(col)];
        const bool binary = IsBinaryFieldType(f->DataType());
        QByteArray &buf = buffers[size_t(p)];
        SQLSMALLINT cType = binary ? SQL_C_BINARY : narrow ? SQL_C_CHAR : SQL_C_WCHAR;
        SQLULEN size = 1;
        qint64 integer = 0;
        double number = 0;
        const char loose = params[p].Loose && !binary && !rec.IsNull(col) ? LooseClass(rec.Bytes(col), integer, number) : 0;
        if (loose) {
            buf = loose == 'i' ? QByteArray(reinterpret_cast<const char *>(&integer), sizeof integer)
                               : QByteArray(reinterpret_cast<const char *>(&number), sizeof number);
            ind[size_t(p)] = buf.size();
            st.Check(SQLBindParameter(st, SQLUSMALLINT(p + 1), SQL_PARAM_INPUT, loose == 'i' ? SQL_C_SBIGINT : SQL_C_DOUBLE,
                                      loose == 'i' ? SQL_BIGINT : SQL_DOUBLE, loose == 'i' ? 19 : 15, 0, buf.data(),
                                      SQLLEN(buf.size()), &ind[size_t(p)]),
                     "SQLBindParameter");
            continue;
        }
        if (rec.IsNull(col)) {
            ind[size_t(p)] = SQL_NULL_DATA;
        } else if (binary || narrow) {
            buf = rec.Bytes(col);
            ind[size_t(p)] = buf.size();
            size = SQLULEN(std::max<qsizetype>(buf.size(), 1));
        } else {
            QString text = QString::fromUtf8(rec.Bytes(col));
            buf = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            ind[size_t(p)] = buf.size();
            size = SQLULEN(std::max<qsizetype>(text.size(), 1));
        }
        if (buf.isEmpty())
            buf = QByteArray(2, '\0'); // a valid pointer for an empty value
        int sqlType = plain || params[p].Loose ? SQL_VARCHAR : f->SqlType() ? f->SqlType() : SQL_VARCHAR;
        SQLSMALLINT digits = plain || params[p].Loose ? 0 : SQLSMALLINT(f->Scale());
        if (sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TIMESTAMP || sqlType == SQL_TYPE_TIME) {
            size = std::max<SQLULEN>(size, 29);
            digits = 9;
        }
        if (!plain && !params[p].Loose)
            size = std::max<SQLULEN>(size, SQLULEN(std::max(f->Size(), 0)));
        st.Check(SQLBindParameter(st, SQLUSMALLINT(p + 1), SQL_PARAM_INPUT, cType, SQLSMALLINT(sqlType), size, digits,
                                  buf.data(), SQLLEN(buf.size()), &ind[size_t(p)]),
                 "SQLBindParameter");
    }
}

} // namespace

qint64 TQuery::RunUpdate(const QString &sql, const QList<TParam> &params, TRecord **read, quint32 id) const
{
    THandle st = FConnection->NewStatement();
    st.SetTimeout(FCommandTimeout);
    std::vector<QByteArray> buffers;
    std::vector<SQLLEN> ind;
    BindParams(st, FColumns, FConnection->NarrowText(), params, buffers, ind);
    SQLRETURN rc = FConnection->ExecDirect(st, sql);
    if (rc == SQL_NO_DATA)
        return 0;
    st.Check(rc, "SQLExecDirect");
    SQLLEN rows = -1;
    SQLRowCount(st, &rows);
    if (read) {
        // One row returned per row changed: they count where the driver gives no count.
        SQLLEN returned = 0;
        for (; Ok(st.Fetch()); ++returned)
            if (!returned)
                *read = ReadRow(st, id);
        if (rows < 0)
            rows = returned;
    }
    return qint64(rows);
}

namespace {

// One store of a record, undone as a whole unless it is kept: inside the open transaction under a
// savepoint; else in a transaction of its own, which SQLite's SAVEPOINT opens by itself (leaving
// the driver's open results alone). Every way out leaves the session as it was before, with no
// transaction, savepoint or lock of the store's own left open, or its message says that it could
// not.
class TStoreScope {
public:
    // ATOMIC: the store is one statement that, outside a transaction, the database undoes by itself
    // when it fails and that nothing else can make leave more behind (no trigger or rule): a
    // transaction of its own would add nothing.
    TStoreScope(TConnection &c, int timeout, bool atomic = false) : FC(c), FTimeout(timeout)
    {
        FKind = c.InTransaction() ? kNested : c.Traits().SavepointOpensTransaction() ? kOwnSavepoint : kOwn;
        if (FKind == kOwn && atomic)
            FKind = kNone;
        else if (FKind == kOwn)
            c.BeginTrans();
        else
            c.Execute(QStringLiteral("SAVEPOINT ") + Savepoint, timeout);
        FOpen = true;
    }
    ~TStoreScope()
    {
        // Left by an error raised between the statements (a fetch of the row read back): that error
        // is the one to show; a trouble of the undo would only hide it, and one leaving a
        // destructor would end the program.
        if (FOpen) {
            try {
                Restore(true);
            } catch (...) {
            }
        }
    }
    TStoreScope(const TStoreScope &) = delete;
    TStoreScope &operator=(const TStoreScope &) = delete;

    // Keeps what the store did: releases the savepoint or commits. The database may refuse then
    // (a lock another connection holds past the time-out, a deferred constraint): the store is
    // undone and the database's reason raised.
    void Keep()
    {
        FOpen = false;
        try {
            if (FKind == kOwn)
                FC.CommitTrans();
            else if (FKind != kNone)
                FC.Execute(QStringLiteral("RELEASE SAVEPOINT ") + Savepoint, FTimeout);
        } catch (...) {
            FOpen = true;
            Failed();
        }
    }
    // Undoes what the store did (it ran, but is not to be kept). Raises only when the session could
    // not be restored.
    void Undo()
    {
        FOpen = false;
        const QString trouble = Restore(false);
        if (!trouble.isEmpty())
            throw EZarnError(trouble);
    }
    // In a catch block: undoes what the store did and raises the failure being handled, with a word
    // when the session could not be restored. A lost session took its transaction with it.
    [[noreturn]] void Failed()
    {
        const std::exception_ptr failure = std::current_exception();
        FOpen = false;
        if (FC.ConnectionDead())
            std::rethrow_exception(failure);
        const QString message = CurrentExceptionMessage();
        const QString trouble = Restore(true);
        if (trouble.isEmpty())
            std::rethrow_exception(failure);
        throw EZarnError(message + QStringLiteral("\n\n") + trouble);
    }

private:
    // Undoes the store; returns why the session could not be restored (empty when it was).
    QString Restore(bool failed)
    {
        if (FC.ConnectionDead())
            return QString();
        auto run = [&](const QString &sql) {
            try {
                FC.Execute(sql, FTimeout);
                return QString();
            } catch (const EZarnError &e) {
                return e.Message();
            }
        };
        QString why;
        switch (FKind) {
        case kNone:
            break;
        case kOwn:
            if (FC.InTransaction()) {
                try {
                    FC.RollbackTrans();
                } catch (const EZarnError &e) {
                    why = e.Message();
                }
            }
            break;
        case kOwnSavepoint: {
            // The whole transaction the savepoint opened ends, and with it every lock it took.
            why = run(QStringLiteral("ROLLBACK"));
            // The database may have ended it already (an interrupted statement rolls back its
            // transaction): nothing is left open then.
            if (why.contains(QLatin1String("no transaction is active"), Qt::CaseInsensitive))
                why.clear();
            break;
        }
        case kNested:
            if (!failed) {
                why = run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + Savepoint);
                if (why.isEmpty())
                    why = run(QStringLiteral("RELEASE SAVEPOINT ") + Savepoint);
                break;
            }
            // A failed statement changed nothing, but the driver may have undone it by going back
            // to a point of its own set before the savepoint, which took the savepoint with it
            // (psqlODBC does). Going back is tried under a savepoint of its own, so that a missing
            // one leaves the transaction as it was.
            {
                const bool guarded = run(QStringLiteral("SAVEPOINT ") + UndoSavepoint).isEmpty();
                const QString back = run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + Savepoint);
                if (back.isEmpty()) {
                    why = run(QStringLiteral("RELEASE SAVEPOINT ") + Savepoint);
                } else if (guarded) {
                    why = run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + UndoSavepoint);
                    if (why.isEmpty())
                        why = run(QStringLiteral("RELEASE SAVEPOINT ") + UndoSavepoint);
                } else {
                    why = back;
                }
            }
            break;
        }
        if (why.isEmpty())
            return QString();
        return QStringLiteral("この変更を取り消す処理が失敗したため、トランザクションが開いたままの可能性があります。"
                              "いったん切断して接続し直してください。\n") +
               why;
    }

    enum { kNone, kNested, kOwn, kOwnSavepoint } FKind;
    TConnection &FC;
    int FTimeout;
    bool FOpen = false;
};

} // namespace

void TQuery::RunOnOne(const QString &sql, const QList<TParam> &params, const QString &where,
                      const QList<TParam> &whereParams, TRecord **read, quint32 id) const
{
    TConnection &c = *FConnection;
    qint64 rows = 0;
    bool there = false;
    TRecord *row = nullptr;
    TStoreScope scope(c, FCommandTimeout);
    try {
        rows = RunUpdate(sql, params, read ? &row : nullptr, id);
        // Nothing changed although the row is there: the database itself declined (a trigger).
        if (rows == 0) {
            THandle st = c.NewStatement();
            st.SetTimeout(FCommandTimeout);
            std::vector<QByteArray> buffers;
            std::vector<SQLLEN> ind;
            BindParams(st, FColumns, c.NarrowText(), whereParams, buffers, ind);
            there = Ok(c.ExecDirect(st, QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(Plan().Rows, where))) &&
                    Ok(st.Fetch());
        }
    } catch (...) {
        TRecord::Destroy(std::exchange(row, nullptr));
        // The database's reason for refusing the statement, not a later step's.
        scope.Failed();
    }
    if (rows != 1) {
        TRecord::Destroy(std::exchange(row, nullptr));
        scope.Undo();
        if (rows == 0)
            throw EZarnError(there ? NotApplied : ChangedByOthers);
        if (rows > 1)
            throw EZarnError(
                QStringLiteral(
                    "同じ値のレコードが%1件あるため、対象のレコードを特定できません。変更は取り消しました。")
                    .arg(rows));
        throw EZarnError(QStringLiteral("変更した行数をデータベースが返さないため、変更は取り消しました。"));
    }
    try {
        scope.Keep();
    } catch (...) {
        TRecord::Destroy(row);
        throw;
    }
    if (read)
        *read = row;
}

std::vector<int> TQuery::LocateColumns(const TRecord &original, bool reading) const
{
    const TUpdatePlan &plan = Plan();
    bool keyNull = false;
    for (int c : plan.Key)
        keyNull = keyNull || original.IsNull(c);
    if (plan.Key.empty() || keyNull) {
        if (plan.Match.empty())
            throw EZarnError(NoLocatingColumns);
        CheckAlike(original, plan.Match, reading);
        return plan.Match;
    }
    if (plan.KeyExact)
        return plan.Key;
    // A key value that may stand for several stored values: the whole row tells them apart.
    std::vector<int> locate = plan.Key;
    for (int c : plan.Match)
        if (std::find(locate.begin(), locate.end(), c) == locate.end())
            locate.push_back(c);
    CheckAlike(original, locate, reading);
    return locate;
}

void TQuery::CheckAlike(const TRecord &original, const std::vector<int> &columns, bool reading) const
{
    // A value read inexactly stands for several stored ones (SQLite's driver gives integer 7 and text
    // '7' alike, a text cut at a NUL like its prefix; a float read with fewer digits, a timestamptz
    // without its offset): where another record of the result reads the same, the stored rows
    // differ in what was not read, and the row found may be the other one (when this one is gone).
    // A read that takes only one distinct text of the rows found tells twins apart by itself, where
    // the driver reads every stored value as a text of its own (not SQLite's).
    const TUpdatePlan &plan = Plan();
    if ((reading && !FConnection->Traits().ComparesByOwnText()) ||
        std::all_of(columns.begin(), columns.end(), [&](int c) { return plan.Exact[size_t(c)]; }))
        return;
    auto same = [&](const TRecord &r) {
        for (int c : columns) {
            if (r.IsNull(c) != original.IsNull(c))
                return false;
            qsizetype a = 0, b = 0;
            const char *p = r.Value(c, a);
            const char *q = original.Value(c, b);
            if (a != b || std::memcmp(p, q, size_t(a)) != 0)
                return false;
        }
        return true;
    };
    int alike = 0;
    for (const TRecord *r : FRecords)
        if (r && r->Id != original.Id && same(*r))
            ++alike;
    if (alike)
        throw EZarnError(
            QStringLiteral("同じ値のレコードが結果に%1件あるため、対象のレコードを特定できません。").arg(alike + 1));
}

QString TQuery::LocateClause(const TRecord &original, const std::vector<int> &columns, QList<TParam> &params) const
{
    const TUpdatePlan &plan = Plan();
    QStringList terms;
    for (int c : columns) {
        if (original.IsNull(c)) {
            terms << plan.Names[size_t(c)] + QStringLiteral(" IS NULL");
        } else {
            terms << plan.Terms[size_t(c)];
            for (int m = 0; m < plan.Marks[size_t(c)]; ++m)
                params << TParam{c, &original, bool(plan.TextParam[size_t(c)])};
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

bool TQuery::ColumnWritable(int column) const
{
    const TUpdatePlan &plan = Plan();
    return plan.Refusal.isEmpty() && column >= 0 && column < int(plan.Certain.size()) && plan.Certain[size_t(column)];
}

bool TQuery::ColumnNumbered(int column) const
{
    const TUpdatePlan &plan = Plan();
    return column >= 0 && column < int(plan.Identity.size()) && plan.Identity[size_t(column)];
}

void TQuery::CheckWritable(int column) const
{
    const TUpdatePlan &plan = Plan();
    if (!plan.Certain[size_t(column)])
        throw EZarnError(QStringLiteral("列「%1」はテーブルのどの列から来たか確かめられないため、変更できません。")
                             .arg(FColumns[size_t(column)]->FieldName()));
}

bool TQuery::OffsetFromZone(int column, QByteArray &stored) const
{
    // The driver wrote the instant as a local time of the zone the result was read in. Where that
    // zone is known here and the local time names one instant only (not the hour a zone repeats),
    // its offset is the zone's at that instant, written as the database writes it.
    if (FSessionZone.isEmpty())
        return false;
    if (FZoneName != FSessionZone) {
        FZone = QTimeZone(FSessionZone.toUtf8());
        FZoneName = FSessionZone;
    }
    const QTimeZone &zone = FZone;
    if (!zone.isValid())
        return false;
    const TRecord &record = *FRecords[size_t(FCurrent)];
    qsizetype len = 0;
    const char *p = record.Value(column, len);
    if (record.IsNull(column) || QByteArrayView(p, len).contains("BC"))
        return false;
    const QDateTime local = fieldtext::ToDateTime(FColumns[size_t(column)]->DataType(), p, len);
    if (!local.isValid() || local.date().year() < 1900)
        return false;
    const QDateTime asUtc(local.date(), local.time(), Qt::UTC);
    int found = 0, offset = 0;
    for (const int candidate : {zone.offsetFromUtc(asUtc.addDays(-1)), zone.offsetFromUtc(asUtc.addDays(1))}) {
        if (found > 0 && candidate == offset)
            continue;
        if (zone.offsetFromUtc(asUtc.addSecs(-candidate)) == candidate) {
            ++found;
            offset = candidate;
        }
    }
    if (found != 1)
        return false;
    const int a = std::abs(offset);
    QByteArray text = QByteArray(p, len) + (offset < 0 ? '-' : '+') + QByteArray::number(a / 3600).rightJustified(2, '0');
    if (a % 3600)
        text += ':' + QByteArray::number(a % 3600 / 60).rightJustified(2, '0');
    if (a % 60)
        text += ':' + QByteArray::number(a % 60).rightJustified(2, '0');
    stored = text;
    return true;
}

bool TQuery::ExactValue(int column, QByteArray &stored) const
{
    if (!FConnection || !FConnection->Traits().DropsEraAndOffset() || FCurrent < 0 ||
        FCurrent >= int(FRecords.size()) || PendingValue(column))
        return false;
    {
        // An infinity read from its row is the database's own word.
        qsizetype len = 0;
        const char *p = FRecords[size_t(FCurrent)]->Value(column, len);
        if (fieldtext::IsInfinity(QByteArrayView(p, len)))
            return false;
    }
    const TUpdatePlan &plan = Plan();
    const auto at = std::find(plan.Inexact.begin(), plan.Inexact.end(), column);
    // A result whose records cannot be located keeps the values as the driver gives them.
    if (!plan.Locatable || at == plan.Inexact.end())
        return false;
    const TRecord &original = *FRecords[size_t(FCurrent)];
    if (original.IsNull(column))
        return false;
    const QString &name = plan.Names[size_t(column)];
    const bool date = plan.InexactDate[size_t(at - plan.Inexact.begin())];
    if (!date && OffsetFromZone(column, stored))
        return true;
    if (date) {
        // While the table holds no date before Christ (asked once per column, and again after
        // each record this result stores), the dates as read are exact.
        auto bc = FBcDates.find(column);
        if (bc == FBcDates.end()) {
            THandle st = FConnection->NewStatement();
            st.SetTimeout(FCommandTimeout);
            QString any;
            st.Check(FConnection->ExecDirect(
                         st, QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2 < DATE '0001-01-01') "
                                            "THEN 1 ELSE 0 END")
                                 .arg(plan.Rows, name)),
                     "SQLExecDirect");
            const bool held = Ok(st.Fetch()) && GetText(st, 1, any) && any == QLatin1String("1");
            bc = FBcDates.emplace(column, held).first;
        }
        if (!bc->second)
            return false;
    }
    if (FExactId != original.Id) {
        // The row located by the record's values, the inexact ones among them: the database's own
        // texts of those carry the offset and era.
        std::vector<int> locate = LocateColumns(original, true);
        QStringList texts;
        for (int c : plan.Inexact) {
            if (std::find(locate.begin(), locate.end(), c) == locate.end())
                locate.push_back(c);
            texts << QStringLiteral("CAST(%1 AS text)").arg(plan.Names[size_t(c)]);
        }
        // Rows alike in every locating column may still be told apart by the texts: only one
        // distinct text is sure.
        THandle st = SelectLocated(QStringLiteral("DISTINCT ") + texts.join(QStringLiteral(", ")), original, locate);
        std::vector<QByteArray> values;
        bool one = Ok(st.Fetch());
        if (one) {
            QString text;
            for (int k = 0; k < int(plan.Inexact.size()); ++k)
                values.push_back(GetText(st, k + 1, text) ? text.toUtf8() : QByteArray());
            one = !Ok(st.Fetch());
        }
        if (!one)
            throw EZarnError(QStringLiteral("列「%1」の値（%2）をデータベースで確かめられません。同じ値のレコードが複数あるか、"
                                            "他のユーザーによって変更または削除されています。")
                                 .arg(FColumns[size_t(column)]->FieldName(), FColumns[size_t(column)]->AsString()));
        FExactValues = std::move(values);
        FExactId = original.Id;
    }
    stored = FExactValues[size_t(at - plan.Inexact.begin())];
    return true;
}

bool TQuery::WholeValue(int column, QByteArray &stored) const
{
    if (!FConnection || !FConnection->Traits().ComparesByOwnText() || FCurrent < 0 ||
        FCurrent >= int(FRecords.size()) || PendingValue(column) || IsBinaryFieldType(FColumns[size_t(column)]->DataType()))
        return false;
    const TUpdatePlan &plan = Plan();
    if (!plan.Locatable)
        return false;
    const TRecord &original = *FRecords[size_t(FCurrent)];
    if (original.IsNull(column))
        return false;
    if (FWholeId != original.Id) {
        // The driver cuts a text at its first NUL: the located row's texts as bytes.
        std::vector<std::optional<QByteArray>> values(FColumns.size());
        try {
            QStringList list;
            for (const QString &name : plan.Names)
                list << QStringLiteral("CASE WHEN typeof(%1) = 'text' THEN CAST(%1 AS BLOB) END").arg(name);
            THandle st = SelectLocated(list.join(QStringLiteral(", ")), original, LocateColumns(original, true));
            if (!Ok(st.Fetch()))
                return false;
            QByteArray bytes;
            for (size_t c = 0; c < FColumns.size(); ++c)
                if (GetBytes(st, int(c) + 1, bytes))
                    values[c] = bytes;
            if (Ok(st.Fetch()))
                return false; // several rows: which one is meant cannot be told
        } catch (const EZarnError &) {
            return false;
        }
        FWholeValues = std::move(values);
        FWholeId = original.Id;
    }
    const std::optional<QByteArray> &whole = FWholeValues[size_t(column)];
    qsizetype len = 0;
    const char *p = original.Value(column, len);
    if (!whole || *whole == QByteArrayView(p, len))
        return false;
    stored = *whole;
    return true;
}

void TQuery::ReadInfinities(std::vector<TRecord *> &records, size_t first)
{
    // PostgreSQL's driver gives an infinite date as 0000-00-00, and an infinite date-time as the
    // last second of 9999 (which a row may hold as such) or, for -infinity, the first of 9999 BC.
    if (first >= records.size() || !FConnection || !FConnection->Traits().DropsEraAndOffset())
        return;
    std::vector<int> dates; // storage columns of date or date-time types, and whether a date
    std::vector<char> isDate;
    for (const TField *f : FColumns) {
        const QString type = PgDateType(f->TypeName());
        if (!type.isEmpty()) {
            dates.push_back(f->FColumn);
            isDate.push_back(type == QLatin1String("date"));
        }
    }
    if (dates.empty())
        return;
    auto suspect = [&](const TRecord *r, size_t k) {
        qsizetype len = 0;
        if (r->IsNull(dates[k]))
            return false;
        const char *p = r->Value(dates[k], len);
        const QByteArrayView v(p, len);
        return isDate[k] ? v == "0000-00-00" : v == "9999-12-31 23:59:59" || v == "9999-01-01 00:00:00 BC";
    };
    for (size_t i = first; i < records.size(); ++i) {
        TRecord *&record = records[i];
        std::vector<int> read;
        for (size_t k = 0; k < dates.size(); ++k)
            if (suspect(record, k))
                read.push_back(dates[k]);
        if (read.empty())
            continue;
        // The texts of those columns from the record's row, located by its other values: only one
        // distinct text is sure. A result whose records cannot be located keeps what the driver
        // gave, as do rows that cannot be told apart.
        try {
            const TUpdatePlan &plan = Plan();
            if (!plan.Locatable)
                return;
            std::vector<int> locate;
            for (int c : LocateColumns(*record, true))
                if (std::find(read.begin(), read.end(), c) == read.end())
                    locate.push_back(c);
            if (locate.empty())
                for (int c : plan.Match)
                    if (std::find(read.begin(), read.end(), c) == read.end())
                        locate.push_back(c);
            if (locate.empty())
                continue;
            QStringList texts;
            for (int c : read)
                texts << QStringLiteral("CAST(%1 AS pg_catalog.text)").arg(plan.Names[size_t(c)]);
            THandle st = SelectLocated(QStringLiteral("DISTINCT ") + texts.join(QStringLiteral(", ")), *record, locate);
            if (!Ok(st.Fetch()))
                continue;
            std::vector<QByteArray> values;
            QString text;
            for (size_t k = 0; k < read.size(); ++k)
                values.push_back(GetText(st, int(k) + 1, text) ? text.toUtf8() : QByteArray());
            if (Ok(st.Fetch()))
                continue;
            TRecord *resolved = TRecord::Build(record->Id, int(FColumns.size()), [&](int c, const char *&p, qsizetype &len) {
                const auto at = std::find(read.begin(), read.end(), c);
                if (at != read.end() && fieldtext::IsInfinity(values[size_t(at - read.begin())])) {
                    p = values[size_t(at - read.begin())].constData();
                    len = values[size_t(at - read.begin())].size();
                    return true;
                }
                if (record->IsNull(c))
                    return false;
                p = record->Value(c, len);
                return true;
            }, FPool.get());
            record = resolved;
        } catch (const EZarnError &) {
            // A record that cannot be read again keeps the driver's text; the read goes on.
            if (FConnection->ConnectionDead())
                throw;
        }
    }
}

TRecord *TQuery::DoPostInsert(const TRecord &values)
{
    FExactId = 0;
    FWholeId = 0;
    FBcDates.clear();
    const TUpdatePlan &plan = Plan();
    if (!plan.Refusal.isEmpty())
        throw EZarnError(plan.Refusal);
    std::vector<int> columns;
    QList<TParam> params;
    for (int c = 0; c < int(FColumns.size()); ++c) {
        // Left to the column's default, computed by the database, or numbered by it (an identity
        // BY DEFAULT given no value).
        if (!FieldChanged(c) || plan.Generated[size_t(c)] || (plan.Identity[size_t(c)] && values.IsNull(c)))
            continue;
        CheckWritable(c);
        columns.push_back(c);
        params << TParam{c, &values, bool(plan.ValueText[size_t(c)]), bool(plan.Loose[size_t(c)])};
    }
    QString returning;
    if (plan.ReadBack == TUpdatePlan::rbReturning) {
        returning = QStringLiteral(" RETURNING ") + ReadList();
    }
    // The record is stored in a store of its own, kept only when the database added exactly one
    // row: a trigger or a conflict clause may take it back without an error.
    TConnection &c = *FConnection;
    std::unique_ptr<TUpdatePlan::TPreparedInsert> &insert = FPlan->Insert;
    const quint64 generation = c.TransactionGeneration();
    TStoreScope scope(c, FCommandTimeout, plan.Plain);
    qint64 rows = -1;
    TRecord *stored = nullptr;
    try {
        if (columns.empty()) {
            THandle st = c.NewStatement();
            st.SetTimeout(FCommandTimeout);
            const SQLRETURN rc =
                c.ExecDirect(st, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(plan.Table) + returning);
            st.Check(rc, "SQLExecDirect");
            rows = InsertedRows(st, rc);
            if (rows == 1)
                stored = ReadBack(st, values, columns);
        } else {
            // One statement prepared per column set, parsed once for a run of new records. Freeing
            // the old one is a use of the connection too: no reader may fetch meanwhile.
            c.Claim(this);
            if (insert && (insert->Columns != columns || insert->Generation != generation))
                insert.reset();
            if (!insert) {
                QStringList names, marks;
                for (int col : columns) {
                    names << plan.Names[size_t(col)];
                    marks << plan.Values[size_t(col)];
                }
                const QString sql =
                    QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(plan.Table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))) +
                    returning;
                auto prepared = std::make_unique<TUpdatePlan::TPreparedInsert>(c.NewStatement());
                prepared->Stmt.SetTimeout(FCommandTimeout);
                prepared->Stmt.Check(c.Prepare(prepared->Stmt, sql), "SQLPrepare");
                prepared->Columns = columns;
                insert = std::move(prepared);
            }
            // The kept statement is a use of the connection like any other.
            c.Claim(this);
            THandle &st = insert->Stmt;
            std::vector<QByteArray> buffers;
            std::vector<SQLLEN> ind;
            SQLRETURN rc;
            try {
                BindParams(st, FColumns, c.NarrowText(), params, buffers, ind);
                rc = st.Execute();
                st.Check(rc, "SQLExecute");
            } catch (...) {
                // Prepared afresh for the next record: a failed run may leave the statement unusable.
                insert.reset();
                throw;
            }
            try {
                rows = InsertedRows(st, rc);
                if (rows == 1)
                    stored = ReadBack(st, values, columns);
            } catch (...) {
                SQLFreeStmt(st, SQL_CLOSE);
                throw;
            }
            SQLFreeStmt(st, SQL_CLOSE);
        }
    } catch (...) {
        TRecord::Destroy(std::exchange(stored, nullptr));
        scope.Failed();
    }
    if (rows != 1) {
        TRecord::Destroy(stored);
        insert.reset();
        scope.Undo();
        if (rows == 0)
            throw EZarnError(NotInserted);
        throw EZarnError(rows > 1 ? QStringLiteral("データベースがこのレコードの追加で%1行を追加したため、追加を取り消しました。")
                                        .arg(rows)
                                  : QStringLiteral("追加した行数をデータベースが返さないため、追加を取り消しました。"));
    }
    try {
        scope.Keep();
    } catch (...) {
        TRecord::Destroy(stored);
        insert.reset();
        throw;
    }
    // The store's own transaction leaves the prepared statement usable where the driver keeps
    // statements over a transaction's start and end (0: prepared afresh for the next record).
    if (insert)
        insert->Generation =
            c.TransactionGeneration() == generation || c.KeepsStatements() ? c.TransactionGeneration() : 0;
    return stored;
}

QString TQuery::ReadList() const
{
    const TUpdatePlan &plan = Plan();
    QStringList list;
    for (size_t c = 0; c < plan.Names.size(); ++c)
        list << (plan.Unread[c] ? QStringLiteral("NULL") : plan.Names[c]);
    return list.join(QStringLiteral(", "));
}

TRecord *TQuery::KeepUnread(TRecord *row, const TRecord &values) const
{
    const TUpdatePlan &plan = Plan();
    if (!row || std::none_of(plan.Unread.begin(), plan.Unread.end(), [](char u) { return u; }))
        return row;
    TRecord *kept = TRecord::Build(row->Id, int(FColumns.size()), [&](int c, const char *&p, qsizetype &len) {
        const TRecord &from = plan.Unread[size_t(c)] ? values : *row;
        if (from.IsNull(c))
            return false;
        p = from.Value(c, len);
        return true;
    });
    TRecord::Destroy(row);
    return kept;
}

TRecord *TQuery::Reread(TRecord *row) const
{
    // The row as a trigger left it, found again by its key.
    const TUpdatePlan &plan = Plan();
    if (!row || !plan.Reread || !plan.KeyExact ||
        std::any_of(plan.Key.begin(), plan.Key.end(), [&](int c) { return row->IsNull(c); }))
        return row;
    TRecord *again = ReadByValues(*row, plan.Key);
    if (!again)
        return row;
    TRecord::Destroy(row);
    return again;
}

TRecord *TQuery::ReadRow(void *stmt, quint32 id) const
{
    const int n = int(FColumns.size());
    std::vector<QByteArray> values(static_cast<size_t>(n));
    std::vector<char> present(static_cast<size_t>(n));
    QString text;
    for (int i = 0; i < n; ++i) {
        if (IsBinaryFieldType(FColumns[size_t(i)]->DataType())) {
            present[size_t(i)] = GetBytes(stmt, i + 1, values[size_t(i)]);
        } else if (FConnection->NarrowFetch()) {
            present[size_t(i)] = GetUtf8(stmt, i + 1, values[size_t(i)]);
        } else {
            present[size_t(i)] = GetText(stmt, i + 1, text);
            values[size_t(i)] = text.toUtf8();
        }
    }
    return TRecord::Build(id, n, [&](int i, const char *&p, qsizetype &len) {
        if (!present[size_t(i)])
            return false;
        p = values[size_t(i)].constData();
        len = values[size_t(i)].size();
        return true;
    });
}

TRecord *TQuery::ReadBack(const odbc::THandle &stmt, const TRecord &values, const std::vector<int> &set) const
{
    const TUpdatePlan &plan = Plan();
    if (plan.ReadBack == TUpdatePlan::rbReturning) {
        SQLRETURN rc = stmt.Fetch();
        if (rc == SQL_NO_DATA)
            return nullptr;
        stmt.Check(rc, "SQLFetch");
        return Reread(KeepUnread(ReadRow(stmt, values.Id), values));
    }
    // Otherwise a second statement, spent only where the database filled some column in or a
    // trigger may have changed what was sent.
    if (set.size() == FColumns.size() && !plan.Reread)
        return nullptr;
    const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(ReadList(), plan.Rows);
    if (plan.ReadBack == TUpdatePlan::rbRowid) {
        THandle st = FConnection->NewStatement();
        st.SetTimeout(FCommandTimeout);
        // A table WITHOUT ROWID refuses the statement: it is read back by its values instead.
        if (Ok(FConnection->ExecDirect(st, select + plan.RowId + QStringLiteral(" = last_insert_rowid()")))) {
            SQLRETURN rc = st.Fetch();
            if (Ok(rc))
                return KeepUnread(ReadRow(st, values.Id), values);
        }
    }
    // By the values set, when they match one row.
    std::vector<int> match;
    for (int c : set)
        if (!plan.Terms[size_t(c)].isEmpty())
            match.push_back(c);
    return ReadByValues(values, match);
}

THandle TQuery::SelectLocated(const QString &list, const TRecord &values, const std::vector<int> &columns) const
{
    QList<TParam> params;
    const QString where = LocateClause(values, columns, params);
    THandle st = FConnection->NewStatement();
    st.SetTimeout(FCommandTimeout);
    std::vector<QByteArray> buffers;
    std::vector<SQLLEN> ind;
    BindParams(st, FColumns, FConnection->NarrowText(), params, buffers, ind);
    st.Check(FConnection->ExecDirect(st, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(list, Plan().Rows, where)),
             "SQLExecDirect");
    return st;
}

TRecord *TQuery::ReadByValues(const TRecord &values, const std::vector<int> &columns) const
{
    const TUpdatePlan &plan = Plan();
    if (columns.empty())
        return nullptr;
    THandle st = SelectLocated(ReadList(), values, columns);
    SQLRETURN rc = st.Fetch();
    if (!Ok(rc))
        return nullptr;
    TRecord *row = ReadRow(st, values.Id);
    if (Ok(st.Fetch())) { // several rows: which one is meant cannot be told
        TRecord::Destroy(row);
        return nullptr;
    }
    return KeepUnread(row, values);
}

TRecord *TQuery::DoPostUpdate(const TRecord &original, const TRecord &values)
{
    FExactId = 0;
    FWholeId = 0;
    FBcDates.clear();
    const TUpdatePlan &plan = Plan();
    if (!plan.Refusal.isEmpty())
        throw EZarnError(plan.Refusal);
    QStringList sets;
    QList<TParam> params;
    std::vector<int> changed;
    for (int c = 0; c < int(FColumns.size()); ++c) {
        if (!FieldChanged(c))
            continue;
        CheckWritable(c);
        sets << plan.Names[size_t(c)] + QStringLiteral(" = ") + plan.Values[size_t(c)];
        params << TParam{c, &values, bool(plan.ValueText[size_t(c)]), bool(plan.Loose[size_t(c)])};
        changed.push_back(c);
    }
    if (sets.isEmpty())
        return nullptr;
    // Located by the key, checked against the original values of the columns it changes
    // (optimistic locking); without a key, by all comparable original values. A column whose
    // values cannot be compared is not overwritten blindly.
    std::vector<int> locate = LocateColumns(original);
    for (int c : changed) {
        if (std::find(locate.begin(), locate.end(), c) != locate.end())
            continue;
        if (plan.Terms[size_t(c)].isEmpty() && !original.IsNull(c))
            throw EZarnError(QStringLiteral("列「%1」の値はデータベースで比較できない型のため、他のユーザーによる変更を確かめられません。"
                                            "このレコードは更新できません。")
                                 .arg(FColumns[size_t(c)]->FieldName()));
        locate.push_back(c);
    }
    QList<TParam> whereParams;
    const QString where = LocateClause(original, locate, whereParams);
    QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(plan.Rows, sets.join(QStringLiteral(", ")), where);
    // The row as stored: a trigger may have changed what was written.
    TRecord *stored = nullptr;
    if (plan.ReadBack == TUpdatePlan::rbReturning) {
        sql += QStringLiteral(" RETURNING ") + ReadList();
        RunOnOne(sql, params + whereParams, where, whereParams, &stored, values.Id);
        return Reread(KeepUnread(stored, values));
    }
    RunOnOne(sql, params + whereParams, where, whereParams);
    if (plan.KeyExact) {
        bool keyNull = false;
        for (int c : plan.Key)
            keyNull = keyNull || values.IsNull(c);
        if (!keyNull)
            return ReadByValues(values, plan.Key);
    }
    return nullptr;
}

void TQuery::DoDelete(const TRecord &original)
{
    FExactId = 0;
    FWholeId = 0;
    FBcDates.clear();
    const TUpdatePlan &plan = Plan();
    if (!plan.Refusal.isEmpty())
        throw EZarnError(plan.Refusal);
    QList<TParam> params;
    const QString where = LocateClause(original, LocateColumns(original), params);
    RunOnOne(QStringLiteral("DELETE FROM %1 WHERE %2").arg(plan.Rows, where), params, where, params);
}

} // namespace zarn
