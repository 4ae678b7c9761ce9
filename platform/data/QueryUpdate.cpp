// Storing the records of a query's result back into its base table.
#include "Connection.h"
#include "FieldStorage.h"
#include "Odbc.h"
#include "Query.h"
#include "QueryPlan.h"
#include "Record.h"
#include "Table.h"
#include "platform/ui/Errors.h"
#include <algorithm>
#include <exception>

namespace zarn {

using namespace odbc;

namespace {

const QString ChangedByOthers =
    QStringLiteral("レコードは他のユーザーによって変更または削除されています。最新のデータを読み直してください。");
const QString NotSingleTable = QStringLiteral("この結果は単一のテーブルの列だけでできていないため、更新できません。");
const QString NoLocatingColumns = QStringLiteral("レコードを特定できる列がないため、更新できません。");
const QString Savepoint = QStringLiteral("zarn_record");

// Columns whose stored text may not compare equal to the database's value.
bool Comparable(const TField *f) { return FieldTypeTraits(f->DataType()).Comparable; }

} // namespace

const TQuery::TUpdatePlan &TQuery::Plan() const
{
    if (FPlan)
        return *FPlan;
    auto plan = std::make_unique<TUpdatePlan>();
    auto refuse = [&](const QString &why) -> const TUpdatePlan & {
        plan->Refusal = why;
        FPlan = std::move(plan);
        return *FPlan;
    };
    if (!Active() || !FConnection || !FConnection->Connected())
        return refuse(QStringLiteral("結果セットが開かれていません。"));
    if (FConnection->ReadOnly())
        return refuse(QStringLiteral("参照モードで接続しているため、データを更新できません。"));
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

    SQLWCHAR q[8] = {};
    SQLSMALLINT len = 0;
    SQLGetInfoW(FConnection->Handle(), SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &len);
    QString quote = FromW(q).trimmed();
    if (quote.isEmpty())
        quote = QStringLiteral("\"");
    auto quoted = [&](const QString &name) { return quote + QString(name).replace(quote, quote + quote) + quote; };
    plan->Table = schema.isEmpty() ? quoted(table) : quoted(schema) + QLatin1Char('.') + quoted(table);
    for (const QString &c : columns)
        plan->Names.push_back(quoted(c));

    // The key: the primary key, else a unique index, whose columns are all in the result.
    TTable def(FConnection);
    def.SetTableName(schema.isEmpty() ? table : schema + QLatin1Char('.') + table);
    try {
        def.Open();
    } catch (const EZarnError &e) {
        return refuse(QStringLiteral("テーブル「%1」の定義を読めないため、更新できません。\n%2").arg(table, e.Message()));
    }
    auto keyOf = [&](const QStringList &keyColumns) {
        std::vector<int> key;
        for (const QString &k : keyColumns) {
            int i = int(columns.indexOf(k));
            if (i < 0)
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
    }
    for (int i = 0; i < int(FColumns.size()); ++i)
        if (Comparable(FColumns[size_t(i)]))
            plan->Match.push_back(i);
    if (plan->Key.empty() && plan->Match.empty())
        return refuse(NoLocatingColumns);
    if (FConnection->Traits().ReadsBackByReturning())
        plan->ReadBack = TUpdatePlan::rbReturning;
    else if (FConnection->Traits().ReadsBackByRowid())
        plan->ReadBack = TUpdatePlan::rbRowid;
    FPlan = std::move(plan);
    return *FPlan;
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

using TParams = QList<QPair<int, const TRecord *>>;

// Binds PARAMS (column values of records) to STMT; BUFFERS and IND hold the bound values and must
// live until the statement has run.
void BindParams(const THandle &st, const std::vector<TField *> &columns, bool narrow, const TParams &params,
                std::vector<QByteArray> &buffers, std::vector<SQLLEN> &ind)
{
    buffers.assign(size_t(params.size()), QByteArray());
    ind.assign(size_t(params.size()), 0);
    for (int p = 0; p < params.size(); ++p) {
        const int col = params[p].first;
        const TRecord &rec = *params[p].second;
        const TField *f = columns[size_t(col)];
        const bool binary = IsBinaryFieldType(f->DataType());
        QByteArray &buf = buffers[size_t(p)];
        SQLSMALLINT cType = binary ? SQL_C_BINARY : narrow ? SQL_C_CHAR : SQL_C_WCHAR;
        SQLULEN size = 1;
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
        int sqlType = f->SqlType() ? f->SqlType() : SQL_VARCHAR;
        SQLSMALLINT digits = SQLSMALLINT(f->Scale());
        if (sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TIMESTAMP || sqlType == SQL_TYPE_TIME) {
            size = std::max<SQLULEN>(size, 29);
            digits = 9;
        }
        size = std::max<SQLULEN>(size, SQLULEN(std::max(f->Size(), 0)));
        st.Check(SQLBindParameter(st, SQLUSMALLINT(p + 1), SQL_PARAM_INPUT, cType, SQLSMALLINT(sqlType), size, digits,
                                  buf.data(), SQLLEN(buf.size()), &ind[size_t(p)]),
                 "SQLBindParameter");
    }
}

} // namespace

qint64 TQuery::RunUpdate(const QString &sql, const QList<QPair<int, const TRecord *>> &params) const
{
    THandle st(FConnection->Handle());
    if (FCommandTimeout > 0)
        SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(FCommandTimeout)), 0);
    std::vector<QByteArray> buffers;
    std::vector<SQLLEN> ind;
    BindParams(st, FColumns, FConnection->NarrowText(), params, buffers, ind);
    SQLRETURN rc = FConnection->ExecDirect(st, sql);
    if (rc == SQL_NO_DATA)
        return 0;
    st.Check(rc, "SQLExecDirect");
    SQLLEN rows = -1;
    SQLRowCount(st, &rows);
    return qint64(rows);
}

