// The main window's record operations: the result grid's keys, selecting, copying, pasting and
// duplicating records.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/data/Waiting.h"
#include "platform/data/RecordSelection.h"
#include "platform/editor/Editor.h"
#include "results/CopyText.h"
#include "results/RecordOps.h"
#include "results/ProgressWindow.h"
#include "workspace/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <optional>

namespace
{

// The progress protocol on the progress window, each run one guarded long operation: a second one
// started from the events processed at a refresh is refused.
class TGuardedProgress : public zarn::TProgress
{
public:
    // A run exists only when Form7 does; without one, Step and Wait do nothing.
    void Start(const QString &caption, int total) override
    {
        if (Form7)
            FRun.emplace(*Form7, caption, total);
    }
    void Step(int count) override
    {
        if (FRun)
            Form7->StepProgress(count);
    }
    // Dropping the TRun is what ends the run on the progress window.
    void End() override { FRun.reset(); }
    void Wait(int count) override
    {
        if (FRun)
            Form7->WaitProgress(count);
    }

private:
    // Present from Start until End.
    std::optional<TForm7::TRun> FRun;
};

// A single function-local instance, handed by RecordOpsEnv to every record operation.
TGuardedProgress &RecordProgress()
{
    static TGuardedProgress progress;
    return progress;
}

// True when a long operation already holds the progress window; each record command then returns
// at once.
bool Refused()
{
    return Form7 && Form7->RefuseWhileBusy();
}

} // namespace

zarn::TRecordOpsEnv TForm1::RecordOpsEnv()
{
    zarn::TRecordOpsEnv env;
    env.DataSet = Query1.get();
    // Visibility is read from the grid at call time, so a column hidden after this counts as
    // hidden; the lambda holds a copy of the grid pointer.
    env.ColumnVisible = [grid = DBGrid1](int k) { return !grid->isColumnHidden(k); };
    env.Progress = &RecordProgress();
    // Unlike the Excel export's status, this one sets panel 8 without a repaint or event
    // processing.
    env.Status = [this](const QString &text) { SetStatusText(8, text); };
    return env;
}

QString TForm1::FieldTextForCopy(const zarn::TField *field) const
{
    return zarn::FieldTextForCopy(field);
}

QString TForm1::FieldTypeName(int dataType) const
{
    return zarn::FieldTypeName(dataType);
}

void TForm1::SplitLine(QStringList &list, QChar delimiter, const QString &line) const
{
    zarn::SplitLine(list, delimiter, line);
}

void TForm1::SelectAllRecords()
{
    if (Refused())
        return;
    // On success and on failure alike, the grid is told that the selection changed and follows the
    // data set; the error then passes on.
    try {
        zarn::SelectAllRecords(RecordOpsEnv(), DBGrid1->SelectedRows());
    } catch (...) {
        DBGrid1->SelectionChanged();
        DBGrid1->FollowDataSet();
        throw;
    }
    DBGrid1->SelectionChanged();
    DBGrid1->FollowDataSet();
}

void TForm1::CopyRecords()
{
    if (Refused())
        return;
    // -1 when no cell is current.
    const int column = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column() : -1;
    std::optional<QString> text;
    try {
        text = zarn::CopyRecords(RecordOpsEnv(), DBGrid1->SelectedRows(), column);
    } catch (...) {
        DBGrid1->FollowDataSet();
        throw;
    }
    DBGrid1->FollowDataSet();
    // The clipboard is set only when a text came back; an empty result leaves it as it was.
    if (text)
        QGuiApplication::clipboard()->setText(*text);
}

void TForm1::PasteRecords()
{
    if (Refused())
        return;
    // A record being edited is stored first, on its own: when it cannot be, the error says so and
    // the typed values stay, rather than being cancelled as a failed pasted record.
    if (Query1->State() == zarn::dsEdit || Query1->State() == zarn::dsInsert) {
        if (Query1->Modified())
            Query1->Post();
        else
            Query1->Cancel();
    }
    const QString text = QGuiApplication::clipboard()->text();
    try {
        zarn::PasteRecords(RecordOpsEnv(), text);
    } catch (...) {
        DBGrid1->FollowDataSet();
        throw;
    }
    DBGrid1->FollowDataSet();
}

