#include "workspace/SqlStatements.h"

#include "platform/text/Cp932.h"

namespace zarn
{

namespace
{

QString LeftBytes(QStringView s, int maxBytes)
{
    qsizetype i = 0;
    int bytes = 0;
    while (i < s.size()) {
        int n = Cp932CharBytes(s, i);
        if (bytes + n > maxBytes)
            break;
        bytes += n;
        ++i;
    }
    return s.left(i).toString();
}

QString AsciiUpper(QStringView s)
{
    QString r = s.toString();
    for (QChar &c : r)
        if (c >= 'a' && c <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return r;
}

} // namespace

QString TrimControls(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b).toString();
}

QList<QStringList> CutSqlStatements(const QStringList &lines)
{
    QList<QStringList> statements;
    QStringList current;
    auto finish = [&] {
        if (!current.isEmpty())
            statements.append(current);
        current.clear();
    };
    for (const QString &raw : lines) {
        QString line = TrimControls(raw);
        if (line.isEmpty())
            continue;
        if (line == QLatin1String("/")) {
            finish();
            continue;
        }
        if (line.startsWith(QLatin1String("--")))
            continue;
        current.append(line);
    }
    finish();
    return statements;
}

uint8_t SqlKindOf(const QStringList &lines, bool notOracle, QString *descTableName)
{
    QString first = lines.isEmpty() ? QString() : AsciiUpper(TrimControls(lines.first()));
    if (first.startsWith(QLatin1String("SELECT")) || first.startsWith(QLatin1String("WITH")))
        return skQuery;
    if (first.startsWith(QLatin1String("DESC ")) && !notOracle) {
        if (descTableName)
            *descTableName = LeftBytes(QStringView(first).mid(5), 100);
        return skColumnDefs;
    }
    return skCommand;
}

QString ElapsedText(uint32_t ms)
{
    if (ms < 120000)
        return QStringLiteral("%1.%2s").arg(ms / 1000).arg(ms % 1000 / 100);
    uint32_t seconds = ms / 1000;
    auto two = [](uint32_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (ms < 3600000)
        return two(seconds / 60) + ':' + two(seconds % 60);
    return two(seconds / 3600) + ':' + two(seconds / 60 % 60) + ':' + two(seconds % 60);
}

QString LibraryPositionText(int number, int count)
{
    auto three = [](int v) { return QString::asprintf("%3.3d", v); };
    return three(number) + '/' + three(count);
}

} // namespace zarn
