#pragma once
// Record operations of the result grid: selecting, copying, pasting and duplicating records, and
// the grid's key rules. The main window passes in what they work on (its result query, the grid's
// column visibility and selection, the progress window, the status panel), so they run without it.
#include "platform/data/DataSet.h"
#include "platform/data/RecordSelection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zarn {

// The progress protocol of a long loop: Start, then Step once per item with the running item
// number (1, 2, ...), then End whether the loop ended normally or by an error. Step may raise to
// stop the loop (the STOP button); the error then leaves the operation through its error path.
class TProgress {
public:
    virtual ~TProgress() = default;
    // TOTAL: the number of items, or 0 / -1 when it is not known.
    virtual void Start(const QString &caption, int total) = 0;
    virtual void Step(int count) = 0;
    virtual void End() = 0;
    // Called again and again while the loop waits on the database before item COUNT: refreshes
    // the report when due and lets events run; raises as Step does after STOP.
    virtual void Wait(int count) { (void)count; }
};

// TProgress over a window with StartProgress / StepProgress / EndProgress (the progress window).
template <typename TWindow> class TProgressOf : public TProgress {
public:
    explicit TProgressOf(TWindow *window) : FWindow(window) {}
    void Start(const QString &caption, int total) override { FWindow->StartProgress(caption, total); }
    void Step(int count) override { FWindow->StepProgress(count); }
    void End() override { FWindow->EndProgress(); }
    void Wait(int count) override { FWindow->WaitProgress(count); }

private:
    TWindow *FWindow;
};

// Whether grid column k (showing field k) is visible; a null function means every column is.
using TColumnVisible = std::function<bool(int field)>;
// Writes a text to the status bar's message panel.
using TStatusWriter = std::function<void(const QString &text)>;

// What the record operations work on.
struct TRecordOpsEnv {
    TDataSet *DataSet = nullptr;   // the result query
    TColumnVisible ColumnVisible;  // the grid's column visibility
    TProgress *Progress = nullptr; // the progress window; null reports nowhere
    TStatusWriter Status;          // the message panel; null writes nowhere
};

// Fills LIST with the cells of LINE cut at DELIMITER: d delimiters give d + 1 cells, an empty line
// one empty cell. Works on whole characters, so no part of a double-byte character is taken for
// the delimiter.
void SplitLine(QStringList &list, QChar delimiter, const QString &line);
// The lines of TEXT: each ends at CR LF, CR or LF; a line end at the end adds no empty line, and
// an empty text has no line.
QStringList SplitTextLines(const QString &text);
// A cell of the clipboard record text: a text holding TAB, CR or LF, or starting with a double
// quote, goes in double quotes with its inner double quotes doubled (as spreadsheets write it);
// any other text as it stands.
QString ClipboardCell(const QString &text);
// The records of a clipboard text, each the list of its cells: records end at CR LF, CR or LF and
// cells at TAB, except inside a quoted cell (a double quote at the start of a cell whose closing
// quote is followed by TAB, a line end or the end of the text); a line end at the end adds no
// record, and an empty text has none. A cell whose quotes do not close that way reads as it stands.
QList<QStringList> SplitClipboardRecords(const QString &text);
// The header line of the clipboard record text: the display names of the fields whose columns
// are visible, as clipboard cells, joined by TAB (no line end).
QString RecordHeaderLine(const TRecordOpsEnv &env);

// Marks every record as selected, walking the data set from its first record (left on its last),
// with the caption "全レコード選択中" and no total. Writes the count and "件選択" to the status
// panel also when it fails. Returns the number of records marked.
int SelectAllRecords(const TRecordOpsEnv &env, TRecordSelection &selection);

// The clipboard text for the record copy, or nothing when the data set is closed. With a
// selection: the header line and one line per selected record (in selection order) of the
// visible fields' copy texts, TAB-separated, every line ending CR LF; the status panel shows the
// count and "件コピー"; the data set is left on the last selected record. Without a selection: the
// own text of field CURRENTFIELD of the current record, without line end or status text (nothing
// when there is no such field). An error (or STOP) raises and leaves the status panel alone.
std::optional<QString> CopyRecords(const TRecordOpsEnv &env, const TRecordSelection &selection,
                                   int currentField);

// Stores the lines of TEXT as new records appended to the data set, each posted on its own: the
// visible fields are set from the TAB-separated cells, the fields of hidden columns stay unset. A
// first line equal to the visible display names is skipped as the header. Stops with a message
// box at a line whose cell count differs from the field count ("<n>レコードのデータ項目数が一致して
// いません。") or at a record that cannot be stored ("<error>" CR "異常のため処理を中断しました。",
// the record cancelled); a text of one line with one cell changes nothing. Records stored before a
// stop stay stored. Only when every line was processed the status panel shows the count and
// "件貼付". STOP raises. Returns the number of records stored.
int PasteRecords(const TRecordOpsEnv &env, const QString &text);

// Duplicates the current record of DATASET into a new record right after it (appended when it is
// the last), left unposted for the user to edit. Values are copied as the fields' own typed values,
// so binary data and long numbers arrive unchanged; a number the database gives a new record (an
// identity BY DEFAULT) is not copied. Nothing when the data set is closed.
void DuplicateRecord(TDataSet *dataSet);

// The result grid's key rules.
enum class TGridCommand {
    None,
    SearchForward,  // F3: data search forward with the last criteria
    SearchBackward, // Shift+F3
    MultiSelectOn,  // the Ctrl key pressed: multi-row selection mode on
    SelectAll,      // Ctrl+A
    Copy,           // Ctrl+C
    Paste,          // Ctrl+V
    Find,           // Ctrl+F: the data search dialog
    FocusEditor,    // Ctrl+Tab: the SQL editor takes the focus
    Duplicate       // Ctrl+Insert
};
struct TGridKeyAction {
    bool MultiSelectOff = false; // clear the multi-row selection mode (and so the selection) first
    TGridCommand Command = TGridCommand::None;
};
// What a key-down in the result grid does. Modifier states compare as a whole: the mode survives
// only keys pressed with Ctrl alone that the grid knows (and Ctrl+Delete, which the grid itself
// handles on the selection). QUERYOPEN: the result query is open; MULTISELECT: the mode is on.
TGridKeyAction GridKeyAction(int key, Qt::KeyboardModifiers modifiers, bool queryOpen, bool multiSelect);

} // namespace zarn
