/*
 * Helpers that run SQL outside the program's windows: they open a connection with the test login
 * when the data source is PostgreSQL, read a single value, or run editor text statement by
 * statement and describe each outcome as text lines.
 */
#include "DbFixture.h"

#include "TestEnv.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Errors.h"
#include "workspace/SqlStatements.h"

namespace ZarnTest
{

void Connect(zarn::TConnection &c, const QString &dsn, bool readOnly)
{
    // Only a PostgreSQL data source gets the test user and password; any other one opens with both
    // empty.
    bool pg = IsPgDsn(dsn);
    c.Open(dsn, pg ? PgUser() : QString(), pg ? PgPassword() : QString(), readOnly);
}

QString QueryValue(const QString &dsn, const QString &sql)
{
    // A fresh connection each call, closed when the function returns, so the value is what a
    // separate session sees.
    zarn::TConnection c;
    Connect(c, dsn);
    zarn::TQuery q(&c);
    q.SQL() << sql;
    q.Open();
    return q.Eof() ? QString() : q.Fields(0)->AsString();
}

QStringList RunLikeEditor(zarn::TConnection &c, const QStringList &lines)
{
    QStringList out;
    for (const QStringList &statement : zarn::CutSqlStatements(lines)) {
        zarn::TQuery q(&c);
        q.SetSQL(statement);
        try {
            // The statement's kind alone chooses between opening it as a result set and executing
            // it for a changed-row count.
            if (zarn::SqlKindOf(statement, true, nullptr) == zarn::skQuery) {
                q.Open();
                QStringList names;
                for (int i = 0; i < q.FieldCount(); ++i)
                    names << q.Fields(i)->FieldName();
                out << names.join(u'|');
                for (; !q.Eof(); q.Next()) {
                    QStringList values;
                    for (int i = 0; i < q.FieldCount(); ++i)
                        values << (q.Fields(i)->IsNull() ? QStringLiteral("(null)")
                                                         : q.Fields(i)->AsString());
                    out << values.join(u'|');
                }
            } else {
                out << QStringLiteral("changed %1").arg(q.ExecSQL());
            }
        } catch (const zarn::EZarnError &e) {
            out << QStringLiteral("error: ") + e.Message();
        }
        // Every statement ends with "/", the failing ones too; for example "SELECT 1 AS a" gives
        // "a", "1", "/".
        out << QStringLiteral("/");
    }
    return out;
}

} // namespace ZarnTest
