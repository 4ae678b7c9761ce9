#pragma once
#include "platform/sql/SqlLexer.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The reference-mode check: a statement runs in a read-only session only when every function the
// database would call for it is known to change nothing. These are the text and catalog parts; the
// connection runs the database's own expansion (PostgreSQL's plan, SQLite's program) through them.
namespace zarn
{

// A function call as written: schema (empty when unqualified), name, argument count.
struct TSqlCall {
    QString Schema;
    QString Name;
    int Args = 0;
    bool operator==(const TSqlCall &o) const { return Schema == o.Schema && Name == o.Name && Args == o.Args; }
};

// A name with the schema written before it (empty when none).
struct TSqlName {
    QString Schema;
    QString Name;
    bool operator==(const TSqlName &o) const { return Schema == o.Schema && Name == o.Name; }
};

// What one statement text holds, read as DIALECT reads it.
struct TSqlFacts {
    QString FirstWord;          // lower-cased; "(" for a parenthesised query; empty for no statement
    qsizetype InnerStart = -1;  // EXPLAIN: where the explained statement starts
    bool IntoAtTop = false;     // INTO outside parentheses (SELECT ... INTO makes a table)
    bool EscapedNames = false;  // U&"..." names, which only the server decodes
    bool Untyped = false;       // string literals, NULL or parameters, whose type the server infers
    QList<TSqlCall> Calls;      // names followed by "("
    QList<TSqlName> Operators;  // operators, with the schema of OPERATOR(schema.op)
    QList<TSqlName> Names;      // every other name (relations, types, columns, key words)
};

// Reads SQL (a typed statement, or with PLANTEXT an expression of PostgreSQL's plan, where SQL's
// own constructs are written in capitals and are no calls).
TSqlFacts ScanSql(QStringView sql, const TSqlSyntax &syntax, bool planText = false);

// True for a statement that changes rows (INSERT, UPDATE, DELETE, MERGE; SQLite's REPLACE): the
// read-only session refuses it before it runs anything, once the check has found no function that
// the plan would call (a rule may turn it into a query).
bool IsDataChange(const QString &firstWord, TSqlDialect dialect);

// The refusal for a statement whose first word read-only mode does not run at all; empty when it
// may run after the check of its functions. INNER is set to the statement EXPLAIN would run.
QString StatementKindRefusal(QStringView sql, const TSqlSyntax &syntax, QString *inner);

// PostgreSQL: collects the calls and operators of the plan EXPLAIN (VERBOSE, FORMAT JSON) gave;
// returns a refusal when the plan changes (unless DATACHANGE: left to the session) or locks rows.
QString ScanPgPlan(const QByteArray &json, TSqlFacts &facts, bool dataChange = false);

// PostgreSQL: the catalog query judging what FACTS can reach before anything is planned: its rows
// name each foreign table ('t', table) and each function not known to change nothing ('f',
// function) among what the server may run for the statement: the candidates of its calls and
// operators narrowed to the types the statement can produce, the relations it names with their
// views, rules, policies, children and stored expressions (read from the server's own trees), the
// casts, domain checks, input and output of the types reached. With PLANMODE (the calls and
// operators of a plan, the statement's names) a call with no candidate is named too (it cannot be
// judged); DATACHANGE adds assignment casts and column defaults.
QString PgJudgeSql(const TSqlFacts &facts, bool planMode, bool dataChange = false);

// SQLite: true when NAME (lower-case, as EXPLAIN's P4 gives it before "(") is a core function that
// only reads.
bool SqliteFunctionReadsOnly(const QString &name);

// SQLite: the refusal for one instruction of EXPLAIN's program (an opcode that writes, a function
// outside the core readers); empty when it reads only. With DATACHANGE the writing opcodes are left
// to the session, which refuses them before anything runs.
QString SqliteInstructionRefusal(const QString &opcode, const QString &p2, const QString &p4,
                                 bool dataChange = false);

// SQLite: the refusal for a PRAGMA statement (an assignment, or a pragma outside the readers).
QString SqlitePragmaRefusal(QStringView sql);

} // namespace zarn
