#include "controls/SqlFountain.h"
#include "editing/Marks.h"
#include "platform/editor/Editor.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QtTest>
#include <memory>

using namespace zarn;
using namespace Qt::Literals::StringLiterals;

namespace
{

// The main editor's margins with a font giving 7 x 13 pixel cells.
TMarkMetrics Metrics()
{
    TMarkMetrics m;
    m.W = 7;
    m.RowH = 13;
    m.TabWidth = 4;
    m.FontColor = Qt::black;
    m.SelColor = Qt::white;
    return m;
}

QString Places(const QList<TMarkPlace> &places)
{
    QStringList out;
    for (const TMarkPlace &p : places)
        out << QStringLiteral("%1@%2").arg(p.Kind == TMarkPlace::Tab ? "T" : "W").arg(p.X);
    return out.join(' ');
}

// Pixels of IMG that differ from BACKGROUND.
QList<QPoint> Painted(const QImage &img, QRgb background)
{
    QList<QPoint> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background)
                out << QPoint(x, y);
    return out;
}

QRect Bounds(const QList<QPoint> &points)
{
    QRect r;
    for (const QPoint &p : points)
        r |= QRect(p, QSize(1, 1));
    return r;
}

QImage Canvas(QColor background = Qt::gray)
{
    QImage img(80, 40, QImage::Format_RGB32);
    img.fill(background);
    return img;
}

std::unique_ptr<TEditor> MakeEditor(TFountain *scheme)
{
    auto e = std::make_unique<TEditor>();
    QFont font(QStringLiteral("Noto Sans Mono CJK JP"));
    font.setPixelSize(13);
    e->SetEditorFont(font);
    e->SetTabSpaceCount(4);
    e->resize(500, 200);
    e->SetFountain(scheme);
    e->show();
    return e;
}

// Left edge and row top of character COLUMN (an index into the line) of LINE, as the editor lays it out.
QPoint CharAt(const TEditor &e, int line, int index)
{
    QTextCursor c(e.document()->findBlockByNumber(line));
    c.setPosition(c.position() + index);
    const QRect r = e.cursorRect(c);
    return QPoint(r.left(), r.top());
}

} // namespace

class TestMarks : public QObject
{
    Q_OBJECT
    TSqlFountain FScheme;

private slots:
    void initTestCase() { SetupSqlFountain1(FScheme); }

