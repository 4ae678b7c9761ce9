/*
 * A plain-text editor widget built on QPlainTextEdit. It offers a line-list interface (a final
 * line break leaves no extra line) with caret and selection positions whose columns are counted in
 * CP932 bytes. A line-number bar on the left and a ruler on top are TEditorGutter children placed
 * in the viewport margins by UpdateMargins; return marks and owner-drawn rows are painted over the
 * base painting. Event hooks (OnKeyDown, OnKeyPress, wheel, double-click, file drops) can consume
 * or rewrite input before the base class sees it. Text put in is normalised to "\n" breaks, and
 * Text hands it back with "\r\n" after every line.
 */
#include "platform/editor/Editor.h"

#include "platform/editor/FountainHighlighter.h"
#include "platform/text/Cp932.h"
#include "platform/text/LineFile.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

namespace zarn
{

// The line-number bar (left) or the ruler (top), painted by the editor.
class TEditorGutter : public QWidget
{
public:
    // RULER picks which of the editor's painters paintEvent calls; the editor owns the widget as
    // its Qt child.
    TEditorGutter(TEditor *editor, bool ruler) : QWidget(editor), FEditor(editor), FRuler(ruler) {}

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        if (FRuler)
            FEditor->PaintRuler(p, e->rect());
        else
            FEditor->PaintGutter(p, e->rect());
    }

private:
    TEditor *FEditor;
    bool FRuler;
};

namespace
{

// Line breaks as the document holds them.
QString NormalizeBreaks(QString text)
{
    // "\r\n" is replaced first so that a pair becomes one break rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// Characters that typing puts into the text (not the control codes of Ctrl+letter).
bool IsTypedText(const QString &text)
{
    // Control codes below 0x20 (those of Ctrl+letter) reject the text, except tab, CR and LF; DEL
    // and an empty text are rejected too.
    for (QChar c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    return !text.isEmpty() && text != QStringLiteral("\x7f");
}

} // namespace

TEditor::TEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    // Both bars start hidden; UpdateMargins shows them as FLineNumbers and FRuler say.
    FGutter = new TEditorGutter(this, false);
    FRulerBar = new TEditorGutter(this, true);
    FGutter->hide();
    FRulerBar->hide();
    connect(document(), &QTextDocument::contentsChange, this, &TEditor::ContentsChanged);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargins(); });
    // A non-zero dy is a scroll, so the line numbers scroll with the text; otherwise only the band
    // that changed is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy)
            FGutter->scroll(0, dy);
        else
            FGutter->update(0, rect.y(), FGutter->width(), rect.height());
    });
    // The ruler's numbers move with the horizontal scroll, so it repaints on every change.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, FRulerBar, qOverload<>(&QWidget::update));
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (OnCaretMoved)
            OnCaretMoved(this);
    });
    UpdateTabStop();
    UpdateMargins();
}

TEditor::~TEditor()
{
    delete FHighlighter;
    FHighlighter = nullptr;
}

void TEditor::ContentsChanged(int, int removed, int added)
{
    // A change that removes and adds nothing (a format change) leaves the flag as it was.
    if (removed || added)
        FModified = true;
}

void TEditor::SetModified(bool value)
{
    FModified = value;
}

// ---- Lines

static bool LastBlockEmpty(const QTextDocument *doc)
{
    // A block of length 1 holds only its terminator: the empty block after a final break.
    return doc->lastBlock().length() <= 1;
}

int TEditor::LineCount() const
{
    const QTextDocument *doc = document();
    // E.g. "a\nb\n" has three blocks with the last one empty, so 2 lines; "a\nb" also has 2.
    return doc->blockCount() - (LastBlockEmpty(doc) ? 1 : 0);
}

QString TEditor::Line(int index) const
{
    if (index < 0 || index >= LineCount())
        return QString();
    return document()->findBlockByNumber(index).text();
}

QStringList TEditor::Lines() const
{
    QStringList lines;
    const int n = LineCount();
    lines.reserve(n);
    QTextBlock b = document()->firstBlock();
    for (int i = 0; i < n && b.isValid(); ++i, b = b.next())
        lines << b.text();
    return lines;
}