void TQuery::RunOnOne(const QString &sql, const QList<QPair<int, const TRecord *>> &params) const
{
    TConnection &c = *FConnection;
    // A savepoint needs a transaction: the open one, else one of its own. SQLite's SAVEPOINT opens
    // one by itself, which leaves the driver's open results alone.
    const bool own = !c.InTransaction() && !c.Traits().SavepointOpensTransaction();
    qint64 rows = 0;
    std::exception_ptr failure;
    try {
        if (own)
            c.BeginTrans();
        c.Execute(QStringLiteral("SAVEPOINT ") + Savepoint);
        try {
            rows = RunUpdate(sql, params);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure || rows != 1)
            c.Execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + Savepoint);
        c.Execute(QStringLiteral("RELEASE SAVEPOINT ") + Savepoint);
        if (own)
            c.CommitTrans();
    } catch (...) {
        if (own && c.InTransaction()) {
            try {
                c.RollbackTrans();
            } catch (...) {
            }
        }
        throw;
    }
    if (failure)
        std::rethrow_exception(failure);
    if (rows == 0)
        throw EZarnError(ChangedByOthers);
    if (rows > 1)
        throw EZarnError(
            QStringLiteral(
                "同じ値のレコードが%1件あるため、対象のレコードを特定できません。変更は取り消しました。")
                .arg(rows));
}

std::vector<int> TQuery::LocateColumns(const TRecord &original) const
{
    const TUpdatePlan &plan = Plan();
    for (int c : plan.Key) {
        if (original.IsNull(c)) {
            if (plan.Match.empty())
                throw EZarnError(NoLocatingColumns);
            return plan.Match;
        }
    }
    return plan.Key.empty() ? plan.Match : plan.Key;
}

QString TQuery::LocateClause(const TRecord &original, const std::vector<int> &columns,
                             QList<QPair<int, const TRecord *>> &params) const
{
    const TUpdatePlan &plan = Plan();
    QStringList terms;
    for (int c : columns) {
        if (original.IsNull(c)) {
            terms << plan.Names[size_t(c)] + QStringLiteral(" IS NULL");
        } else {
            terms << plan.Names[size_t(c)] + QStringLiteral(" = ?");
            params << qMakePair(c, &original);
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

TRecord *TQuery::DoPostInsert(const TRecord &values)
{
    const TUpdatePlan &plan = Plan();
    if (!plan.Refusal.isEmpty())
        throw EZarnError(plan.Refusal);
    std::vector<int> columns;
    QList<QPair<int, const TRecord *>> params;
    for (int c = 0; c < int(FColumns.size()); ++c) {
        if (!FieldChanged(c))
            continue; // left to the column's default
        columns.push_back(c);
        params << qMakePair(c, &values);
    }
    QString returning;
    if (plan.ReadBack == TUpdatePlan::rbReturning) {
        QStringList names;
        for (const QString &n : plan.Names)
            names << n;
        returning = QStringLiteral(" RETURNING ") + names.join(QStringLiteral(", "));
    }
    if (columns.empty()) {
        THandle st(FConnection->Handle());
        if (FCommandTimeout > 0)
            SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(FCommandTimeout)),
                           0);
        st.Check(FConnection->ExecDirect(st, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(plan.Table) +
                                                 returning),
                 "SQLExecDirect");
        return ReadBack(st, values, columns);
    }
    // One statement prepared per column set, parsed once for a run of new records.
    std::unique_ptr<TUpdatePlan::TPreparedInsert> &insert = FPlan->Insert;
    if (insert && (insert->Columns != columns || insert->Generation != FConnection->TransactionGeneration()))
        insert.reset();
    if (!insert) {
        QStringList names, marks;
        for (int c : columns) {
            names << plan.Names[size_t(c)];
            marks << QStringLiteral("?");
        }
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(plan.Table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))) +
            returning;
        auto prepared = std::make_unique<TUpdatePlan::TPreparedInsert>(FConnection->Handle());
        if (FCommandTimeout > 0)
            SQLSetStmtAttr(prepared->Stmt, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(SQLULEN(FCommandTimeout)), 0);
        prepared->Stmt.Check(FConnection->Prepare(prepared->Stmt, sql), "SQLPrepare");
        prepared->Columns = columns;
        prepared->Generation = FConnection->TransactionGeneration();
        insert = std::move(prepared);
    }
    const THandle &st = insert->Stmt;
    std::vector<QByteArray> buffers;
    std::vector<SQLLEN> ind;
    try {
        BindParams(st, FColumns, FConnection->NarrowText(), params, buffers, ind);
        st.Check(SQLExecute(st), "SQLExecute");
    } catch (...) {
        // Prepared afresh for the next record: a failed run may leave the statement unusable.
        insert.reset();
        throw;
    }
    TRecord *stored = nullptr;
    try {
        stored = ReadBack(st, values, columns);
    } catch (...) {
        SQLFreeStmt(st, SQL_CLOSE);
        throw;
    }
    SQLFreeStmt(st, SQL_CLOSE);
    return stored;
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

