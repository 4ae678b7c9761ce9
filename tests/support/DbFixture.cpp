#include "DbFixture.h"

#include "TestEnv.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"

namespace ZarnTest {

void Connect(zarn::TConnection &c, const QString &dsn, bool readOnly)
{
    bool pg = dsn == PgDsn();
    c.Open(dsn, pg ? PgUser() : QString(), pg ? PgPassword() : QString(), readOnly);
}

QString QueryValue(const QString &dsn, const QString &sql)
{
    zarn::TConnection c;
    Connect(c, dsn);
    zarn::TQuery q(&c);
    q.SQL() << sql;
    q.Open();
    return q.Eof() ? QString() : q.Fields(0)->AsString();
}

} // namespace ZarnTest
