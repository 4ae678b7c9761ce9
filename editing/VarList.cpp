#include "editing/VarList.h"

#include "platform/text/Cp932.h"
#include "workspace/Substitute.h"

#include <algorithm>

namespace zarn
{

namespace
{

bool IsDelim(QChar c)
{
    return Delims.contains(c);
}

// Without an end keyword the nearest delimiter is looked for below this 1-based byte position only.
constexpr qsizetype DelimSearchLimit = 99999;

// Index of the first delimiter of T at or after FROM, -1 when none (or only beyond the limit).
qsizetype NextDelim(const QString &t, qsizetype from)
{
    for (qsizetype i = from; i < t.size(); ++i) {
        if (!IsDelim(t[i]))
            continue;
        // A character takes at most two bytes: short texts never reach the limit.
        if (i + 1 >= DelimSearchLimit ||
            (2 * i + 1 >= DelimSearchLimit && Cp932Length(QStringView(t).left(i)) + 1 >= DelimSearchLimit))
            return -1;
        return i;
    }
    return -1;
}

} // namespace

QString VarName(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString VarValue(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

qsizetype VarIndexOfName(const QStringList &values, const QString &name)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        const qsizetype eq = values[i].indexOf(u'=');
        if (eq >= 0 && QStringView(values[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype VarIndexOfExactName(const QStringList &values, const QString &name)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        const qsizetype eq = values[i].indexOf(u'=');
        if (eq >= 0 && QStringView(values[i]).left(eq) == name)
            return i;
    }
    return VarIndexOfName(values, name);
}

void SortVarList(QStringList &values)
{
    std::stable_sort(values.begin(), values.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

QStringList ExtractVariableNames(const QStringList &lines, const QString &start, const QString &end)
{
    QStringList found;
    if (start.isEmpty())
        return found;
    for (const QString &line : lines) {
        QString word;
        // The blank in front makes a keyword at the line's start count.
        QString t = QLatin1Char(' ') + line;
        while (!t.isEmpty()) {
            const qsizetype p = t.indexOf(start, 0, Qt::CaseSensitive);
            if (p < 0)
                break;
            const qsizetype after = p + start.size();
            if (p > 0 && !IsDelim(t[p - 1])) {
                t = t.mid(after);
                continue;
            }
            if (!end.isEmpty()) {
                const qsizetype q = t.indexOf(end, after, Qt::CaseSensitive);
                if (q >= 0) {
                    word = t.mid(p, q + end.size() - p);
                    t = t.mid(q + end.size());
                } else {
                    t.clear(); // the rest of the line is given up; an earlier word stays
                }
            } else {
                const qsizetype d = NextDelim(t, after);
                if (d >= 0) {
                    word = t.mid(p, d - p);
                    t = t.mid(d + 1);
                } else {
                    word = t.mid(p);
                    t.clear();
                }
            }
            if (!word.isEmpty())
                found << word;
        }
    }
    return found;
}

} // namespace zarn
