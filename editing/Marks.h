#pragma once
// TAB and full-width space marks drawn over the SQL editors' rows: a ">" chevron in a TAB's first
// column and a square outline over a full-width space. The marks are found with the colouring
// scheme's tokenizer, so TABs and full-width spaces inside strings and comments get none.
#include "platform/editor/Fountain.h"

#include <QColor>
#include <QLine>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;

namespace zarn
{

class TEditor;
struct TDrawLineInfo;

// What the marks use of an editor.
struct TMarkMetrics {
    int W = 1;               // column width
    int RowH = 1;            // row height
    int MarginLine = 0;      // line gap
    int MarginCharacter = 0; // character gap
    int TabWidth = 4;        // tab width in columns
    QColor SelColor;         // text colour of the selection
    QColor FontColor;        // text colour
};
TMarkMetrics MarkMetricsOf(const TEditor &editor);

// One mark of a row: its kind and the x of its character's left edge.
struct TMarkPlace {
    enum TKind { Tab, WideSpace };
    TKind Kind = Tab;
    int X = 0;
    bool operator==(const TMarkPlace &) const = default;
};

// The marks of one row (mark pass): ROW is the row's text, STATE the state it begins in, X0 the x
// of its first column, RECT the area painted. A TAB is marked when TABMARK is on and its column
// lies wholly inside RECT; a full-width space whenever DSPCMARK is on (the drawing clips). Every
// TAB, marked or not (also one inside a string or comment), reaches to the next multiple of the
// tab width. A row with neither a TAB nor a full-width space is rejected before any tokenizer is
// created.
QList<TMarkPlace> MarkPlaces(const TFountain &fountain, const QString &row, const TRowState &state, int x0,
                             const QRect &rect, const TMarkMetrics &metrics, bool tabMark, bool dspcMark);

// The two strokes of the TAB mark at X on the row whose text top is Y; each is drawn without its
// end point, so the tip is the lines' common end.
QList<QLine> TabMarkLines(const TMarkMetrics &metrics, int X, int Y);
// The square outline of a full-width space mark: columns x to x + s, rows y to y + s - 1.
QRect WideSpaceMarkRect(const TMarkMetrics &metrics, int X, int Y);

// Draws one TAB mark whose TAB has its left edge at X, on the row whose text top is Y; nothing when
// X lies left of RECT. The colour is the selection's text colour when SELECTED.
void DrawTabMark(QPainter &painter, const TMarkMetrics &metrics, QRect rect, int X, int Y, bool selected);
void DrawTabMark(TEditor *editor, QPainter &painter, QRect rect, int X, int Y, bool selected);
// Draws one full-width space mark, clipped to RECT (its left part and left side are cut when it
// starts left of RECT).
void DrawWideSpaceMark(QPainter &painter, const TMarkMetrics &metrics, QRect rect, int X, int Y,
                       bool selected);
void DrawWideSpaceMark(TEditor *editor, QPainter &painter, QRect rect, int X, int Y, bool selected);

// The row drawing hook's work for EDITOR (MemoDrawLine): finds the row's marks with the editor's
// colouring scheme and draws them. TABMARK and DSPCMARK are the settings' switches. Install it as
//   editor->OnDrawLine = [](TEditor *e, QPainter &p, const TDrawLineInfo &i) {
//       DrawLineMarks(e, p, i, FSysDat.TabMark, FSysDat.DspcMark); };
void DrawLineMarks(TEditor *editor, QPainter &painter, const TDrawLineInfo &info, bool tabMark,
                   bool dspcMark);

} // namespace zarn
