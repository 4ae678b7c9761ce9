#include "ReadOnlyCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <functional>

namespace zarn
{

namespace
{

enum class TTok { Word, Quoted, String, Number, Op, Punct, Param };

struct TToken {
    TTok Kind;
    QString Text; // words lower-cased; quoted names as written inside the quotes
    qsizetype Pos;
};

bool IsOpChar(QChar c) { return QStringView(u"+-*/<>=~!@#%^&|`?").contains(c); }

// SQL read by the shared lexer in DIALECT's server reading, blanks left out, runs of operator
// characters joined into one operator (PostgreSQL's rule: a longer operator ends in + or - only when
// it holds one of ~!@#%^&|`?), "::" and "$1" as one token each.
QList<TToken> Tokens(QStringView s, const TSqlSyntax &syntax, bool *escapedNames = nullptr)
{
    QList<TToken> out;
    const QList<TSqlToken> toks = SqlTokens(s, syntax);
    for (qsizetype k = 0; k < toks.size(); ++k) {
        const TSqlToken &t = toks[k];
        const QStringView text = TokenText(s, t);
        switch (t.Kind) {
        case TSqlTokenKind::Space:
        case TSqlTokenKind::LineComment:
        case TSqlTokenKind::BlockComment:
            break;
        case TSqlTokenKind::String:
            out.append({TTok::String, text.toString(), t.Pos});
            break;
        case TSqlTokenKind::QuotedName:
            if (escapedNames && text.startsWith(QLatin1String("u&"), Qt::CaseInsensitive))
                *escapedNames = true;
            out.append({TTok::Quoted, TokenName(s, t), t.Pos});
            break;
        case TSqlTokenKind::Word:
            out.append({TTok::Word, text.toString().toLower(), t.Pos});
            break;
        case TSqlTokenKind::Number:
            out.append({TTok::Number, text.toString(), t.Pos});
            break;
        case TSqlTokenKind::Symbol: {
            const QChar c = text.front();
            const bool next = k + 1 < toks.size() && toks[k + 1].Pos == t.End();
            if (c == QLatin1Char(':') && next && TokenText(s, toks[k + 1]) == QLatin1String(":")) {
                out.append({TTok::Punct, QStringLiteral("::"), t.Pos});
                ++k;
            } else if (c == QLatin1Char('$') && next && toks[k + 1].Kind == TSqlTokenKind::Number) {
                out.append({TTok::Param, QLatin1Char('$') + TokenText(s, toks[k + 1]).toString(), t.Pos});
                ++k;
            } else if (IsOpChar(c)) {
                QString op(c);
                qsizetype j = k + 1;
                for (; j < toks.size() && toks[j].Kind == TSqlTokenKind::Symbol && toks[j].Pos == toks[j - 1].End() &&
                       IsOpChar(TokenText(s, toks[j]).front());
                     ++j)
                    op += TokenText(s, toks[j]).front();
                bool special = false;
                for (QChar ch : op)
                    special = special || QStringView(u"~!@#%^&|`?").contains(ch);
                while (op.size() > 1 && !special &&
                       (op.endsWith(QLatin1Char('+')) || op.endsWith(QLatin1Char('-'))))
                    op.chop(1);
                out.append({TTok::Op, op, t.Pos});
                k += op.size() - 1;
            } else {
                out.append({TTok::Punct, QString(c), t.Pos});
            }
            break;
        }
        }
    }
    return out;
}

// Words that may continue a type name after "::" (character varying, timestamp with time zone).
bool TypeWordContinues(const QString &w)
{
    return w == QLatin1String("varying") || w == QLatin1String("precision") || w == QLatin1String("with") ||
           w == QLatin1String("without") || w == QLatin1String("time") || w == QLatin1String("zone");
}

bool IsName(const TToken &t) { return t.Kind == TTok::Word || t.Kind == TTok::Quoted; }

} // namespace

TSqlFacts ScanSql(QStringView sql, const TSqlSyntax &syntax, bool planText)
{
    const TSqlDialect dialect = syntax.Dialect;
    TSqlFacts f;
    const QList<TToken> toks = Tokens(sql, syntax, &f.EscapedNames);
    if (toks.isEmpty())
        return f;
    f.FirstWord = toks[0].Kind == TTok::Word ? toks[0].Text : toks[0].Text == QLatin1String("(") ? "(" : QString();
    if (toks[0].Kind == TTok::Quoted)
        f.FirstWord = QStringLiteral("\"");
    const qsizetype n = toks.size();
    // The arguments of the call whose "(" is at OPEN: top-level commas + 1, none for "()" or "(*)".
    auto argCount = [&](qsizetype open) {
        int depth = 0, commas = 0;
        qsizetype k = open;
        for (; k < n; ++k) {
            const QString &t = toks[k].Text;
            if (toks[k].Kind != TTok::Punct)
                continue;
            if (t == QLatin1String("(") || t == QLatin1String("["))
                ++depth;
            else if (t == QLatin1String(")") || t == QLatin1String("]")) {
                if (--depth == 0)
                    break;
            } else if (t == QLatin1String(",") && depth == 1)
                ++commas;
        }
        if (open + 1 < n && toks[open + 1].Kind == TTok::Punct && toks[open + 1].Text == QLatin1String(")"))
            return 0;
        if (open + 2 < n && toks[open + 1].Kind == TTok::Op && toks[open + 1].Text == QLatin1String("*") &&
            toks[open + 2].Text == QLatin1String(")"))
            return 0;
        return commas + 1;
    };
    auto schemaBefore = [&](qsizetype k) {
        if (k >= 2 && toks[k - 1].Kind == TTok::Punct && toks[k - 1].Text == QLatin1String(".") &&
            IsName(toks[k - 2]))
            return toks[k - 2].Text;
        return QString();
    };
    int depth = 0;
    bool typeContext = false;
    for (qsizetype k = 0; k < n; ++k) {
        const TToken &t = toks[k];
        const bool next = k + 1 < n;
        const bool callFollows =
            next && toks[k + 1].Kind == TTok::Punct && toks[k + 1].Text == QLatin1String("(");
        if (t.Kind == TTok::Punct) {
            if (t.Text == QLatin1String("::")) {
                typeContext = true;
                continue;
            }
            if (t.Text == QLatin1String("(") || t.Text == QLatin1String("["))
                ++depth;
            else if ((t.Text == QLatin1String(")") || t.Text == QLatin1String("]")) && depth > 0)
                --depth;
            if (t.Text != QLatin1String("."))
                typeContext = false;
            continue;
        }
        if (t.Kind == TTok::Op) {
            typeContext = false;
            // "(*)", "t.*", "OVER (?)" are no operators.
            const bool alone = k > 0 && k + 1 < n && toks[k - 1].Kind == TTok::Punct &&
                               (toks[k - 1].Text == QLatin1String("(") || toks[k - 1].Text == QLatin1String(".")) &&
                               (t.Text == QLatin1String("*") || t.Text == QLatin1String("?"));
            if (!alone && !(t.Text == QLatin1String("*") && k > 0 && toks[k - 1].Text == QLatin1String(".")))
                f.Operators.append({QString(), t.Text});
            continue;
        }
        if (t.Kind == TTok::String || t.Kind == TTok::Param || (t.Kind == TTok::Word && t.Text == QLatin1String("null")))
            f.Untyped = true;
        if (!IsName(t)) {
            typeContext = false;
            continue;
        }
        if (typeContext) {
            // A type name: its words, a qualifier, a modifier list "(10,2)" and "[]".
            f.Names.append({schemaBefore(k), t.Text});
            if (next && toks[k + 1].Kind == TTok::Word && TypeWordContinues(toks[k + 1].Text))
                continue;
            if (next && toks[k + 1].Text == QLatin1String("."))
                continue;
            if (callFollows) {
                int d = 0;
                qsizetype j = k + 1;
                for (; j < n; ++j) {
                    if (toks[j].Text == QLatin1String("("))
                        ++d;
                    else if (toks[j].Text == QLatin1String(")") && --d == 0)
                        break;
                }
                k = j;
            }
            typeContext = false;
            continue;
        }
        if (t.Kind == TTok::Word && t.Text == QLatin1String("operator") && callFollows) {
            // OPERATOR(schema.op)
            QString schema, op;
            qsizetype j = k + 2;
            for (; j < n && toks[j].Text != QLatin1String(")"); ++j) {
                if (IsName(toks[j]))
                    schema = toks[j].Text;
                else if (toks[j].Kind == TTok::Op)
                    op += toks[j].Text;
            }
            f.Operators.append({schema, op});
            k = j;
            continue;
        }
        if (t.Kind == TTok::Word && depth == 0 && t.Text == QLatin1String("into"))
            f.IntoAtTop = true;
        // A plan writes SQL's own constructs (COALESCE, ANY, OVER, SubPlan) in capitals and quotes
        // every name that has any; in a typed text every name before "(" is looked up (SQL's own
        // constructs have no candidate, or resolve to pg_catalog).
        const bool syntax = planText && t.Kind == TTok::Word && sql.mid(t.Pos, 1).front().isUpper();
        if (callFollows && !syntax)
            f.Calls.append({schemaBefore(k), t.Text, argCount(k + 1)});
        else
            f.Names.append({schemaBefore(k), t.Text});
    }
    // EXPLAIN [ ( options ) | ANALYZE | VERBOSE ...] statement; SQLite: EXPLAIN [QUERY PLAN].
    if (f.FirstWord == QLatin1String("explain")) {
        qsizetype k = 1;
        if (k < n && toks[k].Text == QLatin1String("(") && dialect == TSqlDialect::PostgreSQL) {
            int d = 0;
            for (; k < n; ++k) {
                if (toks[k].Text == QLatin1String("("))
                    ++d;
                else if (toks[k].Text == QLatin1String(")") && --d == 0)
                    break;
            }
            ++k;
        } else {
            static const QSet<QString> options{"analyze", "analyse", "verbose", "query", "plan"};
            while (k < n && toks[k].Kind == TTok::Word && options.contains(toks[k].Text))
                ++k;
        }
        if (k < n)
            f.InnerStart = toks[k].Pos;
    }
    return f;
}

bool IsDataChange(const QString &firstWord, TSqlDialect dialect)
{
    return firstWord == QLatin1String("insert") || firstWord == QLatin1String("update") ||
           firstWord == QLatin1String("delete") ||
           (dialect == TSqlDialect::PostgreSQL && firstWord == QLatin1String("merge")) ||
           (dialect == TSqlDialect::SQLite && firstWord == QLatin1String("replace"));
}

QString StatementKindRefusal(QStringView sql, const TSqlSyntax &syntax, QString *inner)
{
    const TSqlDialect dialect = syntax.Dialect;
    const TSqlFacts f = ScanSql(sql, syntax);
    if (inner)
        inner->clear();
    static const QSet<QString> queries{"select", "with", "values", "table", "("};
    const QString &w = f.FirstWord;
    if (w.isEmpty() || queries.contains(w) || IsDataChange(w, dialect) ||
        (dialect == TSqlDialect::PostgreSQL && w == QLatin1String("show")) ||
        (dialect == TSqlDialect::SQLite && w == QLatin1String("pragma")))
        return {};
    if (w == QLatin1String("explain") && f.InnerStart >= 0) {
        const QStringView rest = sql.mid(f.InnerStart);
        const QString innerWord = ScanSql(rest, syntax).FirstWord;
        if (queries.contains(innerWord) || (dialect == TSqlDialect::SQLite && innerWord == QLatin1String("pragma"))) {
            if (inner)
                *inner = rest.toString();
            return {};
        }
        return QStringLiteral("参照モードでは、問い合わせ以外の文の EXPLAIN は実行できません。");
    }
    return QStringLiteral("参照モードでは、この種類のSQL文（%1）は実行できません。")
        .arg(w.isEmpty() ? QStringLiteral("?") : w.toUpper());
}

QString ScanPgPlan(const QByteArray &json, TSqlFacts &facts, bool dataChange)
{
    static const QSet<QString> nameKeys{"Node Type", "Parent Relationship", "Relation Name", "Schema", "Alias",
                                        "Index Name", "Join Type", "Strategy", "Partial Mode", "Scan Direction",
                                        "CTE Name", "Subplan Name", "Function Name", "Operation", "Command",
                                        "Sort Method", "Sort Space Type", "Sampling Method", "Conflict Resolution",
                                        "Conflict Arbiter Indexes", "Async Capable", "Parallel Aware"};
    QString refusal;
    std::function<void(const QJsonValue &, const QString &)> walk = [&](const QJsonValue &v, const QString &key) {
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            const QString type = o.value(QLatin1String("Node Type")).toString();
            if (type == QLatin1String("ModifyTable") && !dataChange && refusal.isEmpty())
                refusal = QStringLiteral("参照モードでは、データを変更するSQL文は実行できません。");
            if (type == QLatin1String("LockRows") && refusal.isEmpty())
                refusal = QStringLiteral("参照モードでは、行をロックするSQL文（FOR UPDATE など）は実行できません。");
            for (auto it = o.begin(); it != o.end(); ++it)
                walk(it.value(), it.key());
        } else if (v.isArray()) {
            for (const QJsonValue &e : v.toArray())
                walk(e, key);
        } else if (v.isString() && !nameKeys.contains(key)) {
            const TSqlFacts e = ScanSql(v.toString(), TSqlDialect::PostgreSQL, true);
            for (const TSqlCall &c : e.Calls)
                if (!facts.Calls.contains(c))
                    facts.Calls.append(c);
            for (const TSqlName &o : e.Operators)
                if (!facts.Operators.contains(o))
                    facts.Operators.append(o);
        }
    };
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (doc.isNull())
        return QStringLiteral("参照モードでは、実行計画を読めないSQL文は実行できません。");
    walk(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), QString());
    return refusal;
}

