#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

// The SQL texts sent to the Oracle data dictionary, its plan table and its compile commands.
// Each builder returns the query's lines; the caller joins them with CR LF.
namespace zarn
{

// 'value' with every single quote doubled.
QString SqlStringLiteral(const QString &value);
// "name" with every double quote doubled.
QString SqlQuotedIdentifier(const QString &name);

// Column definitions of a table for the DESC statement.
QStringList BuildColumnDefSql(const QString &tableName);

// Table information window; PREFIX is the dictionary view prefix "USER" or "ALL".
QStringList BuildTableListSql(const QString &prefix);
QStringList BuildTableColumnsSql(const QString &prefix, const QString &tableName);
QStringList BuildIndexListSql(const QString &prefix, const QString &tableName);
QStringList BuildIndexColumnsSql(const QString &prefix, const QString &indexName);

// Stored programs window.
// The object types the list shows, and the only ones a compile command accepts.
const QStringList &StoredProgramTypes();
QStringList BuildStoredListSql();
QStringList BuildSourceSql(const QString &name, const QString &type);
// ALTER <type> "<name>" COMPILE, or ALTER PACKAGE "<name>" COMPILE BODY for a package body.
// Throws EZarnError for a type outside StoredProgramTypes().
QStringList BuildCompileSql(const QString &type, const QString &name);

// Execution plan. The statement identifier is a string literal: 'ZARN' and the tick count.
QString PlanStatementId(uint32_t tick);
// The EXPLAIN PLAN line in front of the statement's lines.
QStringList BuildExplainSql(const QString &statementId, const QStringList &statement);
QStringList BuildPlanSql(const QString &statementId);
// The command that removes the plan rows of STATEMENTID from PLAN_TABLE.
QStringList BuildPlanDeleteSql(const QString &statementId);

} // namespace zarn
