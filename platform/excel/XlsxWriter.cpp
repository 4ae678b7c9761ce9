/*
 * Writes .xlsx files through libxlsxwriter. A workbook owns its sheets and a cache of cell formats
 * keyed by style, and each sheet passes cells to the library, turning any refused call into an
 * EZarnError that names the cell as A1-style text. As cells are written, their widths are recorded
 * per column so that FitColumns can size the columns afterwards. Close writes the file and
 * explains any failure.
 */
#include "platform/excel/XlsxWriter.h"

#include "platform/text/Cp932.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <QRegularExpression>
#include <cmath>
#include <xlsxwriter.h>

namespace zarn
{
namespace
{

// Excel's default palette, indexes 1 to 56.
const int Palette[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                         0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                         0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                         0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                         0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                         0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                         0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Bijective base 26: each pass takes letter (c-1)%26, then moves to (c-1)/26. For col 27, c is 28,
// which gives B; then c is 1, which gives A; so row 0 yields AB1.
QString CellName(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// The text a number shows with FORMAT, for measuring.
QString NumberText(double value, const QString &format)
{
    // A format that starts with 0 and has no point is treated as whole numbers: the value is
    // rounded, and a trailing "_ " adds a space. Other formats are approximated by 11 significant
    // digits.
    if (format.startsWith(QLatin1Char('0')) && !format.contains(QLatin1Char('.'))) {
        QString text = QString::number(std::round(value), 'f', 0);
        if (format.endsWith(QLatin1String("_ ")))
            text += QLatin1Char(' ');
        return text;
    }
    return QString::number(value, 'g', 11);
}

// The width of NumberText(VALUE, FORMAT), counted without making the text for whole numbers.
int NumberWidth(double value, const QString &format)
{
    // Counts digits arithmetically, and the 1e15 bound keeps llround in range. A negative rounded
    // value starts at 2 for its minus sign: -123 goes 2, 3, 4 while 123 and 12 are divided, so it
    // is 4 columns wide, or 5 with "_ ".
    if (format.startsWith(QLatin1Char('0')) && !format.contains(QLatin1Char('.')) && std::fabs(value) < 1e15) {
        long long n = std::llround(value);
        int width = std::signbit(std::round(value)) ? 2 : 1;
        for (n = n < 0 ? -n : n; n >= 10; n /= 10)
            ++width;
        return width + (format.endsWith(QLatin1String("_ ")) ? 1 : 0);
    }
    return TXlsxSheet::TextWidth(NumberText(value, format));
}

// Excel reads "_xHHHH_" in a text as the character HHHH, so a text that holds such a run literally
// gets its underscore escaped as "_x005F_". (The library escapes control characters itself.)
QString EscapeLiteralEscapes(const QString &text)
{
    // The lookahead matches only the underscore, so "a_x0041_" becomes "a_x005F_x0041_". The plain
    // contains test spares most texts the regex.
    static const QRegularExpression pattern(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString escaped = text;
    escaped.replace(pattern, QStringLiteral("_x005F_"));
    return escaped;
}

} // namespace

// --- TXlsxSheet ---

void TXlsxSheet::Check(int error, int row, int col)
{
    // Two library codes get their own message: a row out of range or already written, and a text
    // over 32767 characters. Other codes use the library's own text.
    if (error == LXW_NO_ERROR)
        return;
    QString reason;
    switch (error) {
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        reason = QStringLiteral("シートの範囲外か、書き込み済みの行です");
        break;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        reason = QStringLiteral("セルの文字列が32767文字を超えています");
        break;
    default:
        reason = QString::fromUtf8(lxw_strerror(lxw_error(error)));
        break;
    }
    throw EZarnError(QStringLiteral("セル%1に書き込めません。(%2)").arg(CellName(row, col), reason));
}

void TXlsxSheet::Measure(int row, int col, int width)
{
    // Skips cells above the fit row and zero widths; the vector grows with zeros, so columns that
    // were never measured stay unfitted.
    if (row < FFitFromRow || width <= 0)
        return;
    if (size_t(col) >= FWidths.size())
        FWidths.resize(size_t(col) + 1, 0);
    FWidths[size_t(col)] = qMax(FWidths[size_t(col)], width);
}

void TXlsxSheet::WriteText(int row, int col, const QString &text, const TXlsxStyle &style)
{
    // The escaped text goes to the file, but the width is measured on the text as given.
    const QByteArray utf8 = EscapeLiteralEscapes(text).toUtf8();
    Check(worksheet_write_string(FSheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(),
                                 FBook->Format(style)),
          row, col);
    Measure(row, col, TextWidth(text));
}

bool TXlsxSheet::WriteAsciiText(int row, int col, const char *data, qsizetype len, const TXlsxStyle &style)
{
    // Bytes of 0x80 and up are rejected whether char is signed (they are negative, so below 0x20)
    // or unsigned (above 0x7E). Any underscore followed by x also returns false, so the caller
    // falls back to WriteText.
    for (qsizetype i = 0; i < len; ++i)
        if (data[i] < 0x20 || data[i] > 0x7E || (data[i] == '_' && i + 1 < len && data[i + 1] == 'x'))
            return false; // control characters and "_x" runs take the general path
    // Copied so the library gets a NUL-terminated string; the member keeps its buffer for the next
    // cell.
    FAscii.assign(data, size_t(len));
    Check(worksheet_write_string(FSheet, lxw_row_t(row), lxw_col_t(col), FAscii.c_str(), FBook->Format(style)),
          row, col);
    Measure(row, col, int(len)); // one column a character, as TextWidth counts ASCII
    return true;
}

void TXlsxSheet::WriteNumber(int row, int col, double value, const TXlsxStyle &style)
{
    // NaN and infinities are refused here, before they reach the library.
    if (!std::isfinite(value))
        throw EZarnError(
            QStringLiteral("セル%1に書き込めません。(数値ではありません)").arg(CellName(row, col)));
    Check(worksheet_write_number(FSheet, lxw_row_t(row), lxw_col_t(col), value, FBook->Format(style)), row,
          col);
    if (row >= FFitFromRow)
        Measure(row, col, NumberWidth(value, style.NumberFormat));
}

void TXlsxSheet::WriteBlank(int row, int col, const TXlsxStyle &style)
{
    Check(worksheet_write_blank(FSheet, lxw_row_t(row), lxw_col_t(col), FBook->Format(style)), row, col);
}

void TXlsxSheet::FitColumns()
{
    for (size_t col = 0; col < FWidths.size(); ++col)
        if (FWidths[col] > 0)
            SetColumnWidth(int(col), FitWidth(FWidths[col]));
}

void TXlsxSheet::SetColumnWidth(int col, double width)
{
    // Width and format are stored separately because SetColumn sends both in one library call.
    FColumnWidths.insert(col, width);
    SetColumn(col);
}

void TXlsxSheet::SetColumnStyle(int col, const TXlsxStyle &style)
{
    FColumnFormats.insert(col, FBook->Format(style));
    SetColumn(col);
}

// The library keeps one width and format per column: set both together.
void TXlsxSheet::SetColumn(int col)
{
    // A column given only a style keeps the default width; one given only a width gets a null
    // format.
    const double width = FColumnWidths.value(col, LXW_DEF_COL_WIDTH);
    const int error = worksheet_set_column(FSheet, lxw_col_t(col), lxw_col_t(col), width,
                                           FColumnFormats.value(col, nullptr));
    if (error != LXW_NO_ERROR)
        throw EZarnError(QStringLiteral("列%1を設定できません。").arg(col + 1));
}

// The width restarts at each CR or LF and the widest line wins. Non-ASCII characters add the CP932
// byte count that Cp932CharBytes gives at I, so "ab", a newline and two kana measure 2 and 4, and
// the result is 4.
int TXlsxSheet::TextWidth(QStringView text)
{
    int widest = 0;
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            widest = qMax(widest, width);
            width = 0;
            continue;
        }
        width += c.unicode() < 0x80 ? 1 : Cp932CharBytes(text, i);
    }
    return qMax(widest, width);
}

// A text 10 columns wide gets 11; a width above 254 is capped at MaxColumnWidth.
double TXlsxSheet::FitWidth(int textWidth)
{
    // One column of margin keeps proportional glyphs from being clipped.
    return qMin(MaxColumnWidth, double(textWidth) + 1);
}

// --- TXlsxWorkbook ---

TXlsxWorkbook::TXlsxWorkbook(const QString &fileName) : FFileName(fileName)
{
    // In constant-memory mode the library flushes each row once a later row starts, which is why
    // cells must come in increasing row order. The name is encoded for the local file system.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(fileName);
    FBook = workbook_new_opt(name.constData(), &options);
    if (!FBook)
        throw EZarnError(QStringLiteral("ブック「%1」を作成できません。").arg(fileName));
}

TXlsxWorkbook::~TXlsxWorkbook()
{
    if (FBook)
        lxw_workbook_free(FBook);
}

// A null NAME lets the library choose the name, and the sheet records it as Sheet plus the sheet
// count. Any non-null name, the empty one included, is checked by SheetNameError first.
TXlsxSheet *TXlsxWorkbook::AddSheet(const QString &name)
{
    QByteArray utf8;
    if (!name.isNull()) {
        const QString error = SheetNameError(name);
        if (!error.isEmpty())
            throw EZarnError(error);
        utf8 = name.toUtf8();
    }
    lxw_worksheet *sheet = workbook_add_worksheet(FBook, name.isNull() ? nullptr : utf8.constData());
    if (!sheet)
        throw EZarnError(QStringLiteral("シート「%1」を追加できません。").arg(name));
    const QString actual = name.isNull() ? QStringLiteral("Sheet%1").arg(FSheets.size() + 1) : name;
    FSheets.emplace_back(new TXlsxSheet(this, sheet, actual));
    return FSheets.back().get();
}

void TXlsxWorkbook::Close()
{
    if (!FBook)
        return;
    // FBook is cleared first, so IsOpen turns false even when writing fails, and the destructor
    // will not free the book a second time after workbook_close has freed it.
    lxw_workbook *book = FBook;
    FBook = nullptr;
    // errno is reset so that a stale value is not blamed, and it is read straight after the call.
    errno = 0;
    const lxw_error error = workbook_close(book);
    const int cause = errno;
    if (error != LXW_NO_ERROR)
        throw EZarnError(
            QStringLiteral("ファイル「%1」を保存できません。(%2)").arg(FFileName, SaveErrorCause(error, cause)));
}

QString TXlsxWorkbook::SaveErrorCause(int error, int systemError) const
{
    // The library's codes say which step failed, not why; the system's code (or, where the library
    // lost it, the free space of the file's volume) tells a full disk.
    const QString cause = WriteFailureCause(systemError, FFileName);
    if (!cause.isEmpty())
        return cause;
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("メモリが不足しています");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("ファイルを作成できません");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("一時ファイルに書き込めません");
    default:
        return QStringLiteral("ファイルへの書き込みに失敗しました");
    }
}

QString TXlsxWorkbook::SheetNameError(const QString &name)
{
    // The rules are tried in order, and the first one that fails gives the message. The length
    // counts code points, so a surrogate pair counts once.
    if (name.isEmpty())
        return QStringLiteral("シート名が空です。");
    if (name.toUcs4().size() > LXW_SHEETNAME_MAX)
        return QStringLiteral("シート名は%1文字以内にしてください。").arg(LXW_SHEETNAME_MAX);
    for (QChar c : QStringLiteral(":\\/?*[]"))
        if (name.contains(c))
            return QStringLiteral("シート名に「%1」は使用できません。").arg(c);
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("シート名の先頭と末尾に「'」は使用できません。");
    if (IsReservedSheetName(name))
        return QStringLiteral("シート名「%1」は使用できません。").arg(name);
    return QString();
}

bool TXlsxWorkbook::IsReservedSheetName(const QString &name)
{
    return name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0;
}

int TXlsxWorkbook::PaletteColor(int index)
{
    // Index 0 and any index outside 1 to 56 give -1, which Format treats as no fill.
    return index >= 1 && index <= 56 ? Palette[index - 1] : -1;
}

lxw_format *TXlsxWorkbook::Format(const TXlsxStyle &style)
{
    // The default style uses a null format, which means the library's plain cell.
    if (style.NumberFormat.isEmpty() && style.FillColorIndex == 0)
        return nullptr;
    // A workbook has a handful of styles and asks for one per cell: a short search, no key to build.
    // Callers pass the same few shared texts, so the same text data settles most comparisons.
    for (const auto &[known, format] : FFormats)
        if (known.FillColorIndex == style.FillColorIndex &&
            (known.NumberFormat.constData() == style.NumberFormat.constData() ||
             known.NumberFormat == style.NumberFormat))
            return format;
    // Each new style gets one library format, which is then cached. An index with no palette
    // colour leaves the format without a fill.
    lxw_format *format = workbook_add_format(FBook);
    if (!style.NumberFormat.isEmpty())
        format_set_num_format(format, style.NumberFormat.toUtf8().constData());
    const int rgb = PaletteColor(style.FillColorIndex);
    if (rgb >= 0) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, lxw_color_t(rgb));
    }
    FFormats.emplace_back(style, format);
    return format;
}

