#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The SELECT statement of the table information window's wizard, and the texts of its searches.
namespace zarn
{

// One column of the table shown: its name, its tick and its condition text (with its own operator,
// e.g. "= 10" or "LIKE 'A%'").
struct TWizardColumn {
    QString Name;
    bool Take = false;
    QString Condition;
};

// NAME as it goes into the statement: unchanged when it is a plain identifier (letters, digits,
// "_", "$", "#" and characters outside ASCII, not starting with a digit, "$" or "#"), else as a
// quoted identifier, so that a name from the database cannot change what the statement does.
QString WizardIdentifier(const QString &name);

// "Select" and the ticked columns (or "*"), "From  " and the table, then one line per condition:
// "Where " for the first, "And   " for the others. CONDLINE receives the index of the line that
// holds the condition of column CURRENT (0-based), or -1 when that column has none.
QStringList BuildWizardSelect(const QString &table, const QList<TWizardColumn> &columns, int current,
                              int *condLine = nullptr);
// Every line is one editor line: a line break in a name or a condition becomes a blank.
// The condition line of column NAME; FIRST for the line right after "From".
QString WizardConditionLine(bool first, const QString &name, const QString &condition);

// TEXT with only the ASCII letters a to z made upper case.
QString AsciiUpperCase(const QString &text);
// True when SEARCH is not empty and stands anywhere in TEXT, the case of ASCII letters ignored.
bool ContainsAsciiNoCase(const QString &text, const QString &search);

} // namespace zarn
