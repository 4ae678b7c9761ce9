#pragma once
// The spreadsheet export of the result set: the visible columns of every record or of the selected
// records go into a new .xlsx workbook in the export folder, which is then opened in the desktop's
// spreadsheet program.
#include "platform/data/FieldType.h"
#include "results/RecordOps.h"

#include <QString>

namespace zarn
{

class TConnection;

// The export options the main window keeps (and the settings file stores).
struct TExcelOptions {
    bool XlColName = true;  // header row of field names
    bool XlColType = false; // header row of type names
    bool XlColSize = false; // header row of field sizes
    bool XlColNum = false;  // header row of column numbers
    bool XlRowNum = false;  // record numbers in column A
    int XlSheetMode = 1;    // 0 the default sheet name, 1 the date and time, 2 XlSheetName
    QString XlSheetName;
};

// The options dialog's results.
enum TExcelChoice { ExcelSelected = 1, ExcelCancel = 2, ExcelAll = 8 };

// What the export works on.
struct TExcelEnv {
    TConnection *Connection = nullptr;           // the connection; must be open
    TDataSet *DataSet = nullptr;                 // the result query
    TColumnVisible ColumnVisible;                // the grid's column visibility
    const TRecordSelection *Selection = nullptr; // the grid's selected records
    TProgress *Progress = nullptr;               // the progress window; null reports nowhere
    // The status bar's message panel. The main window repaints the bar at once and lets pending
    // events run after "Excel起動中" and "Excelへコピー中".
    TStatusWriter Status;
    QString OutputFolder; // where workbooks go; empty: ExcelOutputFolder()
};

struct TExcelResult {
    bool Started = false; // past the checks
    bool Ok = false;      // every record written and the workbook opened
    int Records = 0;      // records written
    QString FileName;     // the workbook written, empty when none was
};

// The most visible columns the export takes.
constexpr int ExcelMaxColumns = 255;

// The default folder of the exported workbooks: "Zarnwick/excel" in the user's cache folder.
QString ExcelOutputFolder();

// True for the field types exported as numbers: SmallInt, Integer, Word, Float, Currency, BCD,
// AutoInc and LargeInt.
bool IsNumericFieldType(TFieldType dataType);

// The number a value of a number column goes to the sheet as, from its text; false when it stays
// text. A value whose whole part the sheet cannot hold exactly (more than 15 digits) stays text,
// digit for digit; otherwise a fraction or exponent form is a number whenever it is finite (only
// fraction digits beyond a double's go, as with what the database computed). NaN and infinities
// stay text.
bool SheetNumber(const QString &text, double &value);
// As SheetNumber for a value of a number column, except that a negative zero stays text as it
// stands (a cell would show it as 0).
bool SheetCellNumber(const QString &text, double &value);

// The export after the options dialog closed with CHOICE (ExcelAll or ExcelSelected). Checks the
// connection, the result set and the visible columns (at most 255); names the sheet by the
// options; writes the header rows switched on (column numbers, field names, type names, sizes),
// then one row per record from column B, column A holding record numbers when XlRowNum is set;
// numeric columns get the format "0_ " and numbers, the others "@" and texts; the columns are
// fitted to the data rows. The workbook is then opened with OpenSpreadsheet.
// Status texts: "Excel起動中", "Excelへコピー中", then "Excel転送終了"; "Excel起動失敗" with the
// message "Excelが起動できません" when the workbook cannot be made or opened; "Excel転送失敗"
// (no message) when a record fails or STOP is pressed, the rows before it kept and opened.
TExcelResult ExcelExport(const TExcelEnv &env, const TExcelOptions &options, int choice);

} // namespace zarn