// For "3.50", the digits 3, 5 and 0 give all as 350, fraction as 2 and nonzero positions 0 to 1,
// so the result is 350 / 1e2 = 3.5. A leading + is accepted.
bool XlsxExactNumber(QStringView text, double &value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isDigit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    const bool negative = i < n && text[i] == u'-';
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // Significant digits, counted as they pass: leading and trailing zeros carry no precision.
    int digits = 0;        // digits so far
    int firstNonZero = -1; // their positions among the digits
    int lastNonZero = -1;
    int fraction = 0;      // digits after the point
    qint64 all = 0;        // the digits as one integer while there are at most 15 of them
    auto take = [&] {
        if (text[i] != u'0') {
            if (firstNonZero < 0)
                firstNonZero = digits;
            lastNonZero = digits;
        }
        if (digits < 15)
            all = all * 10 + (text[i].unicode() - u'0');
        ++digits;
        ++i;
    };
    while (isDigit(i))
        take();
    if (i < n && text[i] == u'.') {
        ++i;
        const int before = digits;
        while (isDigit(i))
            take();
        fraction = digits - before;
    }
    // A text with no digits, such as an empty text, a lone sign or point, or "e5", is rejected.
    if (digits == 0)
        return false;
    bool exponent = false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        exponent = true;
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ++i;
    }
    // Any trailing character, such as a space or a letter, rejects the text.
    if (i != n)
        return false;
    // The precision is the span from the first to the last nonzero digit: "1.0000000000000001"
    // spans 17 digits and fails, while "0.00012300" spans 3. Texts of all zeros pass.
    if (firstNonZero >= 0 && lastNonZero - firstNonZero + 1 > 15)
        return false;
    if (!exponent && digits <= 15) {
        // The digits and their power of ten are exact doubles: one division gives the correctly
        // rounded value, the same as reading the text.
        static const double Powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        // Fraction is never more than digits, so Powers[fraction] stays in range.
        const double v = double(all) / Powers[fraction];
        value = negative ? -v : v;
        return true;
    }
    bool ok = false;
    // Exponent forms, and texts padded with zeros past 15 digits such as "1000000000000000000",
    // are read by the full parse; a result that is not finite is rejected.
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace zarn
