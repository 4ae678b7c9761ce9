#include "Connection.h"

#include "platform/ui/Errors.h"

namespace zarn {

TConnection::TConnection() = default;
TConnection::~TConnection() { Close(); }

QString TConnection::BuildConnectionString(const QString &dataSource, const QString &user,
                                           const QString &password)
{
    auto quote = [](const QString &v) {
        QString t = v;
        t.replace(QLatin1Char('}'), QLatin1String("}}"));
        return QLatin1Char('{') + t + QLatin1Char('}');
    };
    QStringList parts;
    if (!dataSource.isEmpty())
        parts << QStringLiteral("DSN=") + quote(dataSource);
    if (!user.isEmpty())
        parts << QStringLiteral("UID=") + quote(user);
    if (!password.isEmpty())
        parts << QStringLiteral("PWD=") + quote(password);
    return parts.join(QLatin1Char(';'));
}

void TConnection::Open(const QString &, const QString &, const QString &, bool)
{
    throw EZarnError(QStringLiteral("未実装"));
}
void TConnection::Close() {}
bool TConnection::Connected() const { return FConnected; }
void TConnection::BeginTrans() {}
void TConnection::CommitTrans() {}
void TConnection::RollbackTrans() {}
int TConnection::Execute(const QString &) { throw EZarnError(QStringLiteral("未実装")); }
QStringList TConnection::GetTableNames(bool) { return {}; }
QString TConnection::TranslateSql(const QString &sql) { return sql; }
void TConnection::CheckConnected() const {}

} // namespace zarn