void TForm1::PopDatCopyClick()
{
    // Nothing is duplicated on an inactive query.
    if (Refused() || !Query1->Active())
        return;
    zarn::DuplicateRecord(Query1.get());
    DBGrid1->FollowDataSet();
}

void TForm1::DBGrid1KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    const bool multiSelect = DBGrid1->Options() & dgMultiSelect;
    const zarn::TGridKeyAction action = zarn::GridKeyAction(key, shift, Query1->Active(), multiSelect);
    // Multi-select is switched off before any command runs.
    if (action.MultiSelectOff)
        DBGrid1->SetOptions(DBGrid1->Options() & ~TGridOptions(dgMultiSelect));
    // The view has meanings of its own for some of these keys (Ctrl+C and Ctrl+Insert copy the
    // cell, Ctrl+A selects every cell, Ctrl+Tab moves the cell): the commands take them.
    switch (action.Command) {
    case zarn::TGridCommand::None:
        break;
    case zarn::TGridCommand::MultiSelectOn:
        DBGrid1->SetOptions(DBGrid1->Options() | dgMultiSelect);
        break;
    case zarn::TGridCommand::SearchForward:
        // Zeroing the key marks it handled, so the view does not act on it as well.
        key = 0;
        SearchDataForward();
        break;
    case zarn::TGridCommand::SearchBackward:
        key = 0;
        SearchDataBackward();
        break;
    case zarn::TGridCommand::Find:
        key = 0;
        FindData();
        break;
    case zarn::TGridCommand::SelectAll:
        key = 0;
        SelectAllRecords();
        break;
    case zarn::TGridCommand::Copy:
        key = 0;
        CopyRecords();
        break;
    case zarn::TGridCommand::Paste:
        key = 0;
        PasteRecords();
        break;
    case zarn::TGridCommand::FocusEditor:
        key = 0;
        Memo->setFocus();
        break;
    case zarn::TGridCommand::Duplicate:
        key = 0;
        PopDatCopyClick();
        break;
    }
}

void TForm1::DBGrid1CellClick(int column)
{
    Q_UNUSED(column);
    // Any cell click ends multi-select mode.
    if (DBGrid1->Options() & dgMultiSelect)
        DBGrid1->SetOptions(DBGrid1->Options() & ~TGridOptions(dgMultiSelect));
}

void TForm1::StorePendingRecord()
{
    // The open cell editor is committed first, so its typed value counts toward Modified below.
    DBGrid1->CommitCellEditor();
    // Nothing is stored on an inactive query or outside edit and insert.
    if (!Query1->Active() || (Query1->State() != zarn::dsEdit && Query1->State() != zarn::dsInsert))
        return;
    FollowQueryTimeout();
    try {
        // The wait pump keeps the window alive while the driver stores or cancels.
        zarn::TWaitPump alive(KeepAliveWhileWaiting);
        if (Query1->Modified())
            Query1->Post();
        else
            Query1->Cancel();
    } catch (...) {
        // A dead session on a connection still marked open goes through ConnectionLost before the
        // error passes on.
        if (ODBC->Connected() && ODBC->ConnectionDead())
            ConnectionLost();
        throw;
    }
}

QString TForm1::UnstoredRecordText()
{
    // Empty unless a record being edited or inserted holds changes.
    if (!Query1->Active() || (Query1->State() != zarn::dsEdit && Query1->State() != zarn::dsInsert) ||
        !Query1->Modified())
        return QString();
    const zarn::TRecordOpsEnv env = RecordOpsEnv();
    QStringList cells;
    for (int f = 0; f < Query1->FieldCount(); ++f)
        if (!env.ColumnVisible || env.ColumnVisible(f))
            cells << zarn::ClipboardCell(Query1->Fields(f)->AsString());
    // The record header line, a line break, then one row of the ClipboardCell texts joined by
    // tabs.
    return zarn::RecordHeaderLine(env) + QLatin1Char('\n') + cells.join(QLatin1Char('\t'));
}