namespace
{

QString Literal(const QString &s)
{
    QString t = s;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1String("E'") + t + QLatin1Char('\'');
}

// Volatile built-in functions that only read (the system views need them, and everyday reading).
const char PgReaders[] =
    "'random','random_normal','clock_timestamp','timeofday','gen_random_uuid','currval','lastval',"
    "'pg_lock_status','pg_sequence_last_value','pg_relation_size','pg_total_relation_size','pg_table_size',"
    "'pg_indexes_size','pg_database_size','pg_tablespace_size','pg_blocking_pids',"
    "'pg_safe_snapshot_blocking_pids','pg_get_backend_memory_contexts','pg_get_shmem_allocations',"
    "'pg_hba_file_rules','pg_ident_file_mappings','pg_prepared_xact','pg_show_all_file_settings',"
    "'pg_show_replication_origin_status','pg_get_replication_slots','pg_current_wal_lsn',"
    "'pg_current_wal_insert_lsn','pg_current_wal_flush_lsn','pg_last_wal_receive_lsn',"
    "'pg_last_wal_replay_lsn','pg_last_xact_replay_timestamp','pg_is_in_recovery','pg_is_wal_replay_paused',"
    "'pg_get_wal_replay_pause_state','pg_control_checkpoint','pg_control_system','pg_control_init',"
    "'pg_control_recovery','pg_stat_get_wal_receiver','pg_stat_get_subscription'";

// Built-in functions marked stable that run the queries of a table, schema or database (whose
// views may call anything).
const char PgQueryRunners[] =
    "'table_to_xml','table_to_xmlschema','table_to_xml_and_xmlschema','schema_to_xml','schema_to_xmlschema',"
    "'schema_to_xml_and_xmlschema','database_to_xml','database_to_xmlschema','database_to_xml_and_xmlschema',"
    "'query_to_xml','query_to_xmlschema','query_to_xml_and_xmlschema','cursor_to_xml','cursor_to_xmlschema'";

// Built-in functions marked stable that take a transaction id (and so write to the server's state).
const char PgXidTakers[] = "'pg_current_xact_id','txid_current'";

// Whether pg_proc row P is known to change nothing: built in (or from an installed extension),
// marked immutable or stable (or a built-in reader), not running queries of its own and not taking a
// transaction id.
QString Acceptable(const QString &p)
{
    return QStringLiteral(
               "((%1.oid < 16384 OR EXISTS (SELECT 1 FROM pg_catalog.pg_depend e WHERE e.classid = "
               "'pg_catalog.pg_proc'::pg_catalog.regclass AND e.objid = %1.oid AND e.refclassid = "
               "'pg_catalog.pg_extension'::pg_catalog.regclass AND e.deptype = 'e')) AND %1.prokind <> 'p' AND "
               "%1.proname NOT IN (%2) AND NOT (%1.oid < 16384 AND %1.proname IN (%4)) AND "
               "(%1.provolatile IN ('i', 's') OR (%1.oid < 16384 AND "
               "(%1.proname IN (%3) OR pg_catalog.left(%1.proname, 12) = 'pg_stat_get_'))))")
        .arg(p, QLatin1String(PgQueryRunners), QLatin1String(PgReaders), QLatin1String(PgXidTakers));
}

// The judge's catalog query. From the names the text holds it reaches, as the server would:
//   rel  the relations named, the relations of their views and rules (a query's SELECT rules, a row
//        change's every rule; read from the stored query trees), of their row-level security
//        policies, and their inheritance children;
//   ex   the stored expressions the server evaluates for them: view and rule queries, policies,
//        index expressions and predicates, check constraints, statistics and partition key
//        expressions (and column defaults for a row change);
//   ty   the types named, the column types of the relations, the types in those expressions and
//        in the candidates' signatures, closed over domain base types, array elements, composite
//        attributes, range subtypes, implicit casts and the types in domain checks;
// and collects the functions of: the call candidates whose argument types the statement can
// produce, one-argument functions a name may call in attribute notation, operators written or
// implied (comparisons and LIKE where SQL's own constructs compare) on reachable types, casts
// between reachable types (or to a named one), the input and output of reachable user types, every
// function, operator and comparison in the stored expressions and domain checks (read from the
// trees, so built-in ones too), and the operator class support of reachable types, indexes and
// partition keys.
// Rows: ('t', table) for a foreign table reached, ('f', function) for a function not known to
// change nothing. The second look (a plan's calls) leaves out what the first judged: the relations
// reached through views and policies, and the stored expressions.
const char PgJudgeTemplate[] =
    "WITH RECURSIVE sp AS (SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = ANY (pg_catalog.current_schemas(true))), "
    "calls(s, n, k) AS (:CALLS), "
    "ops(s, o) AS (:OPS), "
    "names(s, n) AS (:NAMES), "
    "rel(oid) AS ( "
    "  SELECT cl.oid FROM names r JOIN pg_catalog.pg_class cl ON cl.relname = r.n "
    "   WHERE (CASE WHEN r.s = '' THEN cl.relnamespace IN (SELECT oid FROM sp) ELSE cl.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = r.s) END) "
    "  UNION "
    "  SELECT x.oid FROM rel, LATERAL ( "
    "    SELECT m[1]::oid AS oid FROM pg_catalog.pg_rewrite w, pg_catalog.regexp_matches(pg_catalog.concat(w.ev_action::text, ' ', w.ev_qual::text), ':relid ([0-9]+)', 'g') m "
    "      WHERE w.ev_class = rel.oid AND (w.ev_type = '1' OR :CHANGE) "
    "    UNION ALL SELECT m[1]::oid FROM pg_catalog.pg_policy y, "
    "        pg_catalog.regexp_matches(pg_catalog.concat(y.polqual::text, ' ', y.polwithcheck::text), ':relid ([0-9]+)', 'g') m WHERE y.polrelid = rel.oid "
    "    UNION ALL SELECT i.inhrelid FROM pg_catalog.pg_inherits i WHERE i.inhparent = rel.oid) x WHERE :FIRST), "
    "ex(t) AS (SELECT e.t FROM ( "
    "  SELECT pg_catalog.concat(w.ev_action::text, ' ', w.ev_qual::text) FROM pg_catalog.pg_rewrite w WHERE w.ev_class IN (SELECT oid FROM rel) AND (w.ev_type = '1' OR :CHANGE) "
    "  UNION ALL SELECT pg_catalog.concat(y.polqual::text, ' ', y.polwithcheck::text) FROM pg_catalog.pg_policy y WHERE y.polrelid IN (SELECT oid FROM rel) "
    "  UNION ALL SELECT pg_catalog.concat(i.indexprs::text, ' ', i.indpred::text) FROM pg_catalog.pg_index i WHERE i.indrelid IN (SELECT oid FROM rel) "
    "  UNION ALL SELECT k.conbin::text FROM pg_catalog.pg_constraint k WHERE k.conrelid IN (SELECT oid FROM rel) AND k.conbin IS NOT NULL "
    "  UNION ALL SELECT x.stxexprs::text FROM pg_catalog.pg_statistic_ext x WHERE x.stxrelid IN (SELECT oid FROM rel) AND x.stxexprs IS NOT NULL "
    "  UNION ALL SELECT pt.partexprs::text FROM pg_catalog.pg_partitioned_table pt WHERE pt.partrelid IN (SELECT oid FROM rel) AND pt.partexprs IS NOT NULL "
    "  UNION ALL SELECT a.adbin::text FROM pg_catalog.pg_attrdef a WHERE :CHANGE AND a.adrelid IN (SELECT oid FROM rel)) e(t) WHERE :FIRST), "
    "cand AS (SELECT p.oid, c.s, c.n, c.k, p.proargtypes, p.pronargs, p.provariadic FROM calls c JOIN pg_catalog.pg_proc p ON p.proname = c.n "
    "  WHERE (CASE WHEN c.s = '' THEN p.pronamespace IN (SELECT oid FROM sp) ELSE p.pronamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = c.s) END) "
    "    AND (p.prokind = 'a' OR p.pronargs = c.k OR (c.k < p.pronargs AND c.k >= p.pronargs - p.pronargdefaults) OR (p.provariadic <> 0 AND c.k >= p.pronargs - 1))), "
    "opc AS (SELECT o.oid, o.oprleft, o.oprright, o.oprresult, o.oprcode, o.oprrest, o.oprjoin, q.implied FROM "
    "  (SELECT s, o, false AS implied FROM ops "
    "   UNION ALL SELECT '', x, true FROM pg_catalog.unnest(ARRAY['=', '<>', '<', '>', '<=', '>=', '~~', '!~~', '~~*', '!~~*', '~', '!~']) x WHERE :COMPARES) q "
    "  JOIN pg_catalog.pg_operator o ON o.oprname = q.o "
    "  WHERE (NOT q.implied OR o.oid >= 16384) AND (CASE WHEN q.s = '' THEN o.oprnamespace IN (SELECT oid FROM sp) ELSE o.oprnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = q.s) END)), "
    "ty0(oid) AS ( "
    "  SELECT t.oid FROM names r JOIN pg_catalog.pg_type t ON t.typname = r.n "
    "   WHERE (CASE WHEN r.s = '' THEN t.typnamespace IN (SELECT oid FROM sp) ELSE t.typnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = r.s) END) "
    "  UNION SELECT a.atttypid FROM pg_catalog.pg_attribute a WHERE a.attrelid IN (SELECT oid FROM rel) AND a.attnum > 0 AND NOT a.attisdropped "
    "  UNION SELECT cl.reltype FROM pg_catalog.pg_class cl WHERE cl.oid IN (SELECT oid FROM rel) "
    "  UNION SELECT m[1]::oid FROM ex, pg_catalog.regexp_matches(ex.t, ':[a-z_]*type[a-z_]* ([0-9]+)', 'g') m "
    "  UNION SELECT p.prorettype FROM cand JOIN pg_catalog.pg_proc p ON p.oid = cand.oid "
    "  UNION SELECT pg_catalog.unnest(p.proallargtypes) FROM cand JOIN pg_catalog.pg_proc p ON p.oid = cand.oid "
    "  UNION SELECT oprresult FROM opc WHERE NOT implied), "
    // The closure walks a frontier held in one array a step: a recursive UNION would size its hash
    // table from the planner's guess (millions of rows), which a new server process pays for in
    // page faults on each of its first checks.
    "tyw(cur, seen) AS ( "
    "  SELECT a, a FROM (SELECT pg_catalog.array_agg(DISTINCT oid) FROM ty0 WHERE oid IS NOT NULL) s(a) WHERE a IS NOT NULL "
    "  UNION ALL "
    "  SELECT n.a, tyw.seen OPERATOR(pg_catalog.||) n.a FROM tyw, LATERAL (SELECT pg_catalog.array_agg(DISTINCT x.oid) "
    "    FROM pg_catalog.unnest(tyw.cur) fr(oid), LATERAL ( "
    "    SELECT t.typbasetype AS oid FROM pg_catalog.pg_type t WHERE t.oid = fr.oid "
    "    UNION ALL SELECT t.typelem FROM pg_catalog.pg_type t WHERE t.oid = fr.oid "
    "    UNION ALL SELECT a.atttypid FROM pg_catalog.pg_type t JOIN pg_catalog.pg_attribute a ON a.attrelid = t.typrelid "
    "      WHERE t.oid = fr.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "    UNION ALL SELECT g.rngsubtype FROM pg_catalog.pg_range g WHERE g.rngtypid = fr.oid "
    "    UNION ALL SELECT g.rngtypid FROM pg_catalog.pg_range g WHERE g.rngmultitypid = fr.oid "
    "    UNION ALL SELECT c.casttarget FROM pg_catalog.pg_cast c WHERE c.castsource = fr.oid AND (c.castcontext = 'i' OR (:CHANGE AND c.castcontext = 'a')) "
    "    UNION ALL SELECT m[1]::oid FROM pg_catalog.pg_constraint k, pg_catalog.regexp_matches(k.conbin::text, ':[a-z_]*type[a-z_]* ([0-9]+)', 'g') m "
    "      WHERE k.contypid = fr.oid AND k.conbin IS NOT NULL) x "
    "    WHERE x.oid >= 16384 AND x.oid OPERATOR(pg_catalog.<>) ALL (tyw.seen)) n(a) WHERE n.a IS NOT NULL), "
    "ty(oid) AS (SELECT pg_catalog.unnest(cur) FROM tyw), "
    "tyi AS (SELECT t.oid, t.typtype, t.typcategory, t.oid < 16384 OR t.typtype = 'p' OR u.oid IS NOT NULL AS reach "
    "  FROM pg_catalog.pg_type t LEFT JOIN (SELECT DISTINCT oid FROM ty) u ON u.oid = t.oid), "
    "dex(t) AS (SELECT t FROM ex UNION ALL SELECT k.conbin::text FROM pg_catalog.pg_constraint k WHERE k.contypid IN (SELECT oid FROM ty) AND k.conbin IS NOT NULL), "
    "f(oid) AS ( "
    "  SELECT p.oid FROM cand p WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.generate_series(0, LEAST(p.k, p.pronargs) - 1) i "
    "      JOIN tyi ON tyi.oid = p.proargtypes[i] "
    "      WHERE p.provariadic = 0 AND NOT tyi.reach AND NOT (:UNKNOWN AND NOT EXISTS (SELECT 1 FROM cand p2 JOIN tyi t2 ON t2.oid = p2.proargtypes[i] "
    "          WHERE p2.s = p.s AND p2.n = p.n AND p2.k = p.k AND p2.oid <> p.oid AND i < p2.pronargs AND t2.typcategory = 'S'))) "
    "  UNION ALL SELECT p.oid FROM names r JOIN pg_catalog.pg_proc p ON p.proname = r.n AND p.pronargs >= 1 AND p.pronargs - p.pronargdefaults <= 1 "
    "      JOIN tyi ON tyi.oid = p.proargtypes[0] "
    "    WHERE p.pronamespace IN (SELECT oid FROM sp) AND tyi.reach AND (tyi.typtype IN ('c', 'p', 'd')) "
    "  UNION ALL SELECT x.f FROM opc o JOIN tyi l ON l.oid = CASE WHEN o.oprleft = 0 THEN o.oprright ELSE o.oprleft END JOIN tyi r ON r.oid = o.oprright, "
    "      LATERAL (VALUES (o.oprcode::oid), (o.oprrest::oid), (o.oprjoin::oid)) x(f) "
    "    WHERE x.f <> 0 AND ((l.reach AND r.reach) OR (NOT o.implied AND :UNKNOWN AND (l.reach OR r.reach))) "
    "  UNION ALL SELECT c.castfunc FROM pg_catalog.pg_cast c JOIN tyi s ON s.oid = c.castsource JOIN tyi t ON t.oid = c.casttarget "
    "    WHERE c.castfunc >= 16384 AND s.reach AND ((t.reach AND (c.castcontext = 'i' OR (:CHANGE AND c.castcontext = 'a'))) "
    "      OR c.casttarget IN (SELECT t.oid FROM names r JOIN pg_catalog.pg_type t ON t.typname = r.n)) "
    "  UNION ALL SELECT x.f FROM pg_catalog.pg_type t, LATERAL (VALUES (t.typinput::oid), (t.typoutput::oid), (t.typreceive::oid), (t.typsend::oid), "
    "      (t.typmodin::oid), (t.typmodout::oid), (t.typsubscript::oid)) x(f) WHERE t.oid IN (SELECT oid FROM ty) AND x.f <> 0 "
    "  UNION ALL SELECT x.f FROM pg_catalog.pg_range g, LATERAL (VALUES (g.rngcanonical::oid), (g.rngsubdiff::oid)) x(f) "
    "    WHERE g.rngtypid IN (SELECT oid FROM ty) AND x.f <> 0 "
    "  UNION ALL SELECT m[1]::oid FROM dex, pg_catalog.regexp_matches(dex.t, ':(?:funcid|opfuncid|aggfnoid|winfnoid) ([0-9]+)', 'g') m "
    "  UNION ALL SELECT o.oprcode::oid FROM dex, pg_catalog.regexp_matches(dex.t, ':(?:opno|eqop|sortop) ([0-9]+)', 'g') m "
    "      JOIN pg_catalog.pg_operator o ON o.oid = m[1]::oid "
    "  UNION ALL SELECT o.oprcode::oid FROM dex, pg_catalog.regexp_matches(dex.t, ':opnos [(]o ([0-9 ]+)[)]', 'g') m, "
    "      pg_catalog.unnest(pg_catalog.string_to_array(m[1], ' ')) n JOIN pg_catalog.pg_operator o ON o.oid = n::oid "
    "  UNION ALL SELECT m.amproc::oid FROM pg_catalog.pg_amproc m WHERE m.amproclefttype IN (SELECT oid FROM ty) AND m.amproc::oid >= 16384 "
    "  UNION ALL SELECT m.amproc::oid FROM pg_catalog.pg_index i JOIN pg_catalog.pg_opclass c ON c.oid = ANY (i.indclass::oid[]) "
    "      JOIN pg_catalog.pg_amproc m ON m.amprocfamily = c.opcfamily WHERE i.indrelid IN (SELECT oid FROM rel) AND m.amproc::oid >= 16384 "
    "  UNION ALL SELECT o.oprcode::oid FROM pg_catalog.pg_index i JOIN pg_catalog.pg_opclass c ON c.oid = ANY (i.indclass::oid[]) "
    "      JOIN pg_catalog.pg_amop a ON a.amopfamily = c.opcfamily JOIN pg_catalog.pg_operator o ON o.oid = a.amopopr "
    "    WHERE i.indrelid IN (SELECT oid FROM rel) AND o.oid >= 16384 "
    "  UNION ALL SELECT m.amproc::oid FROM pg_catalog.pg_partitioned_table pt JOIN pg_catalog.pg_opclass c ON c.oid = ANY (pt.partclass::oid[]) "
    "      JOIN pg_catalog.pg_amproc m ON m.amprocfamily = c.opcfamily WHERE pt.partrelid IN (SELECT oid FROM rel) AND m.amproc::oid >= 16384) "
    "SELECT 't', cl.oid::pg_catalog.regclass::text FROM pg_catalog.pg_class cl WHERE cl.oid IN (SELECT oid FROM rel) AND cl.relkind = 'f' "
    "UNION ALL "
    "SELECT 'f', p.oid::pg_catalog.regprocedure::text FROM (SELECT DISTINCT oid FROM f) f JOIN pg_catalog.pg_proc p ON p.oid = f.oid WHERE NOT :ACCEPT ";

} // namespace

