/*
 * Reads .xlsx files by running an embedded openpyxl script under the system python3 and turning
 * its JSON output into TXlsxSheetDump values. The script drops cells that have no value, no solid
 * fill and the General format, so Cells holds only cells carrying something. A failure of the
 * child process is reported through QTest::qFail, and the caller then gets an empty list.
 */
#include "XlsxRead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace ZarnTest
{
namespace
{

// The Debian interpreter: a pyenv shim on the PATH would not see python3-openpyxl.
const char Python[] = "/usr/bin/python3";

// Integral floats below 2**53 are printed as ints. The fill keeps the last six hex digits of the
// rgb text, dropping alpha. Widths are kept only for columns with customWidth, and default=str
// turns dates and other non-JSON values into strings.
const char Script[] = R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    cells = []
    for row in ws.iter_rows():
        for c in row:
            solid = c.fill is not None and c.fill.fill_type == 'solid'
            if c.value is None and not solid and c.number_format == 'General':
                continue
            fill = c.fill.fgColor.rgb[-6:] if solid and isinstance(c.fill.fgColor.rgb, str) else ''
            v = c.value
            if isinstance(v, float) and v.is_integer() and abs(v) < 2**53:
                v = int(v)
            cells.append({'r': c.row, 'c': c.column, 'v': v, 'f': c.number_format, 'fill': fill})
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    out.append({'name': ws.title, 'cells': cells, 'widths': widths,
                'max_row': ws.max_row, 'max_col': ws.max_column})
print(json.dumps(out, ensure_ascii=False, default=str))
)";

} // namespace

QList<TXlsxSheetDump> ReadXlsx(const QString &path)
{
    QList<TXlsxSheetDump> sheets;
    QProcess py;
    // The script runs through -c, and PATH becomes sys.argv[1].
    py.start(QString::fromLatin1(Python), {QStringLiteral("-c"), QString::fromUtf8(Script), path});
    // A timeout, crash or nonzero exit records a test failure with python's stderr, and the
    // function returns no sheets.
    if (!py.waitForFinished(120000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("openpyxl cannot read %1: %2")
                                    .arg(path, QString::fromUtf8(py.readAllStandardError()))),
                     __FILE__, __LINE__);
        return sheets;
    }
    // Output that is not a JSON array parses to an empty array, giving an empty list.
    const QJsonArray array = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    for (const QJsonValue &s : array) {
        const QJsonObject o = s.toObject();
        TXlsxSheetDump sheet;
        sheet.Name = o.value("name").toString();
        sheet.MaxRow = o.value("max_row").toInt();
        sheet.MaxColumn = o.value("max_col").toInt();
        for (const QJsonValue &c : o.value("cells").toArray()) {
            const QJsonObject co = c.toObject();
            TXlsxCellDump cell;
            const QJsonValue v = co.value("v");
            // JSON numbers arrive as doubles. A value equal to its qint64 truncation is stored as
            // qint64 (3.0 becomes 3), while 2.5 stays a double. Null and boolean values leave
            // Value invalid.
            if (v.isString())
                cell.Value = v.toString();
            else if (v.isDouble())
                cell.Value = v.toDouble() == double(qint64(v.toDouble())) ? QVariant(qint64(v.toDouble()))
                                                                          : QVariant(v.toDouble());
            cell.Format = co.value("f").toString();
            cell.Fill = co.value("fill").toString();
            // The key is (row, column), both 1-based as openpyxl reports them.
            sheet.Cells.insert({co.value("r").toInt(), co.value("c").toInt()}, cell);
        }
        const QJsonObject widths = o.value("widths").toObject();
        for (auto it = widths.begin(); it != widths.end(); ++it)
            sheet.Widths.insert(it.key(), it.value().toDouble());
        sheets.append(sheet);
    }
    return sheets;
}

} // namespace ZarnTest
