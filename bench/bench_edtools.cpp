// Times the SQL editing tools on a large text: the layout command, the one-line join, block indent
// and unindent of the whole text, and painting a screen of rows with and without the TAB and
// full-width space marks.
// Usage: bench_edtools [lines]   (run with QT_QPA_PLATFORM=offscreen or on a display)
#include "controls/SqlFountain.h"
#include "editing/BlockIndent.h"
#include "editing/Marks.h"
#include "editing/SqlEditCommands.h"
#include "editing/SqlFormat.h"
#include "platform/editor/Editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <cstdio>

using namespace zarn;

namespace
{

// Line i is pattern[i % 6], so 20,000 lines give 3,334 copies of each of the first two lines and
// 3,333 of each of the rest. The block comment spans two lines, and the text has TABs and a
// full-width space.
QStringList MakeSql(int lines)
{
    const QStringList pattern = {
        QStringLiteral("select a.id, nvl(a.name, '名前なし') as name, to_char(a.created, 'YYYY/MM/DD')"),
        QStringLiteral("\tfrom customers a, orders b -- 顧客と注文"),
        QStringLiteral(" where a.id = b.customer_id and b.amount between 1.5e3 and 2e3 or b.flag = 0x1F"),
        QStringLiteral("   /* 集計の条件は"),
        QStringLiteral("      ここまで */ and b.status in ('A', 'B', 'it''s')　and\tb.x <= 3"),
        QStringLiteral(" group by a.id, a.name having count(*) > 1 order by a.id desc"),
    };
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i)
        out << pattern[i % pattern.size()];
    return out;
}

// Milliseconds since the timer's last start or restart, with fractions kept.
double Ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which makes an empty SQL text.
    const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
    const QStringList sql = MakeSql(lines);

    TSqlFountain scheme;
    SetupSqlFountain1(scheme);

    QElapsedTimer t;
    t.start();
    // The layout passes are timed one by one, each feeding the next: tokens, then parenthesis
    // groups, then the laid-out lines.
    const QStringList items = TokenizeSql(scheme, sql);
    const double tokenize = Ms(t);
    t.restart();
    const QStringList grouped = GroupParens(items);
    const double group = Ms(t);
    t.restart();
    const QStringList out = FormatSqlLayout(grouped);
    const double layout = Ms(t);
    std::printf(
        "layout passes, %d lines: items %lld in %.1f ms, groups %.1f ms, layout %lld lines in %.1f ms\n",
        lines, static_cast<long long>(items.size()), tokenize, group, static_cast<long long>(out.size()),
        layout);

    t.restart();
    // An empty result from JoinSqlLines is printed as 0 lines out.
    const std::optional<QStringList> joined = JoinSqlLines(scheme, sql, true);
    std::printf("join of the lines: %.1f ms (%lld lines out)\n", Ms(t),
                static_cast<long long>(joined ? joined->size() : 0));

    TEditor editor;
    QFont font(QStringLiteral("Noto Sans Mono CJK JP"));
    font.setPixelSize(13);
    editor.SetEditorFont(font);
    editor.SetFountain(&scheme);
    editor.resize(1000, 800);
    editor.show();
    editor.SetLines(sql);

    t.restart();
    FormatEditorSql(&editor);
    std::printf("整頓 on the editor: %.1f ms (%d lines out)\n", Ms(t), editor.LineCount());
    // Undo puts back the generated text, so the join and the indent start from the same lines as
    // 整頓 did.
    editor.Undo();
    t.restart();
    JoinEditorLines(&editor, true);
    std::printf("one-line join on the editor: %.1f ms\n", Ms(t));
    editor.Undo();

    // Selects the whole text for the indent; the unindent then runs on the indented text.
    editor.SelectAll();
    t.restart();
    BlockIndent(&editor);
    const double indent = Ms(t);
    t.restart();
    BlockUnindent(&editor);
    std::printf("block indent of %d lines: %.1f ms, unindent %.1f ms\n", editor.LineCount(), indent, Ms(t));

    editor.SetCaret(0, 0);
    const int rounds = 50;
    // Each call is the average time of 50 viewport grabs.
    auto paint = [&] {
        QElapsedTimer p;
        p.start();
        for (int i = 0; i < rounds; ++i)
            editor.viewport()->grab();
        return Ms(p) / rounds;
    };
    // The first round's result is thrown away, so both measured rounds run after it.
    paint();
    const double plain = paint();
    // From here each drawn row also draws the TAB and full-width space marks, which is what the
    // second timing adds.
    editor.OnDrawLine = [](TEditor *sender, QPainter &p, const TDrawLineInfo &info) {
        DrawLineMarks(sender, p, info, true, true);
    };
    const double marked = paint();
    std::printf("painting %d rows: %.2f ms without marks, %.2f ms with marks\n", editor.VisibleRowCount(),
                plain, marked);
    return 0;
}