QString PgJudgeSql(const TSqlFacts &facts, bool planMode, bool dataChange)
{
    QStringList calls, ops, names;
    for (const TSqlCall &c : facts.Calls)
        calls << QStringLiteral("(%1::name, %2::name, %3)").arg(Literal(c.Schema), Literal(c.Name)).arg(c.Args);
    for (const TSqlName &o : facts.Operators)
        ops << QStringLiteral("(%1::name, %2::name)").arg(Literal(o.Schema), Literal(o.Name));
    for (const TSqlName &r : facts.Names)
        names << QStringLiteral("(%1::name, %2::name)").arg(Literal(r.Schema), Literal(r.Name));
    auto values = [](const QStringList &rows, const char *empty) {
        return rows.isEmpty() ? QStringLiteral("SELECT %1 WHERE false").arg(QLatin1String(empty))
                              : QStringLiteral("VALUES ") + rows.join(QLatin1Char(','));
    };
    // SQL's own constructs that compare values by the type's operators without naming one.
    static const QSet<QString> comparing{"distinct", "group", "order", "union",  "intersect", "except",
                                         "in",       "nullif", "case", "between", "using",   "natural",
                                         "partition", "any",  "all",  "some",    "greatest", "least",
                                         "like",     "ilike", "similar", "over",  "window",  "conflict"};
    bool compares = false;
    for (const TSqlName &r : facts.Names)
        compares = compares || (r.Schema.isEmpty() && comparing.contains(r.Name));
    for (const TSqlCall &c : facts.Calls)
        compares = compares || (c.Schema.isEmpty() && comparing.contains(c.Name));
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    const QList<std::pair<QLatin1String, QString>> parts{
        {QLatin1String(":CALLS"), values(calls, "''::name, ''::name, 0")},
        {QLatin1String(":OPS"), values(ops, "''::name, ''::name")},
        {QLatin1String(":NAMES"), values(names, "''::name, ''::name")},
        {QLatin1String(":UNKNOWN"), flag(facts.Untyped && !planMode)},
        {QLatin1String(":COMPARES"), flag(planMode || compares)},
        {QLatin1String(":CHANGE"), flag(dataChange)},
        {QLatin1String(":FIRST"), flag(!planMode)},
        {QLatin1String(":ACCEPT"), Acceptable(QStringLiteral("p"))}};
    // One pass: a name's literal is never read again for a placeholder.
    const QString tmpl = QString::fromLatin1(PgJudgeTemplate);
    QString sql;
    for (qsizetype i = 0; i < tmpl.size();) {
        bool done = false;
        for (const auto &[key, value] : parts)
            if (QStringView(tmpl).mid(i).startsWith(key)) {
                sql += value;
                i += key.size();
                done = true;
                break;
            }
        if (!done)
            sql += tmpl[i++];
    }
    if (planMode)
        // A call of the plan with no candidate cannot be judged.
        sql += QStringLiteral(" UNION ALL SELECT 'f', CASE WHEN c.s = '' THEN c.n ELSE c.s || '.' || c.n END || '()' "
                              "FROM calls c WHERE NOT EXISTS (SELECT 1 FROM cand WHERE cand.s = c.s AND cand.n = c.n "
                              "AND cand.k = c.k)");
    return sql;
}

