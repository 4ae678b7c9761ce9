/*
 * Hooks the connection's SQL translator so that each text is logged in FSent, translated when
 * FTranslate is set, and logged again in FTranslated, so the two lists grow in step; the
 * destructor unhooks it.
 */
#include "OraSession.h"

#include "OraTranslate.h"
#include "platform/data/Connection.h"

namespace ZarnOra
{

TOraSession::TOraSession(zarn::TConnection &connection, bool translate)
    : FConnection(connection), FTranslate(translate)
{
    FConnection.SetSqlTranslator([this](const QString &sql) {
        FSent.append(sql);
        QString out = FTranslate ? TranslateOracleSql(sql) : sql;
        FTranslated.append(out);
        return out;
    });
}

TOraSession::~TOraSession()
{
    // The reference is used here, so the connection must outlive the session.
    FConnection.SetSqlTranslator({});
}

void TOraSession::Clear()
{
    FSent.clear();
    FTranslated.clear();
}

} // namespace ZarnOra
