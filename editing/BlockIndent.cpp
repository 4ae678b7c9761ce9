#include "editing/BlockIndent.h"

#include "platform/editor/Editor.h"

#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

namespace zarn
{

namespace
{

// Runs CHANGE(line) -> characters added (negative: removed) over the selected lines as one undo
// step, then selects from the old start with the length adjusted by the total.
template <typename Fn> void ChangeSelectedLines(TEditor *editor, Fn change)
{
    if (!editor || !editor->SelectionExists())
        return;
    const int first = editor->SelectionFirstLine();
    int last = editor->SelectionLastLine();
    if (editor->SelectionEndsAtLineStart())
        --last;
    const int start = editor->SelStart();
    int length = editor->SelLength();

    if (first <= last) {
        QStringList lines;
        lines.reserve(last - first + 1);
        bool changed = false;
        for (int i = first; i <= last; ++i) {
            QString line = editor->Line(i);
            const int delta = change(line);
            changed = changed || delta != 0;
            length += delta;
            lines << line;
        }
        // The lines are replaced in one edit: one undo step, one re-colouring.
        if (changed) {
            const QTextBlock from = editor->document()->findBlockByNumber(first);
            const QTextBlock to = editor->document()->findBlockByNumber(last);
            QTextCursor c(from);
            c.setPosition(to.position() + to.length() - 1, QTextCursor::KeepAnchor);
            const QString text = lines.join(u'\n');
            if (text.isEmpty())
                c.removeSelectedText();
            else
                c.insertText(text);
        }
    }
    // A selection that began inside the removed blanks could come out negative.
    editor->SelectRange(start, std::max(0, length));
}

} // namespace

int UnindentLine(QString &line, int tabWidth)
{
    if (line.isEmpty())
        return 0;
    if (line[0] == u'\t') {
        line.remove(0, 1);
        return 1;
    }
    if (line[0] != u' ')
        return 0;
    int k = 1;
    while (k < tabWidth && k < line.size() && line[k] == u' ')
        ++k;
    line.remove(0, k);
    return k;
}

void BlockIndent(TEditor *editor)
{
    ChangeSelectedLines(editor, [](QString &line) {
        line.prepend(u'\t');
        return 1;
    });
}

void BlockUnindent(TEditor *editor)
{
    if (!editor)
        return;
    const int tabWidth = editor->TabSpaceCount();
    ChangeSelectedLines(editor, [tabWidth](QString &line) { return -UnindentLine(line, tabWidth); });
}

} // namespace zarn