QString TEditor::Text() const
{
    QString text;
    // Every line gets "\r\n", the last one included; an empty document gives an empty string.
    for (const QString &line : Lines())
        text += line + QStringLiteral("\r\n");
    return text;
}

void TEditor::SetLines(const QStringList &lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString &l : lines)
        size += l.size() + 1;
    text.reserve(size);
    for (const QString &l : lines) {
        text += l;
        text += QLatin1Char('\n');
    }
    // Normalised after joining, so a line holding "\r" or a Unicode separator becomes more than
    // one line.
    text = NormalizeBreaks(text);
    QTextCursor c(document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    // E.g. {"a","b"} becomes "a\nb\n": three blocks, LineCount 2; an empty list clears the
    // document.
    if (text.isEmpty())
        c.removeSelectedText();
    else
        c.insertText(text);
    c.endEditBlock();
    // A new text is shown from its start.
    setTextCursor(QTextCursor(document()));
}

void TEditor::SetLine(int index, const QString &text)
{
    if (index < 0 || index >= LineCount())
        return;
    QTextBlock b = document()->findBlockByNumber(index);
    QTextCursor c(b);
    c.beginEditBlock();
    // Selects up to the end of the block, not its break, so the line keeps its break.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (text.isEmpty())
        c.removeSelectedText();
    else
        c.insertText(NormalizeBreaks(text));
    c.endEditBlock();
}

void TEditor::AddLine(const QString &text)
{
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    const QString line = NormalizeBreaks(text) + QLatin1Char('\n');
    // When the document ends with a break the line goes straight into the empty last block;
    // otherwise a break comes first, e.g. "a" then AddLine("b") gives "a\nb\n".
    c.insertText(LastBlockEmpty(document()) ? line : QLatin1Char('\n') + line);
}

void TEditor::InsertLine(int index, const QString &text)
{
    // An index at or past the end appends; a negative one inserts before the first line.
    if (index >= LineCount()) {
        AddLine(text);
        return;
    }
    QTextCursor c(document()->findBlockByNumber(qMax(0, index)));
    c.insertText(NormalizeBreaks(text) + QLatin1Char('\n'));
}

void TEditor::DeleteLine(int index)
{
    if (index < 0 || index >= LineCount())
        return;
    QTextBlock b = document()->findBlockByNumber(index);
    QTextCursor c(document());
    // A line followed by another is removed with its own break.
    if (b.next().isValid()) {
        c.setPosition(b.position());
        c.setPosition(b.next().position(), QTextCursor::KeepAnchor);
    } else if (b.previous().isValid()) {
        // The last line without a final break: take the break before it.
        c.setPosition(b.previous().position() + b.previous().length() - 1);
        c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    } else {
        // The only line: the whole document is cleared.
        c.select(QTextCursor::Document);
    }
    c.removeSelectedText();
}

void TEditor::ClearLines()
{
    if (document()->isEmpty())
        return;
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    c.removeSelectedText();
}

void TEditor::LoadFromFile(const QString &path)
{
    // Goes through SetLines, so the caret ends at the start of the loaded text.
    SetLines(ReadLinesStrict(path));
}

// ---- Selection

bool TEditor::SelectionExists() const
{
    return textCursor().hasSelection();
}

int TEditor::SelStart() const
{
    return textCursor().selectionStart();
}

