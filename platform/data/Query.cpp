#include "Query.h"

#include "Connection.h"
#include "Record.h"
#include "platform/ui/Errors.h"

namespace zarn {

class TStatement {};

TQuery::TQuery(TConnection *connection, QObject *parent) : TDataSet(parent), FConnection(connection) {}
TQuery::~TQuery() = default;
void TQuery::Open() { throw EZarnError(QStringLiteral("未実装")); }
void TQuery::Close() { TDataSet::Close(); }
int TQuery::ExecSQL() { throw EZarnError(QStringLiteral("未実装")); }
bool TQuery::DoFetch(int, std::vector<TRecord *> &) { return false; }
void TQuery::DoPostInsert(const TRecord &) {}
void TQuery::DoPostUpdate(const TRecord &, const TRecord &) {}
void TQuery::DoDelete(const TRecord &) {}

} // namespace zarn
