/*
 * Builds the Oracle SQL the windows send, each text as a list of lines: dictionary queries,
 * compile commands and the execution plan statements. Caller names and values pass through
 * SqlStringLiteral or SqlQuotedIdentifier, while the dictionary prefix and a checked compile type
 * are pasted in as they are. The three plan builders match rows by the identifier from
 * PlanStatementId, so all three must be given the same one.
 */
#include "DictSql.h"

#include "platform/ui/Errors.h"

namespace zarn
{

QString SqlStringLiteral(const QString &value)
{
    // replace works in place, hence the copy; O'Neil becomes 'O''Neil'.
    QString v = value;
    return '\'' + v.replace('\'', QStringLiteral("''")) + '\'';
}

QString SqlQuotedIdentifier(const QString &name)
{
    QString v = name;
    return '"' + v.replace('"', QStringLiteral("\"\"")) + '"';
}

// X lists the table's columns owned by the user or SYS. Y gives column positions in the index
// named like one primary key constraint of the table. The outer join (+) leaves PK empty outside
// the key and gives PK1, PK2 inside it.
QStringList BuildColumnDefSql(const QString &tableName)
{
    const QString t = SqlStringLiteral(tableName);
    return {
        "SELECT ",
        "X.ID, ",
        "SUBSTR(DECODE(Y.COLUMN_NAME,NULL,NULL,'PK'||TO_CHAR(Y.ID) ),1,4) PK, ",
        "X.COLUMN_NAME, ",
        "X.TYPE, ",
        "X.LENGTH, ",
        "X.NotNull ",
        "FROM ",
        "( ",
        "SELECT  COLUMN_ID as ID, ",
        "COLUMN_NAME, ",
        "DATA_TYPE as TYPE, ",
        "SUBSTR(DECODE(SUBSTR(DATA_TYPE,1,1) ",
        ",'D',NULL ",
        ",'N',TO_CHAR(DATA_PRECISION)||DECODE(DATA_SCALE,NULL,NULL,'0',NULL,','||TO_CHAR(DATA_SCALE)) ",
        ",DATA_LENGTH) ",
        ",1,5) as LENGTH, ",
        "DECODE(NULLABLE,'N','NOT NULL',NULL) as NotNull ",
        "FROM ALL_TAB_COLUMNS ",
        "WHERE TABLE_NAME =" + t + " ",
        "AND   OWNER IN ((SELECT USERNAME FROM USER_USERS),'SYS') ",
        ") X, ",
        "( ",
        "SELECT  COLUMN_POSITION AS ID, ",
        "COLUMN_NAME ",
        "FROM    ALL_IND_COLUMNS ",
        "WHERE   INDEX_OWNER IN ((SELECT USERNAME FROM USER_USERS),'SYS') ",
        "AND     INDEX_NAME =( ",
        "SELECT CONSTRAINT_NAME ",
        "FROM   ALL_CONSTRAINTS ",
        "WHERE  CONSTRAINT_TYPE ='P'  ",
        "AND    TABLE_NAME = " + t + " ",
        "AND    ROWNUM =1 ",
        ") ",
        ") Y ",
        "WHERE X.COLUMN_NAME = Y.COLUMN_NAME(+) ",
        "ORDER BY X.ID ",
    };
}

// USER gives USER_TABLES and USER_VIEWS; UNION drops repeated names.
QStringList BuildTableListSql(const QString &prefix)
{
    return {
        "SELECT TABLE_NAME", "FROM  " + prefix + "_TABLES", "UNION",
        "SELECT VIEW_NAME",  "FROM  " + prefix + "_VIEWS",
    };
}

// DUMMY stands where BuildColumnDefSql has PK, keeping the column positions alike. LENGTH is empty
// for D types, precision and nonzero scale for N types (10,2 or 10), else DATA_LENGTH, cut to 5
// characters.
QStringList BuildTableColumnsSql(const QString &prefix, const QString &tableName)
{
    return {
        "SELECT  COLUMN_ID as ID, ",
        "NULL as DUMMY ,",
        "COLUMN_NAME, ",
        "DATA_TYPE as TYPE, ",
        "SUBSTR(DECODE(SUBSTR(DATA_TYPE,1,1) ",
        ",'D',NULL ",
        ",'N',TO_CHAR(DATA_PRECISION)||DECODE(DATA_SCALE,NULL,NULL,'0',NULL,','||TO_CHAR(DATA_SCALE)) ",
        ",DATA_LENGTH) ",
        ",1,5) as LENGTH, ",
        "DECODE(NULLABLE,'N',NULL,'可') as NotNull ",
        "FROM   " + prefix + "_TAB_COLUMNS ",
        "WHERE   TABLE_NAME =" + SqlStringLiteral(tableName) + " ",
        "ORDER BY 1 ",
    };
}

// The type comes from a constraint of the same name, so an index made for no constraint gets it
// empty.
QStringList BuildIndexListSql(const QString &prefix, const QString &tableName)
{
    return {
        "SELECT z.INDEX_NAME,z.UNIQUENESS, (SELECT a.CONSTRAINT_TYPE FROM USER_CONSTRAINTS a WHERE "
        "a.CONSTRAINT_NAME=z.INDEX_NAME) as type ",
        "FROM  " + prefix + "_INDEXES z ",
        "WHERE  z.TABLE_NAME =" + SqlStringLiteral(tableName) + " ",
        "ORDER BY 1",
    };
}

QStringList BuildIndexColumnsSql(const QString &prefix, const QString &indexName)
{
    return {
        "SELECT  COLUMN_NAME,COLUMN_POSITION ",
        "FROM  " + prefix + "_IND_COLUMNS ",
        "WHERE   INDEX_NAME =" + SqlStringLiteral(indexName) + " ",
        "ORDER BY 2",
    };
}

// BuildStoredListSql writes the same five types into its own filter; the two lists must be kept
// alike.
const QStringList &StoredProgramTypes()
{
    static const QStringList types = {"PACKAGE", "PACKAGE BODY", "FUNCTION", "PROCEDURE", "TRIGGER"};
    return types;
}

QStringList BuildStoredListSql()
{
    return {
        "SELECT OBJECT_NAME,STATUS ,OBJECT_TYPE,TO_CHAR(LAST_DDL_TIME,'YYYY/MM/DD HH24:MI:SS') as LAST_UPD",
        "FROM   USER_OBJECTS",
        "WHERE  OBJECT_TYPE IN ('PACKAGE','PACKAGE BODY','FUNCTION','PROCEDURE','TRIGGER')",
        "ORDER BY 1,3",
    };
}

QStringList BuildSourceSql(const QString &name, const QString &type)
{
    return {
        "SELECT TEXT",
        "FROM   USER_SOURCE",
        "WHERE  NAME = " + SqlStringLiteral(name),
        "AND    TYPE = " + SqlStringLiteral(type),
        "ORDER BY LINE",
    };
}

QStringList BuildCompileSql(const QString &type, const QString &name)
{
    // The type is pasted into the command as keywords, so only the known ones may pass.
    if (!StoredProgramTypes().contains(type))
        throw EZarnError(QStringLiteral("コンパイルできないオブジェクトタイプです: ") + type);
    // Oracle compiles a package body through ALTER PACKAGE with COMPILE BODY, not through an ALTER
    // command of its own.
    if (type == QLatin1String("PACKAGE BODY"))
        return {"ALTER PACKAGE " + SqlQuotedIdentifier(name) + " COMPILE BODY"};
    return {"ALTER " + type + ' ' + SqlQuotedIdentifier(name) + " COMPILE"};
}

QString PlanStatementId(uint32_t tick)
{
    // Tick 12345 gives 'ZARN12345', quotes included, so the plan builders paste it unchanged.
    return "'ZARN" + QString::number(tick) + '\'';
}

QStringList BuildExplainSql(const QString &statementId, const QStringList &statement)
{
    return QStringList{"EXPLAIN PLAN SET STATEMENT_ID=" + statementId + " FOR "} + statement;
}

QStringList BuildPlanDeleteSql(const QString &statementId)
{
    return {"DELETE FROM PLAN_TABLE WHERE STATEMENT_ID=" + statementId};
}

QStringList BuildPlanSql(const QString &statementId)
{
    // Walks down from the root row (id 0) within this statement's rows only. Lower rows show
    // level.position, indented 3 spaces per level under the root, e.g. '   2.1'. NVL gives a space
    // for rows without predicates.
    return {
        "SELECT DECODE(id,0,'', LPAD(' ',3*(level-1))||level||'.'||position)||' '||operation||' "
        "'||options||' "
        "'||object_name||' '|| object_type QUERY",
        ",TO_CHAR(COST)",
        ",NVL(ACCESS_PREDICATES,' ')",
        "FROM PLAN_TABLE",
        "CONNECT BY PRIOR id=parent_id AND statement_id=" + statementId,
        "START WITH id=0 AND statement_id=" + statementId,
    };
}

} // namespace zarn
