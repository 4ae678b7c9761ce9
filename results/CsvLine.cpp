#include "results/CsvLine.h"

#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"

namespace zarn
{
namespace
{

const QChar Quote = QLatin1Char('"');
const QChar Comma = QLatin1Char(',');
constexpr qsizetype ChunkSize = 64 * 1024;

// Blanks and control characters. NUL counts too, so that a stray NUL cannot stall the scan.
inline bool IsBlank(QChar c)
{
    return c.unicode() <= 32;
}

bool NeedsQuotes(QStringView text)
{
    for (QChar c : text)
        if (IsBlank(c) || c == Quote || c == Comma)
            return true;
    return false;
}

} // namespace

void CsvAppendItem(QString &line, QStringView text)
{
    if (!NeedsQuotes(text)) {
        line += text;
        return;
    }
    line += Quote;
    for (QChar c : text) {
        if (c == Quote)
            line += Quote;
        line += c;
    }
    line += Quote;
}

QString CsvMakeLine(const QStringList &texts)
{
    if (texts.size() == 1 && texts.first().isEmpty())
        return QStringLiteral("\"\"");
    QString line;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i)
            line += Comma;
        CsvAppendItem(line, texts[i]);
    }
    return line;
}

void CsvSplitLine(QStringView line, QStringList &items)
{
    items.clear();
    const qsizetype n = line.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlank(line[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (line[i] == Quote) {
            ++i;
            while (i < n) {
                if (line[i] == Quote) {
                    if (i + 1 < n && line[i + 1] == Quote) {
                        item += Quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += line[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !IsBlank(line[i]) && line[i] != Comma)
                ++i;
            item = line.mid(start, i - start).toString();
        }
        items.append(item);
        skipBlanks();
        if (i < n && line[i] == Comma) {
            if (i == n - 1)
                items.append(QString());
            ++i;
            skipBlanks();
        }
    }
}

TCsvLineReader::TCsvLineReader(const QString &fileName) : FFile(fileName) {}

void TCsvLineReader::Open()
{
    if (!FFile.open(QIODevice::ReadOnly))
        throw EZarnError(
            QStringLiteral("ファイル「%1」を開けません。(%2)").arg(FFile.fileName(), FFile.errorString()));
}

// Appends the next chunk to the buffer; false when nothing more can come.
bool TCsvLineReader::Fill()
{
    if (FEof)
        return false;
    if (FPos > 0) {
        FBuffer.remove(0, FPos);
        FPos = 0;
    }
    const qsizetype before = FBuffer.size();
    FBuffer.resize(before + ChunkSize);
    const qint64 got = FFile.read(FBuffer.data() + before, ChunkSize);
    if (got < 0) {
        FBuffer.resize(before);
        throw EZarnError(QStringLiteral("ファイル「%1」を読み込めません。(%2)")
                             .arg(FFile.fileName(), FFile.errorString()));
    }
    FBuffer.resize(before + got);
    // Ctrl+Z ends the file; it cannot be part of a double-byte character.
    const qsizetype eof = FBuffer.indexOf('\x1a', before);
    if (eof >= 0) {
        FBuffer.truncate(eof);
        FEof = true;
    } else if (got == 0) {
        FEof = true;
    }
    return FBuffer.size() > before;
}

bool TCsvLineReader::AtEnd()
{
    while (FPos >= FBuffer.size())
        if (!Fill())
            return true;
    return false;
}

QString TCsvLineReader::ReadLine()
{
    // Offsets are counted from FPos, which Fill may move to the buffer's start. The bytes that
    // matter here (quote, comma, CR, LF, blanks) are never part of a double-byte character.
    enum { ItemStart, Plain, Quoted } state = ItemStart;
    qsizetype i = 0;
    qsizetype end = -1;  // where the record's text ends
    qsizetype next = -1; // just past the record's LF; -1 when the file ends first
    for (;;) {
        if (FPos + i >= FBuffer.size()) {
            if (!Fill())
                break;
            continue;
        }
        const char b = FBuffer[FPos + i];
        if (state == Quoted) {
            // Line ends inside a quoted item belong to the item.
            if (b == '"') {
                if (FPos + i + 1 >= FBuffer.size() && Fill())
                    continue; // look again with the next byte at hand
                if (FPos + i + 1 < FBuffer.size() && FBuffer[FPos + i + 1] == '"') {
                    i += 2;
                    continue;
                }
                state = ItemStart;
            }
            ++i;
            continue;
        }
        if (b == '\n') {
            end = i;
            next = i + 1;
            break;
        }
        if (b == '\r') {
            // The text stops here; the rest up to the LF is skipped.
            end = i;
            qsizetype lf;
            while ((lf = FBuffer.indexOf('\n', FPos + i)) < 0) {
                i = FBuffer.size() - FPos;
                if (!Fill())
                    break;
            }
            next = lf < 0 ? -1 : lf - FPos + 1;
            break;
        }
        if (static_cast<unsigned char>(b) <= 32 || b == ',')
            state = ItemStart;
        else if (b == '"' && state == ItemStart)
            state = Quoted;
        else
            state = Plain;
        ++i;
    }
    ++FLineNumber;
    if (state == Quoted) {
        // The file ended inside a quoted item: the record is incomplete.
        FPos = FBuffer.size();
        throw EZarnError(QStringLiteral("引用符で始まる値が閉じられないまま、ファイルが終わっています。"));
    }
    if (end < 0)
        end = FBuffer.size() - FPos;
    qsizetype invalidAt = -1;
    QString text = Cp932Decode(QByteArrayView(FBuffer.constData() + FPos, end), &invalidAt);
    FPos = next < 0 ? FBuffer.size() : FPos + next;
    if (FBuffer.capacity() > 4 * ChunkSize && FBuffer.size() - FPos <= ChunkSize) {
        // After a long line: the buffer goes back to its usual size.
        FBuffer = FBuffer.sliced(FPos);
        FPos = 0;
    }
    if (invalidAt >= 0)
        throw EZarnError(QStringLiteral("Shift-JISとして読めない文字があります。"));
    return text;
}

} // namespace zarn