bool SqliteFunctionReadsOnly(const QString &name)
{
    static const QSet<QString> readers{
        "abs", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "avg", "ceil", "ceiling", "changes",
        "char", "coalesce", "concat", "concat_ws", "cos", "cosh", "count", "cume_dist", "current_date",
        "current_time", "current_timestamp", "date", "datetime", "degrees", "dense_rank", "exp", "first_value",
        "floor", "format", "glob", "group_concat", "hex", "ifnull", "iif", "instr", "json", "json_array",
        "json_array_length", "json_extract", "json_group_array", "json_group_object", "json_insert",
        "json_object", "json_patch", "json_quote", "json_remove", "json_replace", "json_set", "json_type",
        "json_valid", "jsonb", "jsonb_array", "jsonb_extract", "jsonb_group_array", "jsonb_group_object",
        "jsonb_insert", "jsonb_object", "jsonb_patch", "jsonb_remove", "jsonb_replace", "jsonb_set",
        "julianday", "lag", "last_insert_rowid", "last_value", "lead", "length", "like", "likelihood", "likely",
        "ln", "log", "log10", "log2", "lower", "ltrim", "max", "min", "mod", "nth_value", "ntile", "nullif",
        "octet_length", "percent_rank", "pi", "pow", "power", "printf", "quote", "radians", "random",
        "randomblob", "rank", "replace", "round", "row_number", "rtrim", "sign", "sin", "sinh", "soundex",
        "sqlite_compileoption_get", "sqlite_compileoption_used", "sqlite_source_id", "sqlite_version", "sqrt",
        "strftime", "string_agg", "substr", "substring", "sum", "tan", "tanh", "time", "timediff", "total",
        "total_changes", "trim", "trunc", "typeof", "unhex", "unicode", "unixepoch", "unlikely", "upper",
        "zeroblob", "->", "->>", "bm25", "highlight", "snippet", "matchinfo", "offsets"};
    return readers.contains(name);
}