int TEditor::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TEditor::SelectRange(int start, int length)
{
    // characterCount includes the final paragraph separator, so the last position is count - 1;
    // e.g. in "abc" (count 4) SelectRange(2, 10) selects positions 2 to 3, and a negative length
    // selects nothing.
    const int last = qMax(0, document()->characterCount() - 1);
    start = qBound(0, start, last);
    const int end = qBound(start, start + qMax(0, length), last);
    QTextCursor c(document());
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void TEditor::SelectAll()
{
    selectAll();
}

QString TEditor::SelText() const
{
    // selectedText separates blocks with U+2029, which becomes "\n" here.
    return NormalizeBreaks(textCursor().selectedText());
}

void TEditor::ReplaceSelection(const QString &text)
{
    QTextCursor c = textCursor();
    c.beginEditBlock();
    if (text.isEmpty())
        c.removeSelectedText();
    else
        c.insertText(NormalizeBreaks(text));
    c.endEditBlock();
    setTextCursor(c);
}

int TEditor::SelectionFirstLine() const
{
    return document()->findBlock(textCursor().selectionStart()).blockNumber();
}

int TEditor::SelectionLastLine() const
{
    // A selection that ends at a line's start gives that line; SelectionEndsAtLineStart tells
    // callers when it does.
    return document()->findBlock(textCursor().selectionEnd()).blockNumber();
}

bool TEditor::SelectionEndsAtLineStart() const
{
    const QTextCursor c = textCursor();
    return c.hasSelection() && document()->findBlock(c.selectionEnd()).position() == c.selectionEnd();
}

bool TEditor::SelectTokenAtCaret()
{
    if (!FFountain)
        return false;
    const QTextBlock block = textCursor().block();
    const QString text = block.text();
    // The fountain's parser reads CP932-encoded bytes; the map turns the caret's character index
    // into a byte column and the token's byte range back into characters.
    const std::string bytes = EncodeForTokens(text);
    const TCp932IndexMap map(text);
    const qsizetype column = map.ByteOf(textCursor().positionInBlock());
    auto parser = FFountain->CreateParser();
    parser->SetBracketsEnabled(false);
    // Brackets are turned off and the parser reads only this row, so tokens are found without the
    // rows before.
    parser->StartRow(bytes);
    while (parser->NextToken() != tkNone) {
        const qsizetype first = parser->TokenPosition();
        const qsizetype last = first + parser->TokenLength() - 1;
        // The caret's column falls inside the token, both ends included.
        if (first <= column && column <= last) {
            QTextCursor c(block);
            c.setPosition(block.position() + static_cast<int>(map.CharOf(first)));
            c.setPosition(block.position() + static_cast<int>(map.CharOf(last + 1)), QTextCursor::KeepAnchor);
            setTextCursor(c);
            return true;
        }
        // Tokens come in order, so once one starts after the caret no later one can hold it.
        if (first > column)
            break;
    }
    return false;
}

// ---- Caret

int TEditor::CaretRow() const
{
    return textCursor().blockNumber();
}

int TEditor::CaretColumn() const
{
    const QTextCursor c = textCursor();
    // The column is the CP932 byte length of the text before the caret, so a double-byte character
    // counts as 2.
    return static_cast<int>(Cp932Length(QStringView(c.block().text()).left(c.positionInBlock())));
}

void TEditor::SetCaretRow(int row)
{
    SetCaret(row, CaretColumn());
}

void TEditor::SetCaret(int row, int column)
{
    // The row is clamped to the document; the byte column is turned back into a character index
    // and then clamped to the line, so a column past the end puts the caret at the line's end.
    const QTextBlock b = document()->findBlockByNumber(qBound(0, row, document()->blockCount() - 1));
    const QString text = b.text();
    const TCp932IndexMap map(text);
    const qsizetype index = map.CharOf(qMax(0, column));
    QTextCursor c(b);
    c.setPosition(b.position() + static_cast<int>(qMin(index, text.size())));
    setTextCursor(c);
}

// ---- Rows

int TEditor::RowCount() const
{
    // Unlike LineCount, this also counts the empty block after a final break.
    return document()->blockCount();
}

QString TEditor::RowText(int row) const
{
    const QTextBlock b = document()->findBlockByNumber(row);
    return b.isValid() ? b.text() : QString();
}

std::string TEditor::RowBytes(int row) const
{
    return EncodeForTokens(RowText(row));
}

TRowState TEditor::RowState(int row) const
{
    TRowState state;
    if (!FHighlighter || row <= 0)
        return state;
    const QTextBlock prev = document()->findBlockByNumber(row - 1);
    // The highlighter leaves an open bracket's index in the previous block's userState; only an
    // index within the fountain's bracket list is taken, and anything else gives the default
    // state.
    if (prev.isValid() && prev.userState() >= 0 && prev.userState() < FFountain->Brackets().Count())
        state.OpenBracket = prev.userState();
    return state;
}

int TEditor::TopRow() const
{
    // QPlainTextEdit scrolls by lines, so the bar's value is the first shown row.
    return verticalScrollBar()->value();
}

void TEditor::SetTopRow(int row)
{
    verticalScrollBar()->setValue(qBound(0, row, verticalScrollBar()->maximum()));
}

int TEditor::VisibleRowCount() const
{
    // At least 1, even while the viewport is shorter than a row.
    return qMax(1, viewport()->height() / qMax(1, RowHeight()));
}

// ---- Undo and clipboard

void TEditor::Undo()
{
    undo();
}

void TEditor::Redo()
{
    redo();
}

bool TEditor::CanUndo() const
{
    return document()->isUndoAvailable();
}

bool TEditor::CanRedo() const
{
    return document()->isRedoAvailable();
}

void TEditor::CopyToClipboard()
{
    const QString text = SelText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TEditor::CutToClipboard()
{
    // Only a writable editor with a selection cuts.
    if (!SelectionExists() || isReadOnly())
        return;
    CopyToClipboard();
    textCursor().removeSelectedText();
}

void TEditor::PasteFromClipboard()
{
    if (isReadOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        ReplaceSelection(text);
}

void TEditor::insertFromMimeData(const QMimeData *source)
{
    // Drops and pastes of mime data go through ReplaceSelection, so only plain text goes in, with
    // its breaks normalised.
    if (source && source->hasText() && !isReadOnly())
        ReplaceSelection(source->text());
}

bool TEditor::SearchText(const QString &text, bool forward, bool matchCase)
{
    if (text.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (!forward)
        flags |= QTextDocument::FindBackward;
    if (matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    // Searches from the current cursor; a hit is a cursor that selects the match, which becomes
    // the selection.
    const QTextCursor hit = document()->find(text, textCursor(), flags);
    if (hit.isNull())
        return false;
    setTextCursor(hit);
    ensureCursorVisible();
    return true;
}

// ---- Look and options

void TEditor::SetFountain(TFountain *fountain)
{
    // Setting the same fountain again keeps the highlighter as it is.
    if (FHighlighter && fountain == FFountain)
        return;
    delete FHighlighter;
    FHighlighter = nullptr;
    FFountain = fountain;
    if (FFountain) {
        // The callback runs when the fountain goes away; the highlighter is detached from the
        // document and deleted later, since it is still inside that teardown.
        FHighlighter = new TFountainHighlighter(document(), *FFountain, [this] {
            // The scheme is going away: drop the colouring later, outside its destructor.
            FFountain = nullptr;
            TFountainHighlighter *h = FHighlighter;
            FHighlighter = nullptr;
            h->setDocument(nullptr);
            h->deleteLater();
        });
    }
    viewport()->update();
}

void TEditor::SetLineNumbersVisible(bool on)
{
    FLineNumbers = on;
    UpdateMargins();
}

void TEditor::SetRulerVisible(bool on)
{
    FRuler = on;
    UpdateMargins();
}

void TEditor::SetReturnMarksVisible(bool on)
{
    FReturnMarks = on;
    viewport()->update();
}

void TEditor::SetScrollBarsVisible(bool horizontal, bool vertical)
{
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TEditor::SetTabSpaceCount(int columns)
{
    FTabSpaceCount = qMax(1, columns);
    UpdateTabStop();
}

void TEditor::SetAutoIndent(bool on)
{
    FAutoIndent = on;
}

// Columns are whole pixels and a double-byte character is exactly two of them.
static bool IsColumnGrid(const QFont &font)
{
    // True when '0', 'W' and 'i' have the same whole-pixel advance and the two wide characters
    // tested take exactly twice that.
    const QFontMetrics m(font);
    const int w = m.horizontalAdvance(QLatin1Char('0'));
    return w > 0 && m.horizontalAdvance(QLatin1Char('W')) == w &&
           m.horizontalAdvance(QLatin1Char('i')) == w && m.horizontalAdvance(QChar(0x6F22)) == 2 * w &&
           m.horizontalAdvance(QChar(0x3000)) == 2 * w;
}

void TEditor::SetEditorFont(const QFont &font)
{
    QFont f = font;
    f.setHintingPreference(QFont::PreferFullHinting);
    // A font off the grid is tried one pixel larger, then one pixel smaller, e.g. 13 px tries 14
    // and then 12; when neither fits, the hinted font is used as is.
    if (!IsColumnGrid(f)) {
        const int px = QFontInfo(f).pixelSize();
        for (int d : {1, -1}) {
            QFont g = f;
            g.setPixelSize(px + d);
            if (px + d > 0 && IsColumnGrid(g)) {
                f = g;
                break;
            }
        }
    }
    setFont(f);
    // The bars get the font as it was given, not the adjusted one.
    FGutter->setFont(font);
    FRulerBar->setFont(font);
    UpdateTabStop();
    UpdateMargins();
}

void TEditor::SetColors(const QColor &text, const QColor &background)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Base, background);
    setPalette(p);
}

QColor TEditor::TextColor() const
{
    return palette().color(QPalette::Text);
}

QColor TEditor::BackgroundColor() const
{
    return palette().color(QPalette::Base);
}

void TEditor::SetSelectionColors(const QColor &text, const QColor &background)
{
    QPalette p = palette();
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Highlight, background);
    setPalette(p);
}

QColor TEditor::SelectionTextColor() const
{
    return palette().color(QPalette::HighlightedText);
}

QColor TEditor::SelectionBackgroundColor() const
{
    return palette().color(QPalette::Highlight);
}

void TEditor::SetAcceptFiles(bool on)
{
    FAcceptFiles = on;
}

void TEditor::UpdateTabStop()
{
    // E.g. 4 columns with an 8-pixel '0' give 32-pixel tab stops.
    setTabStopDistance(FTabSpaceCount * ColWidth());
}

void TEditor::UpdateMargins()
{
    int left = 0, top = 0;
    if (FLineNumbers) {
        // Room for the row count's digits plus one column and 4 px, at least 3 digits: 1234 rows
        // take (4 + 1) * ColWidth + 4 px.
        const int digits = QString::number(qMax(1, RowCount())).size();
        left = (qMax(3, digits) + 1) * ColWidth() + 4;
    }
    if (FRuler)
        top = fontMetrics().height() + 4;
    setViewportMargins(left, top, 0, 0);
    const QRect cr = contentsRect();
    // The gutter sits below the ruler and the ruler to the right of the gutter, so they do not
    // overlap.
    FGutter->setGeometry(cr.left(), cr.top() + top, left, cr.height() - top);
    FRulerBar->setGeometry(cr.left() + left, cr.top(), cr.width() - left, top);
    FGutter->setVisible(FLineNumbers);
    FRulerBar->setVisible(FRuler);
}

void TEditor::resizeEvent(QResizeEvent *e)
{
    QPlainTextEdit::resizeEvent(e);
    UpdateMargins();
}

// ---- Metrics

int TEditor::ColWidth() const
{
    return qMax(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

int TEditor::RowHeight() const
{
    const QTextBlock b = document()->firstBlock();
    const int h = qRound(blockBoundingRect(b).height());
    return h > 0 ? h : fontMetrics().lineSpacing();
}

int TEditor::TextLeft() const
{
    return qRound(document()->documentMargin());
}

int TEditor::ScrollX() const
{
    return horizontalScrollBar()->value();
}

// ---- Painting

void TEditor::PaintGutter(QPainter &p, const QRect &area)
{
    p.fillRect(area, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    // Numbers are right-aligned, half a column and 2 px short of the text.
    const int w = FGutter->width() - ColWidth() / 2 - 2;
    QTextBlock block = firstVisibleBlock();
    // Starts at the first visible block's top in viewport coordinates and stops once past the
    // area.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= area.bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= area.top())
            p.drawText(0, top, w, height, Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(block.blockNumber() + 1));
        top += height;
        block = block.next();
    }
}

void TEditor::PaintRuler(QPainter &p, const QRect &area)
{
    p.fillRect(area, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    const int w = ColWidth();
    const int h = FRulerBar->height();
    const int x0 = TextLeft() - ScrollX();
    // The columns that cover the area, e.g. with 8-pixel columns and x0 = 4, an area from 0 to 99
    // gives columns 0 to 12; every 10th column gets a numbered tick, every 5th a medium one, the
    // rest a short one.
    const int first = qMax(0, (area.left() - x0) / w);
    const int last = (area.right() - x0) / w + 1;
    for (int col = first; col <= last; ++col) {
        const int x = x0 + col * w;
        if (col % 10 == 0) {
            p.drawLine(x, h / 2, x, h - 1);
            p.drawText(x + 2, 0, w * 4, h, Qt::AlignLeft | Qt::AlignTop, QString::number(col));
        } else {
            p.drawLine(x, h - (col % 5 == 0 ? h / 3 : h / 6) - 1, x, h - 1);
        }
    }
    p.drawLine(area.left(), h - 1, area.right(), h - 1);
}

void TEditor::paintEvent(QPaintEvent *e)
{
    QPlainTextEdit::paintEvent(e);
    // With neither return marks nor OnDrawLine there is nothing to add over the base painting.
    if (!FReturnMarks && !OnDrawLine)
        return;
    QPainter p(viewport());
    PaintRows(p, e->rect());
}

void TEditor::PaintRows(QPainter &p, const QRect &area)
{
    const QTextCursor cursor = textCursor();
    const int selFrom = cursor.selectionStart(), selTo = cursor.selectionEnd();
    const int width = viewport()->width();
    const QPointF offset = contentOffset();
    QTextBlock block = firstVisibleBlock();
    while (block.isValid()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(offset);
        if (geometry.top() > area.bottom())
            break;
        const QTextLayout *layout = block.layout();
        // Only the layout's first line is used; without wrapping each block lays out as one line.
        if (block.isVisible() && geometry.bottom() >= area.top() && layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineAt(0);
            const QPointF origin = geometry.topLeft() + layout->position();
            const QRect rowRect(0, qRound(geometry.top()), width, qRound(geometry.height()));
            // Only blocks that have a next block get the arrow, since only they end in a break.
            if (FReturnMarks && block.next().isValid()) {
                // A small grey return arrow after the line's text.
                p.save();
                p.setClipRect(area);
                const int x = qRound(origin.x() + line.naturalTextWidth()) + 2;
                const int cw = ColWidth();
                const int midY = rowRect.top() + rowRect.height() / 2;
                const int hh = qMax(2, rowRect.height() / 4);
                p.setPen(QPen(QColor(Qt::gray), 1));
                p.drawLine(x + cw - 2, midY - hh, x + cw - 2, midY + hh / 2);
                p.drawLine(x + cw - 2, midY + hh / 2, x + 1, midY + hh / 2);
                p.drawLine(x + 1, midY + hh / 2, x + 1 + hh / 2, midY + hh / 2 - hh / 2);
                p.drawLine(x + 1, midY + hh / 2, x + 1 + hh / 2, midY + hh / 2 + hh / 2);
                p.restore();
            }
            if (OnDrawLine) {
                TDrawLineInfo info;
                info.Text = block.text();
                info.X = TextLeft() - ScrollX();
                info.Y = qRound(origin.y() + line.y());
                info.Index = block.blockNumber();
                info.State = RowState(info.Index);
                // Pieces of the row: before, inside and after the selection.
                const int bStart = block.position(), bEnd = block.position() + block.length() - 1;
                int xs = width, xe = width;
                // When the selection reaches into this block, xs and xe become its pixel bounds
                // within the row, clamped to 0 or the viewport width where it runs past the
                // block's ends.
                if (selTo > selFrom && selFrom <= bEnd && selTo >= bStart) {
                    xs = selFrom <= bStart ? 0 : qRound(origin.x() + line.cursorToX(selFrom - bStart));
                    xe = selTo > bEnd ? width : qRound(origin.x() + line.cursorToX(selTo - bStart));
                    if (selFrom == selTo)
                        xs = xe = width;
                }
                const std::pair<QRect, bool> pieces[] = {
                    {QRect(0, rowRect.top(), qMax(0, xs), rowRect.height()), false},
                    {QRect(xs, rowRect.top(), qMax(0, xe - xs), rowRect.height()), true},
                    {QRect(xe, rowRect.top(), qMax(0, width - xe), rowRect.height()), false}};
                // Each non-empty piece that meets the area is painted separately, clipped to
                // itself, with Selected true only for the middle one.
                for (const auto &[rect, selected] : pieces) {
                    if (rect.width() <= 0 || !rect.intersects(area))
                        continue;
                    info.Rect = rect;
                    info.Selected = selected;
                    p.save();
                    p.setClipRect(rect);
                    OnDrawLine(this, p, info);
                    p.restore();
                }
            }
        }
        block = block.next();
    }
}

// ---- Events

void TEditor::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    const Qt::KeyboardModifiers shift = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (OnKeyDown) {
        // The handler may change key; a 0 consumes the key before anything else sees it.
        OnKeyDown(this, key, shift);
        if (key == 0) {
            e->accept();
            return;
        }
    }
    const QString typed = e->text();
    if (!typed.isEmpty() && OnKeyPress) {
        QString text = typed;
        OnKeyPress(this, text);
        // When the handler changed typed text, the new text replaces the selection and an empty
        // result swallows the key; control-code input is never replaced this way.
        if (IsTypedText(typed) && text != typed) {
            if (!text.isEmpty() && !isReadOnly())
                ReplaceSelection(text);
            e->accept();
            return;
        }
    }
    // The program's shortcuts own these keys; the editor does nothing of its own with them.
    if (shift == Qt::ControlModifier &&
        (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Delete || key == Qt::Key_Tab)) {
        e->accept();
        return;
    }
    // Shift+Tab and a Tab with modifiers are swallowed, like the Ctrl keys above.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift != Qt::NoModifier)) {
        e->accept();
        return;
    }
    // Return and Enter without Ctrl or Alt are handled here; a read-only editor swallows them.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !(shift & (Qt::ControlModifier | Qt::AltModifier))) {
        if (isReadOnly()) {
            e->accept();
            return;
        }
        QString text = QStringLiteral("\n");
        // Copies the leading spaces, tabs and ideographic spaces up to the caret, e.g. "  foo"
        // with the caret at 5 inserts "\n  ".
        if (FAutoIndent) {
            const QString line = textCursor().block().text();
            qsizetype n = 0;
            const qsizetype upTo = textCursor().positionInBlock();
            while (n < upTo &&
                   (line[n] == QLatin1Char(' ') || line[n] == QLatin1Char('\t') || line[n] == QChar(0x3000)))
                ++n;
            text += line.left(n);
        }
        QTextCursor c = textCursor();
        c.insertText(text);
        setTextCursor(c);
        ensureCursorVisible();
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TEditor::keyReleaseEvent(QKeyEvent *e)
{
    int key = e->key();
    const Qt::KeyboardModifiers shift = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (OnKeyUp) {
        OnKeyUp(this, key, shift);
        if (key == 0) {
            e->accept();
            return;
        }
    }
    QPlainTextEdit::keyReleaseEvent(e);
}

void TEditor::inputMethodEvent(QInputMethodEvent *e)
{
    if (OnKeyPress && !e->commitString().isEmpty()) {
        QString text = e->commitString();
        OnKeyPress(this, text);
        // A rewritten commit is passed on as a new event with the same pre-edit text and
        // replacement range.
        if (text != e->commitString()) {
            QInputMethodEvent changed(e->preeditString(), e->attributes());
            changed.setCommitString(text, e->replacementStart(), e->replacementLength());
            QPlainTextEdit::inputMethodEvent(&changed);
            e->accept();
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(e);
}

void TEditor::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (!OnDblClick || e->button() != Qt::LeftButton) {
        QPlainTextEdit::mouseDoubleClickEvent(e);
        return;
    }
    // The caret moves to the click and OnDblClick runs in place of the base class's word
    // selection.
    setTextCursor(cursorForPosition(e->position().toPoint()));
    OnDblClick(this);
    e->accept();
}

void TEditor::wheelEvent(QWheelEvent *e)
{
    const int dy = e->angleDelta().y();
    const Qt::KeyboardModifiers shift = e->modifiers();
    const QPoint pos = e->position().toPoint();
    if (dy > 0 && OnMouseWheelUp) {
        // Deltas add up and each full 120 units gives one call, e.g. three touchpad steps of 40
        // make one; a change of direction drops what the other direction had gathered.
        FWheelUpRest += dy;
        FWheelDownRest = 0;
        for (; FWheelUpRest >= 120; FWheelUpRest -= 120)
            OnMouseWheelUp(this, shift, pos);
        e->accept();
        return;
    }
    if (dy < 0 && OnMouseWheelDown) {
        FWheelDownRest -= dy;
        FWheelUpRest = 0;
        for (; FWheelDownRest >= 120; FWheelDownRest -= 120)
            OnMouseWheelDown(this, shift, pos);
        e->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(e);
}

static QStringList LocalFiles(const QMimeData *mime)
{
    QStringList files;
    if (mime && mime->hasUrls())
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

void TEditor::dragEnterEvent(QDragEnterEvent *e)
{
    // A drag of local files is taken only when files are accepted and OnDropFiles is set; other
    // drags go to the base class.
    if (!LocalFiles(e->mimeData()).isEmpty()) {
        if (FAcceptFiles && OnDropFiles)
            e->acceptProposedAction();
        else
            e->ignore();
        return;
    }
    QPlainTextEdit::dragEnterEvent(e);
}

void TEditor::dragMoveEvent(QDragMoveEvent *e)
{
    if (!LocalFiles(e->mimeData()).isEmpty()) {
        if (FAcceptFiles && OnDropFiles)
            e->acceptProposedAction();
        else
            e->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(e);
}

void TEditor::dropEvent(QDropEvent *e)
{
    const QStringList files = LocalFiles(e->mimeData());
    if (!files.isEmpty()) {
        if (FAcceptFiles && OnDropFiles) {
            e->acceptProposedAction();
            // Called only after the drop is accepted, with the local paths in their mime order.
            OnDropFiles(this, files);
        } else {
            e->ignore();
        }
        return;
    }
    QPlainTextEdit::dropEvent(e);
}

// ---- Keyword lists as QStrings

QStringList WordListToStrings(const TFountainWordList &list)
{
    QStringList words;
    words.reserve(list.Count());
    for (const std::string &w : list.Words())
        words << Cp932Decode(QByteArrayView(w.data(), static_cast<qsizetype>(w.size())));
    return words;
}

void AssignWordList(TFountainWordList &list, const QStringList &words)
{
    std::vector<std::string> bytes;
    bytes.reserve(static_cast<size_t>(words.size()));
    for (const QString &w : words)
        bytes.push_back(EncodeForTokens(w));
    list.Assign(bytes);
}

void TEditor::AssignLook(const TEditor &source)
{
    // Copies the font, colours, caret, indent, tab and return-mark settings; the selection
    // colours, the fountain, the bars and the hooks stay as they are.
    SetEditorFont(source.font());
    SetColors(source.TextColor(), source.BackgroundColor());
    SetFreeCaret(source.FreeCaret());
    SetAutoIndent(source.AutoIndent());
    SetTabSpaceCount(source.TabSpaceCount());
    SetReturnMarksVisible(source.ReturnMarksVisible());
}

} // namespace zarn
