#include "Table.h"

#include "platform/ui/Errors.h"

namespace zarn {

void TTable::Open() { throw EZarnError(QStringLiteral("未実装")); }
void TTable::Close()
{
    FActive = false;
    FFieldDefs.clear();
    FPrimaryKey.clear();
    FIndexDefs.clear();
}

} // namespace zarn
