#pragma once
// The CSV line rules of the result export and import, and the line reader of CSV files. Widget-free.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace zarn
{

// One record's line from the texts of its columns, without line end: a text holding a character
// whose code is 32 or less, a double quote or a comma is quoted (inner quotes doubled), any other
// text goes as it is; items are joined by commas. A single empty text gives "" so that the line
// is not empty.
QString CsvMakeLine(const QStringList &texts);
// Appends one item to LINE as CsvMakeLine writes it (quoted when it must be), with no comma.
void CsvAppendItem(QString &line, QStringView text);

// Replaces ITEMS with the items of LINE. Blanks and control characters around items are skipped;
// an unquoted item ends at the first character whose code is 32 or less or at a comma; a quoted
// item ends at its closing quote (doubled quotes give one quote) or takes the rest of the line;
// a comma that ends the line adds a last empty item. An empty or blank line gives no item.
void CsvSplitLine(QStringView line, QStringList &items);

// Reads the lines of a CSV file one at a time through a buffer. A line ends at LF; its text stops
// at its first CR (the rest up to the LF is skipped); a Ctrl+Z byte ends the file. CR and LF inside
// a quoted item (one that starts with a double quote) belong to the item, so a value written over
// several lines reads back as one line; a quote that never closes fails its record.
class TCsvLineReader
{
public:
    explicit TCsvLineReader(const QString &fileName);
    // Opens the file; raises EZarnError naming the file when it cannot be opened.
    void Open();
    // True when no line is left.
    bool AtEnd();
    // The next line (a record), decoded from CP932. Raises EZarnError when the file cannot be read, the
    // line holds bytes that are not Shift-JIS, or the file ends inside a quoted item.
    QString ReadLine();
    // 1-based number of the line last read.
    qsizetype LineNumber() const { return FLineNumber; }

private:
    bool Fill();

    QFile FFile;
    QByteArray FBuffer;
    qsizetype FPos = 0;
    bool FEof = false; // the file (or a Ctrl+Z) has been reached
    qsizetype FLineNumber = 0;
};

} // namespace zarn
