#pragma once
#include <QString>

// Rewrites Oracle SQL into SQL that PostgreSQL runs on the Oracle stand-in (tests/oracle/oraemu.sql),
// by general rules for what no view or function can make PostgreSQL parse:
//   - "(+)" outer-join marks in a WHERE clause become LEFT JOINs of the marked table;
//   - ROWNUM limits in a WHERE clause become LIMIT, ROWNUM in a select list row_number();
//   - CONNECT BY [PRIOR] ... [START WITH ...] with LEVEL becomes a recursive query in hierarchical order;
//   - EXPLAIN PLAN [SET STATEMENT_ID = '...'] FOR <statement> fills PLAN_TABLE from PostgreSQL's plan;
//   - ALTER <type> <name> COMPILE [BODY] compiles a stored program of the fixture;
//   - MINUS becomes EXCEPT, and the labels of the outermost select list are Oracle's upper-case ones.
// Anything else passes unchanged.
namespace ZarnOra
{

// Throws zarn::EZarnError when a construct is recognised but cannot be rewritten.
QString TranslateOracleSql(const QString &sql);

} // namespace ZarnOra
