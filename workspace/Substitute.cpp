#include "workspace/Substitute.h"

#include "platform/text/LineFile.h"

namespace zarn
{

const QString Delims = QStringLiteral(" <>=,()/*-+\t");

namespace
{

bool IsDelim(QChar c)
{
    return Delims.contains(c);
}

bool HasName(const QStringList &list, const QString &name)
{
    for (const QString &s : list) {
        const qsizetype eq = s.indexOf(u'=');
        if (eq >= 0 && QStringView(s).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// One variable's pass over TEXT; true when at least one occurrence was replaced. The value put in is
// never searched again by the same variable.
bool ReplaceOne(QString &text, const QString &name, const QString &value)
{
    QString handled;
    bool replaced = false;
    qsizetype from = 0;
    while (!text.isEmpty()) {
        const qsizetype at = text.indexOf(name, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const qsizetype end = at + name.size();
        const bool startOk = at == 0 || IsDelim(text[at - 1]);
        const bool endOk = end == text.size() || IsDelim(text[end]);
        if (!startOk || !endOk) {
            from = at + 1;
            continue;
        }
        handled += QStringView(text).left(at);
        // A line break in the value would start a line of its own in the statement.
        handled += value.isEmpty() ? QStringLiteral("NULL") : OneLineText(value);
        text = text.mid(end);
        from = 0;
        replaced = true;
    }
    if (replaced)
        text = handled + text;
    return replaced;
}

} // namespace

void SubstituteVariables(const QStringList &valuesList, bool collectOnly, QStringList &lines,
                         const QStringList &editorLines)
{
    if (valuesList.isEmpty())
        return;
    const QStringList source = collectOnly ? editorLines : lines;
    for (qsizetype i = 0; i < source.size(); ++i) {
        QString work = source[i];
        for (const QString &var : valuesList) {
            const qsizetype eq = var.indexOf(u'=');
            if (eq <= 0)
                continue; // no name: never applied
            const QString name = var.left(eq);
            if (ReplaceOne(work, name, var.mid(eq + 1)) && collectOnly && !HasName(lines, name))
                lines.append(var);
        }
        if (!collectOnly)
            lines[i] = work;
    }
}

} // namespace zarn
