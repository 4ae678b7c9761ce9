#include "results/DataSearch.h"

#include "results/ProgressScope.h"

namespace zarn
{

QString AnsiUpperCase(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper)
        c = c.toUpper();
    return upper;
}

bool SearchTextMatches(const QString &text, const QString &pattern, bool exact)
{
    if (exact)
        return text == pattern;
    return !text.isEmpty() && text.contains(pattern);
}

int SearchData(TDataSet *dataSet, const TDataSearchCriteria &criteria, int currentColumn, bool forward,
               TProgress *progress)
{
    if (!dataSet || !dataSet->Active() || criteria.FindText.isEmpty())
        return -1;
    const int n = dataSet->FieldCount();
    if (n == 0)
        return -1;
    const int cur = qBound(0, currentColumn, n - 1);
    const QString pattern = criteria.MatchCase ? criteria.FindText : AnsiUpperCase(criteria.FindText);
    const bool names = criteria.FindArea == faColumnNames;

    auto matches = [&](int k) {
        const TField *field = dataSet->Fields(k);
        const QString text = names ? field->DisplayName() : field->AsString();
        return SearchTextMatches(criteria.MatchCase ? text : AnsiUpperCase(text), pattern, criteria.ExactMatch);
    };
    // The columns beside the current one, in the search's direction; empty at the edge.
    const int besideFrom = forward ? cur + 1 : cur - 1;
    const int besideTo = forward ? n - 1 : 0;
    const int step = forward ? 1 : -1;
    auto scan = [&](int from, int to) {
        if (forward ? from > to : from < to)
            return -1;
        for (int k = from;; k += step) {
            if (matches(k))
                return k;
            if (k == to)
                return -1;
        }
    };

    if (criteria.FindArea != faAllRecords)
        return scan(besideFrom, besideTo);

    TProgressScope run(progress, QStringLiteral("データ検索中"), -1);
    // The grid follows the record where the search stops, not every record it passes.
    TControlsDisabled hold(dataSet);
    int count = 0;
    // The current record first: the columns beside the current one, unless the search keeps to the
    // current column (the current cell itself is never tested). Its test does not depend on the
    // end-of-data flags, which also stand set on a current record after opening or a move to the
    // first or last record.
    if (!criteria.SelectedOnly && dataSet->CurrentIndex() >= 0 && (forward ? besideFrom <= besideTo
                                                                            : besideFrom >= besideTo)) {
        run.Step(++count);
        const int hit = scan(besideFrom, besideTo);
        if (hit >= 0)
            return hit;
    }
    const int from = criteria.SelectedOnly ? cur : (forward ? 0 : n - 1);
    const int to = criteria.SelectedOnly ? cur : (forward ? n - 1 : 0);
    for (;;) {
        if (forward) {
            dataSet->Next();
            if (dataSet->Eof())
                break;
        } else {
            dataSet->Prior();
            if (dataSet->Bof())
                break;
        }
        run.Step(++count);
        const int hit = scan(from, to);
        if (hit >= 0)
            return hit;
    }
    return -1;
}

} // namespace zarn
