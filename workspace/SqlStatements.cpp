/*
 * Formats the status bar's elapsed run time and library position texts.
 */
#include "workspace/SqlStatements.h"


namespace zarn
{

QString ElapsedText(uint32_t ms)
{
    // Below two minutes it shows whole seconds and tenths: 5432 ms gives "5.4s".
    if (ms < 120000)
        return QStringLiteral("%1.%2s").arg(ms / 1000).arg(ms % 1000 / 100);
    uint32_t seconds = ms / 1000;
    auto two = [](uint32_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (ms < 3600000)
        return two(seconds / 60) + ':' + two(seconds % 60);
    // From an hour up: 3725000 ms gives "01:02:05".
    return two(seconds / 3600) + ':' + two(seconds / 60 % 60) + ':' + two(seconds % 60);
}

QString LibraryPositionText(int number, int count)
{
    // Pads to three digits, so 7 becomes "007".
    auto three = [](int v) { return QString::asprintf("%3.3d", v); };
    return three(number) + '/' + three(count);
}

} // namespace zarn