    void places_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("open"); // bracket pair open at the row's start
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("tabMark");
        QTest::addColumn<bool>("dspcMark");
        QTest::addColumn<QString>("places");
        const QRect all(0, 0, 1000, 13);
        auto row = [&](const char *name, const QString &text, const QString &places, bool tab = true,
                       bool dspc = true, int open = -1, QRect rect = QRect()) {
            QTest::newRow(name) << text << open << (rect.isNull() ? all : rect) << tab << dspc << places;
        };
        // x0 = 10, W = 7, T = 4.
        row("half-width text only", "select a, b", "");
        row("three TABs at the start: columns 0, 4, 8", "\t\t\tx", "T@10 T@38 T@66");
        row("full-width space after a TAB at column 1", u"a\t\u3000"_qs, "T@17 W@38");
        row("TAB marks off: the TAB's width still counts", u"a\t\u3000"_qs, "W@38", false, true);
        row("full-width space marks off", u"a\t\u3000"_qs, "T@17", true, false);
        row("full-width space between words", u"\uFF41\u3000\uFF42"_qs, "W@24");
        row("other double-byte symbols get none", u"\u3001\u300C"_qs, "");
        row("inside a -- comment", u"a -- \t\u3000"_qs, "");
        row("inside strings", u"'\t' \"\u3000\""_qs, "");
        // A TAB inside a string still reaches to the next tab stop for the marks after it.
        row("after a TAB inside a string", u"'\t'\t\u3000"_qs, "T@45 W@66");
        row("after a TAB inside a /* */ comment", "/*\t*/\tx", "T@52");
        row("inside a comment opened on an earlier row", u"\t\u3000*/\t"_qs, "T@66", true, true, 0);
        row("a character CP932 lacks keeps its two columns", u"\u301C\u3000"_qs, "W@24");
        // ARect's right edge: the TAB's whole column must fit; x = 24 here.
        row("TAB column fits exactly", "ab\tx", "T@24", true, true, -1, QRect(0, 0, 31, 13));
        row("TAB within one column of the right edge", "ab\tx", "", true, true, -1, QRect(0, 0, 30, 13));
        row("TAB left of the rectangle", "ab\tx", "", true, true, -1, QRect(25, 0, 100, 13));
        row("full-width space is not range-tested", u"ab\u3000"_qs, "W@24", true, true, -1,
            QRect(30, 0, 5, 13));
    }
    void places()
    {
        QFETCH(QString, row);
        QFETCH(int, open);
        QFETCH(QRect, rect);
        QFETCH(bool, tabMark);
        QFETCH(bool, dspcMark);
        QFETCH(QString, places);
        TRowState state;
        state.OpenBracket = open;
        QCOMPARE(Places(MarkPlaces(FScheme, row, state, 10, rect, Metrics(), tabMark, dspcMark)), places);
    }

    void tabMarkPixels()
    {
        const TMarkMetrics m = Metrics();
        // Shape: tip 5 pixels right of the TAB's left edge and 6 below the row's top.
        const QList<QLine> lines = TabMarkLines(m, 20, 10);
        QCOMPARE(lines, (QList<QLine>{QLine(22, 15, 25, 16), QLine(22, 17, 25, 16)}));

        for (bool selected : {false, true}) {
            QImage img = Canvas();
            {
                QPainter p(&img);
                DrawTabMark(p, m, QRect(0, 10, 80, 13), 20, 10, selected);
            }
            const QList<QPoint> px = Painted(img, QColor(Qt::gray).rgb());
            QCOMPARE(Bounds(px), QRect(QPoint(22, 15), QPoint(24, 17))); // the end point (tip) is not painted
            for (const QPoint &pt : px)
                QCOMPARE(QColor(img.pixel(pt)), selected ? m.SelColor : m.FontColor);
        }

        // Left of the painted area: nothing.
        QImage img = Canvas();
        {
            QPainter p(&img);
            DrawTabMark(p, m, QRect(21, 10, 50, 13), 20, 10, false);
        }
        QVERIFY(Painted(img, QColor(Qt::gray).rgb()).isEmpty());

        // A wide font: thicker strokes and larger chevron.
        TMarkMetrics big = m;
        big.W = 16;
        big.RowH = 32;
        QCOMPARE(TabMarkLines(big, 0, 0), (QList<QLine>{QLine(2, 12, 10, 16), QLine(2, 20, 10, 16)}));
    }

    void wideSpaceMarkPixels()
    {
        const TMarkMetrics m = Metrics();
        QCOMPARE(WideSpaceMarkRect(m, 20, 10), QRect(QPoint(22, 12), QPoint(32, 21))); // s = 10

        QImage img = Canvas();
        {
            QPainter p(&img);
            DrawWideSpaceMark(p, m, QRect(0, 10, 80, 13), 20, 10, false);
        }
        // A closed outline, not filled.
        const QRect sq(QPoint(22, 12), QPoint(32, 21));
        QList<QPoint> border;
        for (int y = sq.top(); y <= sq.bottom(); ++y)
            for (int x = sq.left(); x <= sq.right(); ++x)
                if (x == sq.left() || x == sq.right() || y == sq.top() || y == sq.bottom())
                    border << QPoint(x, y);
        QCOMPARE(Painted(img, QColor(Qt::gray).rgb()), border);

        // Half hidden left of the painted area: cut at its left edge, without a left side.
        img = Canvas();
        {
            QPainter p(&img);
            DrawWideSpaceMark(p, m, QRect(27, 10, 50, 13), 20, 10, true);
        }
        QList<QPoint> cut;
        for (const QPoint &pt : border)
            if (pt.x() >= 27)
                cut << pt;
        const QList<QPoint> px = Painted(img, QColor(Qt::gray).rgb());
        QCOMPARE(px, cut);
        QCOMPARE(QColor(img.pixel(px.first())), m.SelColor);

        // Wholly left of it: nothing; the right part is clipped by the rectangle.
        img = Canvas();
        {
            QPainter p(&img);
            DrawWideSpaceMark(p, m, QRect(33, 10, 50, 13), 20, 10, false);
            DrawWideSpaceMark(p, m, QRect(0, 10, 25, 13), 40, 10, false);
        }
        QVERIFY(Painted(img, QColor(Qt::gray).rgb()).isEmpty());
        img = Canvas();
        {
            QPainter p(&img);
            DrawWideSpaceMark(p, m, QRect(0, 10, 28, 13), 20, 10, false);
        }
        QCOMPARE(Bounds(Painted(img, QColor(Qt::gray).rgb())), QRect(QPoint(22, 12), QPoint(27, 21)));
    }

    // Installed as the editor's row hook, the marks land on the TABs and full-width spaces as the
    // editor lays them out: the viewport with marks equals the viewport without them plus the marks
    // drawn at the characters' own positions.
    void editorHook()
    {
        TSqlFountain scheme;
        SetupSqlFountain1(scheme);
        auto e = MakeEditor(&scheme);
        e->SetLines({u"\t\tx\u3000y"_qs, u"ab\tc /* \t\u3000"_qs, u"\t*/\t\u6F22\u3000"_qs, "plain"});
        bool tabMark = true, dspcMark = true;
        e->OnDrawLine = [&](TEditor *sender, QPainter &p, const TDrawLineInfo &info) {
            DrawLineMarks(sender, p, info, tabMark, dspcMark);
        };
        const QImage with = e->viewport()->grab().toImage();
        tabMark = dspcMark = false;
        const QImage without = e->viewport()->grab().toImage();
        QVERIFY(with != without);

        // (line, index, kind) of every mark expected.
        struct TExpected {
            int Line, Index;
            TMarkPlace::TKind Kind;
        };
        const TExpected marks[] = {{0, 0, TMarkPlace::Tab},       {0, 1, TMarkPlace::Tab},
                                   {0, 3, TMarkPlace::WideSpace}, {1, 2, TMarkPlace::Tab},
                                   {2, 3, TMarkPlace::Tab},       {2, 5, TMarkPlace::WideSpace}};
        QImage expected = without;
        {
            QPainter p(&expected);
            const TMarkMetrics m = MarkMetricsOf(*e);
            const QRect all(0, 0, expected.width(), expected.height());
            for (const TExpected &x : marks) {
                const QPoint at = CharAt(*e, x.Line, x.Index);
                if (x.Kind == TMarkPlace::Tab)
                    DrawTabMark(p, m, all, at.x(), at.y(), false);
                else
                    DrawWideSpaceMark(p, m, all, at.x(), at.y(), false);
            }
        }
        QCOMPARE(with, expected);

        // Only the TAB marks switched off: the full-width spaces still find their true columns.
        dspcMark = true;
        const QImage spacesOnly = e->viewport()->grab().toImage();
        QImage expectedSpaces = without;
        {
            QPainter p(&expectedSpaces);
            const TMarkMetrics m = MarkMetricsOf(*e);
            const QRect all(0, 0, expectedSpaces.width(), expectedSpaces.height());
            for (const TExpected &x : marks)
                if (x.Kind == TMarkPlace::WideSpace) {
                    const QPoint at = CharAt(*e, x.Line, x.Index);
                    DrawWideSpaceMark(p, m, all, at.x(), at.y(), false);
                }
        }
        QCOMPARE(spacesOnly, expectedSpaces);
    }

    // Marks on the selected part of a row take the selection's text colour.
    void editorSelection()
    {
        TSqlFountain scheme;
        SetupSqlFountain1(scheme);
        auto e = MakeEditor(&scheme);
        e->SetLines({"a\tb\tc"});
        e->SelectRange(2, 3); // "b\tc": the second TAB only
        e->OnDrawLine = [&](TEditor *sender, QPainter &p, const TDrawLineInfo &info) {
            DrawLineMarks(sender, p, info, true, true);
        };
        const QImage img = e->viewport()->grab().toImage();
        const TMarkMetrics m = MarkMetricsOf(*e);
        for (int index : {1, 3}) {
            const QPoint at = CharAt(*e, 0, index);
            const QLine stroke = TabMarkLines(m, at.x(), at.y()).first();
            QCOMPARE(QColor(img.pixel(stroke.p1())), index == 3 ? e->SelectionTextColor() : e->TextColor());
        }
    }
};

QTEST_MAIN(TestMarks)
#include "tst_Marks.moc"
