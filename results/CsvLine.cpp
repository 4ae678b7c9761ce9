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

bool NeedsQuotes(const QString &text)
{
    for (QChar c : text)
        if (IsBlank(c) || c == Quote || c == Comma)
            return true;
    return false;
}

} // namespace

QString CsvMakeLine(const QStringList &texts)
{
    if (texts.size() == 1 && texts.first().isEmpty())
        return QStringLiteral("\"\"");
    QString line;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i)
            line += Comma;
        const QString &text = texts[i];
        if (NeedsQuotes(text)) {
            QString quoted = text;
            quoted.replace(Quote, QStringLiteral("\"\""));
            line += Quote + quoted + Quote;
        } else {
            line += text;
        }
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
    qsizetype scanned = 0; // bytes after FPos known to hold no LF
    qsizetype lf;
    while ((lf = FBuffer.indexOf('\n', FPos + scanned)) < 0) {
        scanned = FBuffer.size() - FPos;
        if (!Fill()) // moves the unread bytes to the start of the buffer
            break;
    }
    const qsizetype end = lf < 0 ? FBuffer.size() : lf;
    QByteArrayView bytes(FBuffer.constData() + FPos, end - FPos);
    const qsizetype cr = bytes.indexOf('\r');
    if (cr >= 0)
        bytes = bytes.first(cr);
    ++FLineNumber;
    qsizetype invalidAt = -1;
    QString text = Cp932Decode(bytes, &invalidAt);
    FPos = lf < 0 ? FBuffer.size() : lf + 1;
    if (invalidAt >= 0)
        throw EZarnError(QStringLiteral("Shift-JISとして読めない文字があります。"));
    return text;
}

} // namespace zarn
