#pragma once
// One line per figure for bench/run-all.sh, which gathers them into one table:
//   RESULT <tab> figure <tab> value <tab> yardstick <tab> yardstick value <tab> ratio <tab> target <tab> 1|0
// A figure is either a ratio against a yardstick measured in the same run, or a value against a
// fixed limit.
#include <QFile>
#include <QString>
#include <cstdio>

namespace bench
{

// Passes when VALUE <= LIMIT x YARD; UNIT is printed after both values.
inline bool Ratio(const QString &figure, double value, const QString &yardstick, double yard, double limit,
                  const char *unit = "ms")
{
    const double ratio = yard > 0 ? value / yard : 1e9;
    const bool ok = ratio <= limit;
    std::printf("RESULT\t%s\t%.1f %s\t%s\t%.1f %s\t%.2f\t<= %g x\t%d\n", qPrintable(figure), value, unit,
                qPrintable(yardstick), yard, unit, ratio, limit, ok ? 1 : 0);
    std::fflush(stdout);
    return ok;
}

// Passes when VALUE <= LIMIT.
inline bool Limit(const QString &figure, double value, const char *unit, double limit, const QString &target)
{
    const bool ok = value <= limit;
    std::printf("RESULT\t%s\t%.1f %s\t-\t-\t-\t%s\t%d\n", qPrintable(figure), value, unit, qPrintable(target),
                ok ? 1 : 0);
    std::fflush(stdout);
    return ok;
}

// Peak memory against the data layer's rule: at most 1.5 x the payload + 40 MB.
inline bool Memory(const QString &figure, double peakMb, double payloadMb)
{
    const double limit = 1.5 * payloadMb + 40;
    const bool ok = peakMb <= limit;
    std::printf("RESULT\t%s\t%.1f MB\tpayload\t%.1f MB\t-\t<= 1.5 x payload + 40 MB (%.0f MB)\t%d\n",
                qPrintable(figure), peakMb, payloadMb, limit, ok ? 1 : 0);
    std::fflush(stdout);
    return ok;
}

// Resident memory of this process now (VmRSS) and at its peak (VmHWM), in MB.
inline double ProcMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
inline double RssMb()
{
    return ProcMb("VmRSS:");
}
inline double PeakMb()
{
    return ProcMb("VmHWM:");
}

} // namespace bench
