// Loads a 20,000-line SQL file into a coloured editor, scrolls to the end and prints the times.
// Usage: bench_editor [lines]   (run with QT_QPA_PLATFORM=offscreen or on a display)
#include "controls/SqlFountain.h"
#include "platform/editor/Editor.h"
#include "platform/text/LineFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

using namespace zarn;

namespace
{

// A mixed SQL text: statements, comments across lines, strings, numbers, Japanese text, TABs.
QStringList MakeSql(int lines)
{
    const QStringList pattern = {
        QStringLiteral("select a.id, nvl(a.name, '名前なし') as name, to_char(a.created, 'YYYY/MM/DD')"),
        QStringLiteral("\tfrom customers a, orders b -- 顧客と注文"),
        QStringLiteral(" where a.id = b.customer_id and b.amount > 1.5e3 and b.flag = 0x1F"),
        QStringLiteral("   /* 集計の条件は"),
        QStringLiteral("      ここまで */ and b.status in ('A', 'B', 'it''s')"),
        QStringLiteral(" order by a.id desc"),
        QStringLiteral("/"),
        QStringLiteral("begin"),
        QStringLiteral("\tupdate orders set amount = round(amount * 1.08, 0) where id = 12345;　-- 全角空白"),
        QStringLiteral("end;"),
    };
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i)
        out << pattern[i % pattern.size()];
    return out;
}

double Ms(QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/big.sql");
    WriteLines(path, MakeSql(lines));
    const qint64 bytes = QFileInfo(path).size();

    TSqlFountain scheme;
    SetupSqlFountain1(scheme);
    TEditor editor;
    QFont font(QStringLiteral("Noto Sans Mono CJK JP"));
    font.setPixelSize(13);
    editor.SetEditorFont(font);
    editor.SetLineNumbersVisible(true);
    editor.SetReturnMarksVisible(true);
    editor.SetFountain(&scheme);
    int drawn = 0;
    editor.OnDrawLine = [&](TEditor *, QPainter &, const TDrawLineInfo &) { ++drawn; };
    editor.resize(900, 700);
    editor.show();
    app.processEvents();

    // The same load into an editor without colouring, for the highlighter's share.
    QElapsedTimer t;
    double plainMs = 0;
    {
        TEditor plain;
        plain.SetEditorFont(font);
        plain.resize(900, 700);
        t.start();
        plain.LoadFromFile(path);
        plainMs = Ms(t);
    }

    t.restart();
    editor.LoadFromFile(path); // read, decode, insert; the highlighter colours every line here
    const double loadMs = Ms(t);

    t.restart();
    app.processEvents(); // anything deferred
    editor.viewport()->grab();
    const double firstPaintMs = Ms(t);

    t.restart();
    editor.SetTopRow(editor.RowCount());
    editor.SetCaret(editor.LineCount() - 1, 0);
    editor.viewport()->grab();
    const double scrollMs = Ms(t);

    // Scrolling through the text page by page, painting each page.
    t.restart();
    int pages = 0;
    for (int top = 0; top < editor.RowCount(); top += editor.VisibleRowCount(), ++pages) {
        editor.SetTopRow(top);
        editor.viewport()->grab();
    }
    const double pagesMs = Ms(t);

    // A change of the shared scheme recolours the whole text.
    t.restart();
    scheme.SetReserveWordList2(SqlDefaultReserveWords2());
    scheme.ReserveWordList2().Add("CUSTOMERS");
    const double recolourMs = Ms(t);

    // Typing "/*" at the top recolours the lines down to the next "*/".
    t.restart();
    editor.SetCaret(0, 0);
    editor.ReplaceSelection(QStringLiteral("/*"));
    const double commentMs = Ms(t);

    std::printf("lines %d, file %lld bytes\n", editor.LineCount(), static_cast<long long>(bytes));
    std::printf("load without colouring: %.1f ms\n", plainMs);
    std::printf("load and highlight: %.1f ms\n", loadMs);
    std::printf("first paint:        %.1f ms\n", firstPaintMs);
    std::printf("scroll to the end:  %.1f ms\n", scrollMs);
    std::printf("page through %d pages: %.1f ms (%.2f ms a page)\n", pages, pagesMs,
                pagesMs / qMax(1, pages));
    std::printf("recolour after a keyword list change: %.1f ms\n", recolourMs);
    std::printf("type \"/*\" on line 1: %.1f ms\n", commentMs);
    std::printf("rows drawn through the hook: %d\n", drawn);
    return 0;
}
