#pragma once
// CSV export and import of the result set: the main window's save and load commands. They show
// their messages through the prompt service and report progress through TProgress.
#include "results/RecordOps.h"

#include <QString>
#include <functional>

namespace zarn
{

class TConnection;

// What the CSV commands work on.
struct TCsvEnv {
    TConnection *Connection = nullptr;           // the connection; must be open
    TDataSet *DataSet = nullptr;                 // the result query
    TColumnVisible ColumnVisible;                // the grid's column visibility
    const TRecordSelection *Selection = nullptr; // the grid's selected records
    TProgress *Progress = nullptr;               // the progress window; null reports nowhere
};

// The save dialog's answer: the file (empty when cancelled) and its "選択したレコードのみ出力する"
// box.
struct TCsvSaveChoice {
    QString FileName;
    bool SelectedOnly = false;
};
using TCsvSaveDialog = std::function<TCsvSaveChoice()>;
// The open dialog's answer: the file, empty when cancelled.
using TCsvOpenDialog = std::function<QString()>;

// How a command ended.
struct TCsvResult {
    bool Started = false; // past the checks and the dialog
    bool Ok = false;      // every record done
    int Records = 0;      // records written or posted
};

// The most visible columns either command takes.
constexpr int CsvMaxColumns = 1000;

// The file dialogs as the main window configures them (filters in the "name|pattern|..." form).
inline const QString CsvOpenTitle = QStringLiteral("CSVファイルからの挿入");
inline const QString CsvSaveTitle = QStringLiteral("CSVファイルへ出力");
inline const QString CsvFilter =
    QStringLiteral("CSVファイル|*.csv|テキストファイル|*.txt|すべてのファイル|*.*");
inline const QString CsvOpenDefaultExt = QStringLiteral("csv");
inline const QString CsvSaveDefaultExt = QStringLiteral("ｃｓｖ");
inline const QString CsvSelectedOnlyCaption = QStringLiteral("選択したレコードのみ出力する");

// The export (the "保存" button, Ctrl+S). Checks the connection, the result set and the visible
// columns, asks SAVEDIALOG, then writes the visible columns of every record (or of the selected
// records, in selection order) as CSV lines in CP932 with CR LF, replacing the file in one step.
// Ends with "<n>件出力しました", or on any failure (the file, a value, STOP) with
// "<n>レコード目で失敗しました" naming the record that failed, the lines before it kept in the file.
TCsvResult CsvExport(const TCsvEnv &env, const TCsvSaveDialog &saveDialog);
TCsvResult CsvExport(const TCsvEnv &env, const QString &fileName, bool selectedOnly);

// The import (the "読込" button, Ctrl+L). Checks as the export does, asks OPENDIALOG, then appends
// one record per line of the CP932 file and posts it: item i of the line goes to field i for each
// visible column i. Ends with "終了しました", or on the first line that fails (unreadable file,
// bytes that are not Shift-JIS, a quoted value still open at the end of the file, too few items,
// a value or record the database refuses, too little memory, STOP) with
// "<n>レコード目で失敗しました" naming the line; that record is cancelled and the records posted
// before it stay.
TCsvResult CsvImport(const TCsvEnv &env, const TCsvOpenDialog &openDialog);
TCsvResult CsvImport(const TCsvEnv &env, const QString &fileName);

} // namespace zarn