TRecord *TQuery::ReadBack(void *stmt, const TRecord &values, const std::vector<int> &set) const
{
    const TUpdatePlan &plan = Plan();
    if (plan.ReadBack == TUpdatePlan::rbReturning) {
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            return nullptr;
        Check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
        return ReadRow(stmt, values.Id);
    }
    // Otherwise a second statement, spent only where the database filled some column in.
    if (set.size() == FColumns.size())
        return nullptr;
    QStringList names;
    for (const QString &n : plan.Names)
        names << n;
    const QString select =
        QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(names.join(QStringLiteral(", ")), plan.Table);
    if (plan.ReadBack == TUpdatePlan::rbRowid) {
        THandle st(FConnection->Handle());
        // A table WITHOUT ROWID refuses the statement: it is read back by its values instead.
        if (Ok(FConnection->ExecDirect(st, select + QStringLiteral("_rowid_ = last_insert_rowid()")))) {
            SQLRETURN rc = SQLFetch(st);
            if (Ok(rc))
                return ReadRow(st, values.Id);
        }
    }
    // By the values set, when they match one row.
    std::vector<int> match;
    for (int c : set)
        if (Comparable(FColumns[size_t(c)]))
            match.push_back(c);
    if (match.empty())
        return nullptr;
    QList<QPair<int, const TRecord *>> params;
    const QString where = LocateClause(values, match, params);
    THandle st(FConnection->Handle());
    std::vector<QByteArray> buffers;
    std::vector<SQLLEN> ind;
    BindParams(st, FColumns, FConnection->NarrowText(), params, buffers, ind);
    st.Check(FConnection->ExecDirect(st, select + where), "SQLExecDirect");
    SQLRETURN rc = SQLFetch(st);
    if (!Ok(rc))
        return nullptr;
    TRecord *row = ReadRow(st, values.Id);
    if (Ok(SQLFetch(st))) { // several rows: which one is new cannot be told
        TRecord::Destroy(row);
        return nullptr;
    }
    return row;
}

void TQuery::DoPostUpdate(const TRecord &original, const TRecord &values)
{
    const TUpdatePlan &plan = Plan();
    if (!plan.Refusal.isEmpty())
        throw EZarnError(plan.Refusal);
    QStringList sets;
    QList<QPair<int, const TRecord *>> params;
    std::vector<int> changed;
    for (int c = 0; c < int(FColumns.size()); ++c) {
        if (!FieldChanged(c))
            continue;
        sets << plan.Names[size_t(c)] + QStringLiteral(" = ?");
        params << qMakePair(c, &values);
        changed.push_back(c);
    }
    if (sets.isEmpty())
        return;
    // Located by the key, checked against the original values of the columns it changes
    // (optimistic locking); without a key, by all comparable original values.
    std::vector<int> locate = LocateColumns(original);
    for (int c : changed)
        if (Comparable(FColumns[size_t(c)]) && std::find(locate.begin(), locate.end(), c) == locate.end())
            locate.push_back(c);
    QList<QPair<int, const TRecord *>> whereParams;
    QString where = LocateClause(original, locate, whereParams);
    RunOnOne(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(plan.Table, sets.join(QStringLiteral(", ")), where),
        params + whereParams);
}

void TQuery::DoDelete(const TRecord &original)
{
    const TUpdatePlan &plan = Plan();
    if (!plan.Refusal.isEmpty())
        throw EZarnError(plan.Refusal);
    QList<QPair<int, const TRecord *>> params;
    QString where = LocateClause(original, LocateColumns(original), params);
    RunOnOne(QStringLiteral("DELETE FROM %1 WHERE %2").arg(plan.Table, where), params);
}

} // namespace zarn
