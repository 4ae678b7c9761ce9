/*
 * Paints the marks that show TABs and wide spaces on one editor row. DrawLineMarks reads the
 * editor's metrics once. MarkPlaces then lexes the row's CP932 bytes with the editor's fountain
 * parser and works out the pixel x of each mark. The draw functions paint a two-stroke arrow for a
 * TAB and an open square for a wide space. The overloads that take an editor only fetch the
 * metrics, and do nothing when the editor is null.
 */
#include "editing/Marks.h"

#include "platform/editor/Editor.h"
#include "platform/editor/FountainParser.h"
#include "platform/text/Cp932.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace zarn
{

namespace
{

constexpr char16_t WideSpace = 0x3000;

// The row's CP932 bytes, for token positions in columns. A character CP932 cannot represent
// becomes a placeholder of its width, so the columns after it stay right.
QByteArray ColumnBytes(const QString &row)
{
    QByteArray out;
    qsizetype i = 0;
    for (;;) {
        QByteArray part;
        qsizetype bad = -1;
        const bool ok = Cp932TryEncode(QStringView(row).mid(i), part, &bad);
        out += part;
        if (ok)
            return out;
        out += Cp932CharBytes(row, i + bad) == 2 ? QByteArrayView("\x81\xAC") : QByteArrayView("?");
        i += bad + 1;
    }
}

// A line from A to B without its end point, as the usual raster rule paints it.
void RasterLine(QPainter &painter, QPoint a, QPoint b, int penWidth)
{
    // Wider pens go straight to QPainter, which applies its own end-point rule.
    if (penWidth > 1) {
        painter.drawLine(a, b);
        return;
    }
    // This is an integer Bresenham walk. Each step stores the current pixel before moving, so B
    // itself is never drawn. For example, from (0,0) to (3,1) the points are (0,0), (1,0) and
    // (2,1).
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
    int err = dx + dy;
    QList<QPoint> points;
    while (x != b.x() || y != b.y()) {
        points << QPoint(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (!points.isEmpty())
        painter.drawPoints(points.constData(), static_cast<int>(points.size()));
}

void SetMarkPen(QPainter &painter, const TMarkMetrics &metrics, bool selected, int width)
{
    QPen pen(selected ? metrics.SelColor : metrics.FontColor, width, Qt::SolidLine,
             width > 1 ? Qt::RoundCap : Qt::SquareCap);
    painter.setPen(pen);
    // With antialiasing off, each point and each one-pixel line lands on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

TMarkMetrics MarkMetricsOf(const TEditor &editor)
{
    TMarkMetrics m;
    m.W = editor.ColWidth();
    m.RowH = editor.RowHeight();
    m.MarginLine = editor.MarginLine();
    m.MarginCharacter = editor.MarginCharacter();
    m.TabWidth = editor.TabSpaceCount();
    m.SelColor = editor.SelectionTextColor();
    m.FontColor = editor.TextColor();
    return m;
}

QList<TMarkPlace> MarkPlaces(const TFountain &fountain, const QString &row, const TRowState &state, int x0,
                             const QRect &rect, const TMarkMetrics &metrics, bool tabMark, bool dspcMark)
{
    QList<TMarkPlace> places;
    // Rows without either character have nothing to mark, so they are not parsed.
    if (!row.contains(u'\t') && !row.contains(QChar(WideSpace)))
        return places;
    const int W = metrics.W;
    if (W <= 0)
        return places;
    const int T = std::max(1, metrics.TabWidth);
    const int right = rect.x() + rect.width(); // exclusive

    const QByteArray bytes = ColumnBytes(row);
    // Column of each byte: every TAB, also one inside a string or comment that gets no mark,
    // reaches to the next multiple of the tab width.
    int column = 0;
    qsizetype scanned = 0;
    // columnAt only moves forward and carries COLUMN across calls, so token positions must arrive
    // in rising order. With T = 4, a TAB met at column 5 moves the column to 8.
    auto columnAt = [&](qsizetype pos) {
        for (; scanned < pos && scanned < bytes.size(); ++scanned)
            column = bytes[scanned] == '\t' ? (column / T + 1) * T : column + 1;
        return column;
    };
    auto parser = fountain.CreateParser();
    parser->StartRow(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), state);
    for (TTokenKind kind; (kind = parser->NextToken()) != tkNone;) {
        const int x = x0 + columnAt(parser->TokenPosition()) * W;
        if (kind == tkTab) {
            // A tab mark needs its whole cell to be visible, from rect.left() up to one column
            // width before the right edge.
            if (tabMark && rect.left() <= x && x <= right - W)
                places << TMarkPlace{TMarkPlace::Tab, x};
        } else if (kind == tkWideSymbol && dspcMark && parser->TokenView() == "\x81\x40") {
            places << TMarkPlace{TMarkPlace::WideSpace, x};
        }
    }
    return places;
}

QList<QLine> TabMarkLines(const TMarkMetrics &metrics, int X, int Y)
{
    const int x = X + 2;
    // This centres the mark in the row above the line margin. With RowH 16, MarginLine 2 and W 8
    // at (0,0), the two strokes run from (2,5) and (2,9) to the tip at (6,7).
    const int y = Y + (metrics.RowH - metrics.MarginLine) / 2;
    const int h = std::max(1, metrics.RowH / 8);
    const int w = std::max(1, metrics.W / 2);
    return {QLine(x, y - h, x + w, y), QLine(x, y + h, x + w, y)};
}

QRect WideSpaceMarkRect(const TMarkMetrics &metrics, int X, int Y)
{
    const int x = X + 2, y = Y + 2;
    // With W 8 and MarginCharacter 0, s is 12 and the square spans (2,2) to (14,13).
    const int s = (metrics.W - metrics.MarginCharacter) * 2 - 4;
    return QRect(QPoint(x, y), QPoint(x + s, y + s - 1));
}

void DrawTabMark(QPainter &painter, const TMarkMetrics &metrics, QRect rect, int X, int Y, bool selected)
{
    // A tab mark that starts left of the rect is dropped entirely, whereas a wide-space mark is
    // clipped.
    if (X < rect.left())
        return;
    // The pen width follows the column width, with a minimum of 1: W 8 gives 1, and W 16 gives 2.
    const int penW = std::max(1, metrics.W / 8);
    painter.save();
    SetMarkPen(painter, metrics, selected, penW);
    for (const QLine &line : TabMarkLines(metrics, X, Y))
        RasterLine(painter, line.p1(), line.p2(), penW);
    painter.restore();
}

void DrawTabMark(TEditor *editor, QPainter &painter, QRect rect, int X, int Y, bool selected)
{
    if (editor)
        DrawTabMark(painter, MarkMetricsOf(*editor), rect, X, Y, selected);
}

void DrawWideSpaceMark(QPainter &painter, const TMarkMetrics &metrics, QRect rect, int X, int Y,
                       bool selected)
{
    const QRect sq = WideSpaceMarkRect(metrics, X, Y);
    const int x = sq.left(), y = sq.top(), s = sq.right() - sq.left();
    const int L = rect.left();
    // Only a square lying wholly left of the rect is skipped; one that is partly visible is
    // clipped.
    if (x + s < L)
        return;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    SetMarkPen(painter, metrics, selected, 1);
    painter.setBrush(Qt::NoBrush);
    // Each side starts on the end point that the previous side left undrawn, so every corner is
    // painted once. When the square begins left of L, the bottom and top start at the rect's edge
    // and the left side is not drawn.
    const QPoint p0(std::max(L, x), y + s - 1), p1(x + s, y + s - 1), p2(x + s, y), p3(std::max(L - 1, x), y);
    RasterLine(painter, p0, p1, 1); // bottom
    RasterLine(painter, p1, p2, 1); // right
    RasterLine(painter, p2, p3, 1); // top
    if (x >= L)
        RasterLine(painter, p3, QPoint(x, y + s - 1), 1); // left
    painter.restore();
}

void DrawWideSpaceMark(TEditor *editor, QPainter &painter, QRect rect, int X, int Y, bool selected)
{
    if (editor)
        DrawWideSpaceMark(painter, MarkMetricsOf(*editor), rect, X, Y, selected);
}

void DrawLineMarks(TEditor *editor, QPainter &painter, const TDrawLineInfo &info, bool tabMark, bool dspcMark)
{
    if (!editor || !editor->Fountain() || (!tabMark && !dspcMark))
        return;
    // The metrics are read once and shared by every mark on the row.
    const TMarkMetrics metrics = MarkMetricsOf(*editor);
    const QList<TMarkPlace> places =
        MarkPlaces(*editor->Fountain(), info.Text, info.State, info.X, info.Rect, metrics, tabMark, dspcMark);
    for (const TMarkPlace &place : places) {
        if (place.Kind == TMarkPlace::Tab)
            DrawTabMark(painter, metrics, info.Rect, place.X, info.Y, info.Selected);
        else
            DrawWideSpaceMark(painter, metrics, info.Rect, place.X, info.Y, info.Selected);
    }
}

} // namespace zarn
