#include "results/ExcelExport.h"

#include "platform/data/Connection.h"
#include "platform/excel/Opener.h"
#include "platform/excel/XlsxWriter.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/CopyText.h"
#include "results/FetchRecords.h"
#include "results/ProgressScope.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <memory>

namespace zarn
{
namespace
{

const QString TextFormat = QStringLiteral("@");
const QString NumberFormat = QStringLiteral("0_ ");
// Non-integer number columns show their digits as the value has them.
const QString FractionFormat = QStringLiteral("General");
// Fill colours of the header rows, as Excel palette indexes: grey, turquoise, yellow.
constexpr int NameFill = 15;
constexpr int TypeFill = 8;
constexpr int SizeFill = 6;

void Notice(const QString &text)
{
    TPrompt::Instance().Information(QStringLiteral("情報"), text);
}

void WriteStatus(const TExcelEnv &env, const QString &text)
{
    if (env.Status)
        env.Status(text);
}

// Creates a new, empty workbook file in FOLDER named after the time, so that the name is ours
// alone; returns its path.
QString CreateWorkbookFile(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw EZarnError(QStringLiteral("フォルダ「%1」を作成できません。").arg(folder));
    const QString stem =
        QStringLiteral("Zarnwick_") + QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_HHmmss"));
    QString lastError;
    for (int n = 1; n <= 100; ++n) {
        const QString name =
            n == 1 ? stem + QStringLiteral(".xlsx") : QStringLiteral("%1_%2.xlsx").arg(stem).arg(n);
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        lastError = file.errorString();
        if (!file.exists())
            break;
    }
    throw EZarnError(QStringLiteral("フォルダ「%1」にブックを作成できません。(%2)").arg(folder, lastError));
}

bool IsIntegerText(const QString &text)
{
    qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

// More whole digits than a cell holds (15) in a plain decimal text: a number cell would round
// them. An exponent form is what a double printed, and a double holds it.
bool TooManyWholeDigits(const QString &text)
{
    if (text.contains(u'e') || text.contains(u'E'))
        return false;
    qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    while (i < text.size() && text[i] == u'0')
        ++i;
    int digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        ++digits;
    return digits > 15;
}

const QString &NumberColumnFormat(TFieldType type)
{
    return type == ftFloat || type == ftCurrency || type == ftBCD ? FractionFormat : NumberFormat;
}

// One record's row: the record number in column A when wanted, the values from column B.
void WriteRecordRow(TXlsxSheet *sheet, int row, int number, bool rowNumbers, const TDataSet *dataSet,
                    const std::vector<int> &fields, const std::vector<TFieldType> &types,
                    const std::vector<bool> &numeric)
{
    if (rowNumbers)
        sheet->WriteNumber(row, 0, number);
    for (size_t k = 0; k < fields.size(); ++k) {
        const TField *field = dataSet->Fields(fields[k]);
        const char *data;
        qsizetype len;
        // A text column's value whose text is its stored ASCII bytes goes as those bytes.
        if (!numeric[k] && FieldTypeTraits(field->DataType()).Copy == cfOwnText &&
            field->StoredText(data, len) &&
            (len == 0 || sheet->WriteAsciiText(row, int(k) + 1, data, len, {TextFormat, 0})))
            continue;
        const QString text = FieldTextForCopy(field);
        if (text.isEmpty())
            continue;
        const int col = int(k) + 1;
        double value = 0;
        const QString &format = numeric[k] ? NumberColumnFormat(types[k]) : TextFormat;
        if (numeric[k] && SheetCellNumber(text, value))
            sheet->WriteNumber(row, col, value, {format, 0});
        else
            sheet->WriteText(row, col, text, {format, 0});
    }
}

// The header rows switched on, from row 0; returns the first data row.
int WriteHeaderRows(TXlsxSheet *sheet, const TExcelOptions &options, const TDataSet *dataSet,
                    const std::vector<int> &fields, const std::vector<TFieldType> &types)
{
    int row = 0;
    const int n = int(fields.size());
    if (options.XlColNum) {
        for (int k = 0; k < n; ++k)
            sheet->WriteNumber(row, k + 1, k + 1, {NumberFormat, 0});
        ++row;
    }
    if (options.XlColName) {
        for (int k = 0; k < n; ++k)
            sheet->WriteText(row, k + 1, dataSet->Fields(fields[size_t(k)])->FieldName(),
                             {TextFormat, NameFill});
        ++row;
    }
    if (options.XlColType) {
        for (int k = 0; k < n; ++k)
            sheet->WriteText(row, k + 1, FieldTypeName(types[size_t(k)]), {TextFormat, TypeFill});
        ++row;
    }
    if (options.XlColSize) {
        for (int k = 0; k < n; ++k) {
            const TField *field = dataSet->Fields(fields[size_t(k)]);
            // A column going out as numbers has no size of its own.
            const int size = types[size_t(k)] == field->DataType() ? field->Size() : 0;
            if (size > 0)
                sheet->WriteNumber(row, k + 1, size, {NumberFormat, SizeFill});
            else
                sheet->WriteBlank(row, k + 1, {NumberFormat, SizeFill});
        }
        ++row;
    }
    return row;
}

} // namespace

bool SheetNumber(const QString &text, double &value)
{
    if (IsIntegerText(text))
        return XlsxExactNumber(text, value);
    if (TooManyWholeDigits(text))
        return false;
    if (XlsxExactNumber(text, value)) // the usual short form, read without the general conversion
        return true;
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

bool SheetCellNumber(const QString &text, double &value)
{
    if (!SheetNumber(text, value))
        return false;
    // A cell shows -0 as 0.
    return !(value == 0 && std::signbit(value));
}

QString ExcelOutputFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Zarnwick/excel");
}

bool IsNumericFieldType(TFieldType dataType) { return FieldTypeTraits(dataType).Numeric; }

namespace
{

// The types the fields go out as: each field's own, except that a column computed by a SQLite
// expression whose values among ROWS (indexes of loaded records) are all numbers goes out as
// numbers: integers when they are all whole, else floating point. A column of NULLs stays text.
std::vector<TFieldType> ExportTypes(const TDataSet *dataSet, const std::vector<int> &fields,
                                    const std::vector<int> &rows)
{
    std::vector<TFieldType> types;
    for (int f : fields) {
        const TField *field = dataSet->Fields(f);
        TFieldType type = field->DataType();
        if (field->FreeType()) {
            bool numbers = true, whole = true, any = false;
            for (int r : rows) {
                if (r < 0 || dataSet->CellIsNull(r, f))
                    continue;
                const QString text = dataSet->CellText(r, f);
                double value = 0;
                if (!SheetCellNumber(text, value)) {
                    numbers = false;
                    break;
                }
                any = true;
                whole = whole && IsIntegerText(text);
            }
            if (numbers && any)
                type = whole ? ftLargeint : ftFloat;
        }
        types.push_back(type);
    }
    return types;
}

} // namespace

TExcelResult ExcelExport(const TExcelEnv &env, const TExcelOptions &options, int choice)
{
    TExcelResult result;
    if (!env.Connection || !env.Connection->Connected()) {
        Notice(QStringLiteral("接続されてません"));
        return result;
    }
    TDataSet *dataSet = env.DataSet;
    if (!dataSet || !dataSet->Active()) {
        Notice(QStringLiteral("Excelへ出力するデータがありません"));
        return result;
    }
    const std::vector<int> fields = VisibleFieldPositions(dataSet, env.ColumnVisible);
    if (fields.size() > size_t(ExcelMaxColumns)) {
        Notice(QStringLiteral("２５６項目以上は出力できません。"));
        return result;
    }
    if (fields.empty()) {
        Notice(QStringLiteral("出力する項目がありません。"));
        return result;
    }
    result.Started = true;

    // Start: the workbook and its named sheet.
    WriteStatus(env, QStringLiteral("Excel起動中"));
    std::unique_ptr<TXlsxWorkbook> book;
    TXlsxSheet *sheet = nullptr;
    try {
        result.FileName =
            CreateWorkbookFile(env.OutputFolder.isEmpty() ? ExcelOutputFolder() : env.OutputFolder);
        book = std::make_unique<TXlsxWorkbook>(result.FileName);
        if (options.XlSheetMode == 1)
            sheet = book->AddSheet(QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd HHmmss")));
        else if (options.XlSheetMode == 2)
            sheet = book->AddSheet(options.XlSheetName);
        else
            sheet = book->AddSheet();
    } catch (...) {
        const QString cause = CurrentExceptionMessage();
        book.reset();
        if (!result.FileName.isEmpty())
            QFile::remove(result.FileName);
        result.FileName.clear();
        WriteStatus(env, QStringLiteral("Excel起動失敗"));
        Notice(QStringLiteral("Excelが起動できません") + QLatin1Char('\n') + cause);
        return result;
    }

    // Transfer. Rows go out in order, so the header rows come first; the widths are fitted to the
    // data rows only, as if the headers were written after the fit.
    WriteStatus(env, QStringLiteral("Excelへコピー中"));
    const bool all = choice == ExcelAll;
    const int total = all ? 0 : (env.Selection ? env.Selection->Count() : 0);
    std::optional<TProgressScope> progress;
    TControlsDisabled hold(dataSet);
    bool transferred = false;
    QString saveError; // why the workbook could not be written
    try {
        // A column computed by a SQLite expression is told by its values: every record that goes
        // out is read first.
        std::vector<int> rows;
        if (std::any_of(fields.begin(), fields.end(), [&](int f) { return dataSet->Fields(f)->FreeType(); })) {
            if (all) {
                FetchAllRecords(dataSet, env.Progress);
                for (int r = 0; r < dataSet->LoadedCount(); ++r)
                    rows.push_back(r);
            } else {
                for (int i = 0; i < total; ++i)
                    rows.push_back(dataSet->IndexOfBookmark(env.Selection->Items().at(i)));
            }
        }
        const std::vector<TFieldType> types = ExportTypes(dataSet, fields, rows);
        std::vector<bool> numeric;
        for (size_t k = 0; k < fields.size(); ++k) {
            numeric.push_back(IsNumericFieldType(types[k]));
            sheet->SetColumnStyle(int(k) + 1, {numeric.back() ? NumberColumnFormat(types[k]) : TextFormat, 0});
        }
        sheet->SetFitFromRow(int(options.XlColNum) + int(options.XlColName) + int(options.XlColType) +
                             int(options.XlColSize));
        int row = WriteHeaderRows(sheet, options, dataSet, fields, types);
        progress.emplace(env.Progress, QStringLiteral("Excelへ出力中"), total);
        if (all) {
            TReadAhead ahead(dataSet);
            dataSet->First();
            int counter = 1;
            while (!dataSet->Eof()) {
                WriteRecordRow(sheet, row, counter, options.XlRowNum, dataSet, fields, types, numeric);
                result.Records = counter;
                ++counter;
                ++row;
                progress->Step(counter);
                dataSet->Next();
            }
        } else {
            for (int i = 0; i < total; ++i) {
                dataSet->GotoBookmark(env.Selection->Items().at(i));
                WriteRecordRow(sheet, row, i + 1, options.XlRowNum, dataSet, fields, types, numeric);
                result.Records = i + 1;
                ++row;
                progress->Step(i + 1);
            }
        }
        progress->End();
        sheet->FitColumns();
        book->Close();
        transferred = true;
    } catch (...) {
        if (!book->IsOpen())
            saveError = CurrentExceptionMessage();
        if (progress)
            progress->End();
    }

    if (!transferred) {
        // What was written stays: the rows so far are saved and shown.
        WriteStatus(env, QStringLiteral("Excel転送失敗"));
        try {
            if (!book->IsOpen()) // saving it was what failed
                throw EZarnError(saveError);
            sheet->FitColumns();
            book->Close();
            OpenSpreadsheet(result.FileName);
        } catch (...) {
            // Nothing could be saved (a full disk, ...): no partial file stays, and the user is
            // told why.
            const QString cause = CurrentExceptionMessage();
            QFile::remove(result.FileName);
            result.FileName.clear();
            if (!cause.isEmpty())
                TPrompt::Instance().Error(QStringLiteral("エラー"), cause);
        }
        return result;
    }
    if (!OpenSpreadsheet(result.FileName)) {
        WriteStatus(env, QStringLiteral("Excel起動失敗"));
        Notice(QStringLiteral("Excelが起動できません") + QLatin1Char('\n') + result.FileName);
        return result;
    }
    WriteStatus(env, QStringLiteral("Excel転送終了"));
    result.Ok = true;
    return result;
}

} // namespace zarn