QString SqliteInstructionRefusal(const QString &opcode, const QString &p2, const QString &p4, bool dataChange)
{
    static const QSet<QString> writers{"OpenWrite", "VUpdate",    "VCreate",   "VDestroy",   "Vacuum",
                                       "IncrVacuum", "JournalMode", "Checkpoint", "CreateBtree", "Destroy",
                                       "Clear",      "ParseSchema", "SetCookie",  "DropTable",  "DropIndex",
                                       "DropTrigger", "VRename"};
    if (!dataChange &&
        (writers.contains(opcode) || (opcode == QLatin1String("Transaction") && p2 != QLatin1String("0"))))
        return QStringLiteral("参照モードでは、データベースを変更するSQL文は実行できません。");
    if (opcode.contains(QLatin1String("Func")) || opcode.startsWith(QLatin1String("Agg"))) {
        const QString name = p4.section(QLatin1Char('('), 0, 0).trimmed().toLower();
        if (!SqliteFunctionReadsOnly(name))
            return QStringLiteral("参照モードでは、データベースを変更しないと確かめられない関数 %1 を使う"
                                  "SQL文は実行できません。")
                .arg(name.isEmpty() ? p4 : name);
    }
    return {};
}

QString SqlitePragmaRefusal(QStringView sql)
{
    const QList<TToken> toks = Tokens(sql, TSqlDialect::SQLite);
    // PRAGMA [schema.]name [= value | (argument)]
    qsizetype k = 1;
    if (k + 2 < toks.size() && toks[k + 1].Text == QLatin1String("."))
        k += 2;
    const QString name = k < toks.size() ? toks[k].Text.toLower() : QString();
    static const QSet<QString> withArgument{"table_info", "table_xinfo", "index_list", "index_info",
                                            "index_xinfo", "foreign_key_list", "foreign_key_check",
                                            "integrity_check", "quick_check", "table_list"};
    static const QSet<QString> bare{"application_id", "auto_vacuum", "automatic_index", "busy_timeout",
                                    "cache_size", "cache_spill", "case_sensitive_like", "cell_size_check",
                                    "checkpoint_fullfsync", "collation_list", "compile_options", "data_version",
                                    "database_list", "defer_foreign_keys", "encoding", "foreign_keys",
                                    "freelist_count", "fullfsync", "function_list", "hard_heap_limit",
                                    "ignore_check_constraints", "journal_mode", "journal_size_limit",
                                    "legacy_alter_table", "locking_mode", "max_page_count", "mmap_size",
                                    "module_list", "page_count", "page_size", "pragma_list", "query_only",
                                    "read_uncommitted", "recursive_triggers", "reverse_unordered_selects",
                                    "schema_version", "secure_delete", "soft_heap_limit", "synchronous",
                                    "temp_store", "threads", "trusted_schema", "user_version", "wal_autocheckpoint",
                                    "table_list", "integrity_check", "quick_check", "foreign_key_check"};
    const bool argument = k + 1 < toks.size();
    const bool assignment = argument && toks[k + 1].Text == QLatin1String("=");
    const bool parens = argument && toks[k + 1].Text == QLatin1String("(");
    const bool rest = argument && !assignment && !parens &&
                      !(toks[k + 1].Text == QLatin1String(";") && k + 2 == toks.size());
    if (name.isEmpty() || assignment || rest || (parens && !withArgument.contains(name)) ||
        (!parens && !bare.contains(name) && !withArgument.contains(name)))
        return QStringLiteral("参照モードでは、設定を変える、または読むだけと確かめられないPRAGMA（%1）は"
                              "実行できません。")
            .arg(name);
    return {};
}

} // namespace zarn
