/*
 * The result grid's record operations: text rules that split lines and tab-separated clipboard
 * text with quoted cells, loops that select, copy and paste records through the data set, progress
 * and status callbacks of a TRecordOpsEnv, duplication of the current record, and the mapping of
 * grid keys to commands. Each loop runs inside a TProgressScope and under a TControlsDisabled hold
 * on the data set, so the progress ends however the loop is left. Copy writes a header line of
 * visible display names, and paste skips a first line that matches those names.
 */
#include "RecordOps.h"

#include "CopyText.h"
#include "ProgressScope.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"

#include <QVariant>
#include <algorithm>
#include <vector>

namespace zarn {

namespace {

// Ends the header and each copied record.
const QString CrLf = QStringLiteral("\r\n");

// Calls the progress protocol and ends the run however the loop is left.
using TProgressRun = TProgressScope;

// Status is optional; without it nothing is reported.
void WriteStatus(const TRecordOpsEnv &env, const QString &text)
{
    if (env.Status)
        env.Status(text);
}

// Positions of the fields whose columns are visible.
std::vector<int> VisibleFields(const TRecordOpsEnv &env)
{
    return VisibleFieldPositions(env.DataSet, env.ColumnVisible);
}

void ShowInformation(const QString &text)
{
    TPrompt::Instance().Information(QStringLiteral("情報"), text);
}

} // namespace

// --- text rules ---

void SplitLine(QStringList &list, QChar delimiter, const QString &line)
{
    // The list is cleared first, and n delimiters always give n+1 items: with ',' an empty line
    // gives one empty item, and "a,,b" gives "a", "", "b".
    list.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(delimiter, from);
        if (at < 0)
            break;
        list.append(line.mid(from, at - from));
        from = at + 1;
    }
    list.append(line.mid(from));
}

