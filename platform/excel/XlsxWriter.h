#pragma once
// A small .xlsx writer over libxlsxwriter: text and number cells with a number format and a fill
// colour, column widths computed from the cells (the library cannot autofit), and Excel's sheet
// name rules. Rows and columns are 0-based.
#include <QHash>
#include <QString>
#include <QStringView>
#include <memory>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace zarn
{

// How a cell looks: an Excel number format ("@", "0_ "; empty for General) and a fill colour given
// as an index of Excel's default 56-colour palette (0: no fill).
struct TXlsxStyle {
    QString NumberFormat;
    int FillColorIndex = 0;
};

class TXlsxSheet
{
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    static constexpr double MaxColumnWidth = 255;

    const QString &Name() const { return FName; }

    // Cells. Rows go to the file as they are finished, so they must be written in increasing row
    // order (any column order within a row). Each raises EZarnError when the library refuses the
    // cell (a row out of order or past the sheet, a text over 32767 characters).
    void WriteText(int row, int col, const QString &text, const TXlsxStyle &style = {});
    // The same for a text of printable ASCII (spaces included), given as its bytes; false, with
    // nothing written, for any other text.
    bool WriteAsciiText(int row, int col, const char *data, qsizetype len, const TXlsxStyle &style = {});
    void WriteNumber(int row, int col, double value, const TXlsxStyle &style = {});
    // An empty cell that still shows its style (e.g. its fill).
    void WriteBlank(int row, int col, const TXlsxStyle &style);

    // Cells are measured as they are written: from now on, only those at row FIRSTROW or below
    // count for FitColumns (default 0: every cell).
    void SetFitFromRow(int firstRow) { FFitFromRow = firstRow; }
    // Gives every column that holds a counted cell the width of its widest one, as Excel's
    // AutoFit does; columns without one keep the default width.
    void FitColumns();
    void SetColumnWidth(int col, double width);
    // The style of column COL where no cell gives its own (cells typed in later take it too).
    void SetColumnStyle(int col, const TXlsxStyle &style);

    // The width of TEXT in character columns: CP932 bytes of its longest line (a double-byte
    // character counts 2).
    static int TextWidth(QStringView text);
    // The column width that fits a cell TEXTWIDTH columns wide.
    static double FitWidth(int textWidth);

private:
    friend class TXlsxWorkbook;
    TXlsxSheet(class TXlsxWorkbook *book, lxw_worksheet *sheet, const QString &name)
        : FBook(book), FSheet(sheet), FName(name)
    {
    }
    void Measure(int row, int col, int width);
    void Check(int error, int row, int col);
    void SetColumn(int col);

    TXlsxWorkbook *FBook;
    lxw_worksheet *FSheet;
    QString FName;
    std::string FAscii; // the text WriteAsciiText hands on, kept between cells
    int FFitFromRow = 0;
    std::vector<int> FWidths; // widest counted cell per column; 0 when none
    QHash<int, double> FColumnWidths;
    QHash<int, lxw_format *> FColumnFormats;
};

class TXlsxWorkbook
{
public:
    // A new workbook that Close writes to FILENAME.
    explicit TXlsxWorkbook(const QString &fileName);
    // Closes the workbook when Close was not called, writing what it holds; errors are dropped.
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook &) = delete;
    TXlsxWorkbook &operator=(const TXlsxWorkbook &) = delete;

    const QString &FileName() const { return FFileName; }
    // True until Close was called (whether or not it succeeded).
    bool IsOpen() const { return FBook != nullptr; }
    // Adds a worksheet named NAME, or "Sheet1", "Sheet2" ... when NAME is empty. Raises EZarnError
    // with SheetNameError's text when Excel would refuse the name.
    TXlsxSheet *AddSheet(const QString &name = QString());
    // Writes the file. Raises EZarnError when it cannot be written, naming the cause (a full disk,
    // a refused write, ...).
    void Close();

    // Why Excel refuses NAME as a sheet name, or empty when it accepts it: more than 31
    // characters, one of : \ / ? * [ ], an apostrophe at either end, or no character at all.
    static QString SheetNameError(const QString &name);
    // A name the spreadsheet program keeps for itself ("History", in any letter case).
    static bool IsReservedSheetName(const QString &name);

    // The RGB value of colour INDEX (1-56) of Excel's default palette; -1 for other indexes.
    static int PaletteColor(int index);

private:
    friend class TXlsxSheet;
    lxw_format *Format(const TXlsxStyle &style);
    // Why Close failed: the library's error and the system's errno after it.
    QString SaveErrorCause(int error, int systemError) const;

    QString FFileName;
    lxw_workbook *FBook = nullptr;
    std::vector<std::unique_ptr<TXlsxSheet>> FSheets;
    std::vector<std::pair<TXlsxStyle, lxw_format *>> FFormats;
};

// Parses TEXT as a plain decimal number ("-12", "3.50", "1e3") that a spreadsheet holds exactly:
// at most 15 significant digits, finite. Returns false for any other text.
bool XlsxExactNumber(QStringView text, double &value);

} // namespace zarn
