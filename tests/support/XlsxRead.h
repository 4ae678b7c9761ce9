#pragma once
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

// Reads .xlsx files back through the system Python and Debian's openpyxl.
namespace ZarnTest
{

struct TXlsxCellDump {
    QVariant Value; // QString, qint64 or double; invalid for an empty cell
    QString Format; // the number format ("General", "@", "0_ " ...)
    QString Fill;   // solid fill colour as "RRGGBB", empty without a fill
};

struct TXlsxSheetDump {
    QString Name;
    QMap<QPair<int, int>, TXlsxCellDump> Cells; // (row, column), both 1-based as in Excel
    QMap<QString, double> Widths;               // column letter -> width, for columns given one
    int MaxRow = 0;
    int MaxColumn = 0;

    // The cell at ROW, COL (1-based); an empty dump when absent.
    TXlsxCellDump Cell(int row, int col) const { return Cells.value({row, col}); }
    QVariant Value(int row, int col) const { return Cell(row, col).Value; }
};

// The sheets of PATH; fails the running test when the file cannot be read.
QList<TXlsxSheetDump> ReadXlsx(const QString &path);

} // namespace ZarnTest