// CR, LF or CR LF each end one line. A trailing break adds no empty line, so "a\r\nb\n" gives "a",
// "b", while "a\n\nb" gives "a", "", "b"; empty text gives no lines.
QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// A cell is quoted only when it starts with a quote or holds TAB, CR or LF, and inner quotes are
// doubled. So a"b stays as it is, while "x becomes """x".
QString ClipboardCell(const QString &text)
{
    if (!text.startsWith(u'"') && !text.contains(u'\t') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// TAB separates cells and CR, LF or CR LF ends a record. A cell that starts with a quote but whose
// closing quote is not followed by TAB, a break or the end is read raw with its quotes, so "ab"c
// gives "ab"c; the same holds when the closing quote never comes.
QList<QStringList> SplitClipboardRecords(const QString &text)
{
    QList<QStringList> records;
    const qsizetype n = text.size();
    const auto endsCell = [&](qsizetype at) {
        return at >= n || text.at(at) == u'\t' || text.at(at) == u'\r' || text.at(at) == u'\n';
    };
    QStringList cells;
    qsizetype i = 0;
    while (i < n) {
        QString cell;
        bool quoted = false;
        if (text.at(i) == u'"') {
            // A quoted cell only when its closing quote ends the cell.
            QString value;
            qsizetype j = i + 1;
            while (j < n) {
                if (text.at(j) != u'"') {
                    value += text.at(j++);
                    continue;
                }
                if (j + 1 < n && text.at(j + 1) == u'"') {
                    value += u'"';
                    j += 2;
                    continue;
                }
                if (endsCell(j + 1)) {
                    quoted = true;
                    cell = value;
                    i = j + 1;
                }
                break;
            }
        }
        if (!quoted) {
            const qsizetype start = i;
            while (!endsCell(i))
                ++i;
            cell = text.mid(start, i - start);
        }
        cells.append(cell);
        // The last cell had no terminator; its record is added after the loop.
        if (i >= n)
            break;
        const QChar c = text.at(i++);
        if (c == u'\t') {
            if (i == n) // a TAB at the very end gives a last empty cell
                cells.append(QString());
            continue;
        }
        // CR LF counts as one break. A break at the very end adds no empty record, so "a\tb\r\n"
        // gives the single record [a, b].
        if (c == u'\r' && i < n && text.at(i) == u'\n')
            ++i;
        records.append(cells);
        cells.clear();
    }
    if (!cells.isEmpty())
        records.append(cells);
    return records;
}

// The names are quoted with the cell rule, so the line splits back into one cell per visible
// field.
QString RecordHeaderLine(const TRecordOpsEnv &env)
{
    QStringList names;
    for (int k : VisibleFields(env))
        names.append(ClipboardCell(env.DataSet->Fields(k)->DisplayName()));
    return names.join(u'\t');
}

// --- operations ---

int SelectAllRecords(const TRecordOpsEnv &env, TRecordSelection &selection)
{
    int count = 0;
    int marked = 0; // behind COUNT when a step stops the walk
    try {
        // A total of -1 is an unknown total, because the records are not counted before the walk.
        TProgressRun run(env.Progress, QStringLiteral("全レコード選択中"), -1);
        TDataSet *ds = env.DataSet;
        TControlsDisabled hold(ds);
        if (!ds)
            throw EZarnError(QStringLiteral("データセットがありません。"));
        TReadAhead ahead(ds);
        ds->First();
        while (!ds->Eof()) {
            ++count;
            run.Step(count);
            selection.Select(ds, ds->GetBookmark());
            ++marked;
            ds->Next();
        }
    } catch (...) {
        // When a step stops the walk or Select raises, the status still reports the records marked
        // so far, which is count - 1 when the step raised.
        WriteStatus(env, QString::number(marked) + QStringLiteral("件選択"));
        throw;
    }
    WriteStatus(env, QString::number(marked) + QStringLiteral("件選択"));
    return marked;
}

// With an empty selection the result is only the current field's text, with no header and no
// status; it is nullopt when no active data set exists or the field is out of range. Otherwise the
// result is a header plus one CRLF-ended line per bookmark, in the order Items() gives, and the
// cursor is left on the last bookmark.
std::optional<QString> CopyRecords(const TRecordOpsEnv &env, const TRecordSelection &selection,
                                   int currentField)
{
    TDataSet *ds = env.DataSet;
    if (!ds || !ds->Active())
        return std::nullopt;
    if (selection.IsEmpty()) {
        if (currentField < 0 || currentField >= ds->FieldCount())
            return std::nullopt;
        return ds->Fields(currentField)->AsString();
    }

    // The field pointers are fetched once rather than for every record.
    const std::vector<int> fields = VisibleFields(env);
    std::vector<const TField *> visible;
    visible.reserve(fields.size());
    for (int k : fields)
        visible.push_back(ds->Fields(k));

    QString text = RecordHeaderLine(env) + CrLf;
    int count = 0;
    {
        TProgressRun run(env.Progress, QStringLiteral("レコードコピー中"), selection.Count());
        TControlsDisabled hold(ds);
        for (const TBookmark &bookmark : selection.Items()) {
            ++count;
            run.Step(count);
            ds->GotoBookmark(bookmark);
            bool first = true;
            for (const TField *field : visible) {
                if (!first)
                    text += u'\t';
                first = false;
                text += ClipboardCell(FieldTextForCopy(field));
            }
            text += CrLf;
        }
    }
    WriteStatus(env, QString::number(count) + QStringLiteral("件コピー"));
    return text;
}

int PasteRecords(const TRecordOpsEnv &env, const QString &text)
{
    TDataSet *ds = env.DataSet;
    const QList<QStringList> lines = SplitClipboardRecords(text);
    const std::vector<int> fields = VisibleFields(env);
    // With no data set the count is 0, so every line fails the cell-count check below.
    const int fieldCount = ds ? ds->FieldCount() : 0;
    int stored = 0;
    {
        TProgressRun run(env.Progress, QStringLiteral("レコード挿入中"), int(lines.size()));
        TControlsDisabled hold(ds);
        for (int i = 0; i < lines.size(); ++i) {
            const int n = i + 1;
            run.Step(n);
            const QStringList &cells = lines.at(i);
            // One word on the clipboard is not a record.
            if (lines.size() == 1 && cells.size() == 1)
                return 0;
            // A line must carry one cell for every field of the data set, hidden ones included.
            // The first line that does not stops the paste with a message, the records already
            // stored stay, and no status is written.
            if (cells.size() != fieldCount) {
                ShowInformation(QString::number(n) +
                                QStringLiteral("レコードのデータ項目数が一致していません。"));
                return stored;
            }
            // A first line whose cells, at the positions of the visible fields, equal those
            // fields' display names is taken as a header and skipped.
            if (n == 1 && std::all_of(fields.begin(), fields.end(),
                                      [&](int k) { return cells.at(k) == ds->Fields(k)->DisplayName(); }))
                continue;
            try {
                ds->Append();
                for (int k : fields)
                    ds->Fields(k)->SetAsString(cells.at(k));
                ds->Post();
            } catch (...) {
                // The message is read before Cancel, which may raise its own error.
                const QString message = CurrentExceptionMessage();
                try {
                    // Cancel runs only when Append or SetAsString left a pending insert or edit.
                    if (ds->State() == dsInsert || ds->State() == dsEdit)
                        ds->Cancel();
                } catch (...) {
                    // The store failure is what the user must see.
                }
                ShowInformation(message + u'\r' + QStringLiteral("異常のため処理を中断しました。"));
                return stored;
            }
            ++stored;
        }
    }
    // The status is written only when every line was handled.
    WriteStatus(env, QString::number(stored) + QStringLiteral("件貼付"));
    return stored;
}

void DuplicateRecord(TDataSet *dataSet)
{
    if (!dataSet || !dataSet->Active())
        return;
    // Refused before the cursor moves to where the copy would go.
    const QString refusal = dataSet->ModifyRefusal();
    if (!refusal.isEmpty())
        throw EZarnError(refusal);
    // The field's exact text carries every digit the database gave (fractions of a second, long
    // numbers, NaN) and a date-time's offset and era; binary values go as bytes and NULL stays NULL.
    const int count = dataSet->FieldCount();
    // All values are read before the cursor moves away from the source record.
    QList<QVariant> values;
    values.reserve(count);
    for (int k = 0; k < count; ++k) {
        const TField *field = dataSet->Fields(k);
        // A number the database gives (an identity) is its to give again.
        if (field->IsNull() || dataSet->NumberedByDatabase(k))
            values.append(QVariant());
        else if (IsBinaryFieldType(field->DataType()))
            values.append(field->Value());
        else
            values.append(field->WholeText());
    }
    // The copy is placed after Next. Past the last record Eof holds and the copy is appended;
    // otherwise it is an Insert at the record reached.
    dataSet->Next();
    if (dataSet->Eof())
        dataSet->Append();
    else
        dataSet->Insert();
    try {
        for (int k = 0; k < count; ++k)
            dataSet->Fields(k)->SetValue(values.at(k));
    } catch (...) {
        // No half-filled copy is left to be stored when the user moves on.
        try {
            dataSet->Cancel();
        } catch (...) {
            // The failure to copy is what the user must see.
        }
        throw;
    }
}

// --- keys ---

TGridKeyAction GridKeyAction(int key, Qt::KeyboardModifiers modifiers, bool queryOpen, bool multiSelect)
{
    // Only Shift, Ctrl, Alt and Meta count, so, for example, the keypad flag does not spoil a
    // match.
    const Qt::KeyboardModifiers state =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    TGridKeyAction action;
    // The Ctrl key's own press may arrive with or without its modifier set.
    const bool ctrl = state == Qt::ControlModifier || (key == Qt::Key_Control && state == Qt::NoModifier);
    if (ctrl) {
        switch (key) {
        case Qt::Key_Control:
            // Multi-select is switched on only with an open query and only when it is not already
            // on.
            if (queryOpen && !multiSelect)
                action.Command = TGridCommand::MultiSelectOn;
            return action;
        case Qt::Key_A:
            action.Command = TGridCommand::SelectAll;
            return action;
        case Qt::Key_C:
            action.Command = TGridCommand::Copy;
            return action;
        case Qt::Key_V:
            action.Command = TGridCommand::Paste;
            return action;
        case Qt::Key_F:
            if (queryOpen)
                action.Command = TGridCommand::Find;
            return action;
        case Qt::Key_Tab:
            action.Command = TGridCommand::FocusEditor;
            return action;
        case Qt::Key_Insert:
            action.Command = TGridCommand::Duplicate;
            return action;
        case Qt::Key_Delete:
            // Ctrl+Delete gives no command and, unlike other Ctrl chords, leaves multi-select as
            // it is.
            return action;
        default:
            // Any other Ctrl chord switches an active multi-select off.
            action.MultiSelectOff = multiSelect;
            return action;
        }
    }
    // Every key without Ctrl ends multi-select. F3 alone searches forward and Shift+F3 searches
    // backward; F3 with any other modifiers does nothing.
    action.MultiSelectOff = multiSelect;
    if (key == Qt::Key_F3) {
        if (state == Qt::NoModifier)
            action.Command = TGridCommand::SearchForward;
        else if (state == Qt::ShiftModifier)
            action.Command = TGridCommand::SearchBackward;
    }
    return action;
}

} // namespace zarn
