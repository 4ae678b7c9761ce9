/*
 * Builds the wizard's SELECT statement line by line from a table name and its columns, quoting any
 * name that is not a plain identifier, and provides the ASCII-only upper-casing and case-blind
 * containment check used by searches.
 */
#include "browsers/SelectWizard.h"
#include "platform/sql/SqlText.h"

#include "platform/text/LineFile.h"
#include "workspace/DictSql.h"

namespace zarn
{

namespace
{

bool IsIdentStart(QChar c)
{
    // Every character above 0x7F counts as a letter.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c.unicode() > 0x7F;
}

bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$' || c == u'#';
}

} // namespace

QString WizardIdentifier(const QString &name)
{
    bool plain = !name.isEmpty() && IsIdentStart(name.front());
    for (QChar c : name)
        plain = plain && IsIdentChar(c) && c != QChar(0x3000);
    return plain ? name : SqlQuotedIdentifier(name);
}

QString WizardConditionLine(bool first, const QString &name, const QString &condition)
{
    return OneLineText((first ? QStringLiteral("Where ") : QStringLiteral("And   ")) +
                       WizardIdentifier(name) + u' ' + condition);
}

QStringList BuildWizardSelect(const QString &table, const QList<TWizardColumn> &columns, int current,
                              int *condLine)
{
    if (condLine)
        *condLine = -1;
    QStringList taken;
    for (const TWizardColumn &c : columns)
        if (c.Take)
            taken << WizardIdentifier(c.Name);
    QStringList lines;
    lines << OneLineText(QStringLiteral("Select ") +
                         (taken.isEmpty() ? QStringLiteral("*") : taken.join(QStringLiteral(" ,"))));
    lines << OneLineText(QStringLiteral("From  ") + WizardIdentifier(table));
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].Condition.isEmpty())
            continue;
        // Only the first condition finds exactly the Select and From lines before it. Example: A
        // with "= 1" and B with "> 2", current 1, give "Where A = 1", "And   B > 2" and condLine
        // 3.
        lines << WizardConditionLine(lines.size() == 2, columns[i].Name, columns[i].Condition);
        if (i == current && condLine)
            *condLine = int(lines.size()) - 1;
    }
    return lines;
}

QString AsciiUpperCase(const QString &text) { return AsciiUpper(text); }

bool ContainsAsciiNoCase(const QString &text, const QString &search)
{
    // An empty search is never found.
    return !search.isEmpty() && AsciiUpperCase(text).contains(AsciiUpperCase(search));
}

} // namespace zarn
