#pragma once
#include "platform/sql/SqlText.h"

#include <QString>
#include <cstdint>

// The texts the status bar shows during a run; the rules that cut the editor text into statements
// and classify them are the SQL text module's (platform/sql/SqlText.h).
namespace zarn
{

// The elapsed time of a run: "5.4s" below two minutes, "02:05" below an hour, else "01:02:05".
QString ElapsedText(uint32_t ms);

// The library position: the shown entry's number and the number of entries, three digits each.
QString LibraryPositionText(int number, int count);

} // namespace zarn
