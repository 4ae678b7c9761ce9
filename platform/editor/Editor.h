#pragma once
// The SQL editor component on QPlainTextEdit: a list of lines, its own modified flag, selection and
// caret by line and column, events that run before the default handling, a per-row drawing hook,
// line numbers, ruler, return marks and colouring by a shared scheme (TFountain).
#include "platform/editor/Fountain.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <string>

class QPainter;

namespace zarn
{

class TFountainHighlighter;
class TEditorGutter;

// What the row drawing hook gets for one painted row, or one piece of it when the selection covers
// part of the row. Coordinates are those of the text area (the viewport).
struct TDrawLineInfo {
    QString Text;          // the row's text
    int X = 0;             // x of the row's first column (TextLeft - ScrollX)
    int Y = 0;             // top of the row's text
    int Index = 0;         // the row's index (rows are lines: the editor does not wrap)
    QRect Rect;            // the area just painted (x() + width() is its exclusive right edge); the
                           // hook's painter is clipped to it
    bool Selected = false; // the area was painted in the selection colours
    TRowState State;       // the row's state at its start
};

class TEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TEditor(QWidget *parent = nullptr);
    ~TEditor() override;

    // ---- Lines. The text is a list of lines; a final line break makes no extra empty line.
    // Every change below goes through the undo history (never setPlainText) and sets Modified.
    int LineCount() const;                        // number of lines
    QString Line(int index) const;                // line INDEX (empty when out of range)
    QStringList Lines() const;                    // all lines
    void SetLine(int index, const QString &text); // replaces one line
    void SetLines(
        const QStringList &lines);     // replaces the whole text by LINES (one undo step); caret to the start
    void AddLine(const QString &text); // appends a line
    void InsertLine(int index, const QString &text); // inserts a line before INDEX
    void DeleteLine(int index);                      // removes one line
    void ClearLines();                               // empties the text (one undo step)
    // Whole text, each line ended by CR LF (as the line list writes it).
    QString Text() const;
    // Replaces the text by the lines of a CP932 file (CR LF, LF or CR line ends). Throws EZarnError
    // with a message and leaves the text unchanged when the file cannot be read or is not CP932.
    void LoadFromFile(const QString &path);

    // ---- Modified flag: set by every change of the text (typing, undo, program edits); the program
    // sets and clears it.
    bool Modified() const { return FModified; }
    void SetModified(bool value);

    // ---- Selection. Offsets are QTextDocument positions (a line break counts 1).
    bool SelectionExists() const;               // a non-empty selection exists
    int SelStart() const;                       // start offset of the selection (the caret when none)
    int SelLength() const;                      // length of the selection
    void SelectRange(int start, int length);    // selects LENGTH characters from START (clamped)
    void SelectAll();                           // selects the whole text
    QString SelText() const;                    // selected text, line breaks as "\n"
    void ReplaceSelection(const QString &text); // replaces the selection (or inserts at the caret)
    int SelectionFirstLine() const;             // line of the selection's start
    int SelectionLastLine() const;              // line of the selection's end
    bool SelectionEndsAtLineStart() const;      // the selection ends at column 0 of its last line
    // Selects the tokenizer's token that covers the caret's column in its line (bracket pairs not
    // recognised); false, selection unchanged, when no token covers it.
    bool SelectTokenAtCaret();

    // ---- Caret: row (line) and column. Columns count CP932 bytes of the line (a double-byte
    // character is two columns).
    int CaretRow() const;
    int CaretColumn() const;
    void SetCaretRow(int row);          // caret to ROW, keeping its column where the line allows
    void SetCaret(int row, int column); // caret to ROW and COLUMN (clamped)

    // ---- View rows.
    int RowCount() const;                // rows shown (the lines, plus the empty row after a final break)
    QString RowText(int row) const;      // text of row ROW
    std::string RowBytes(int row) const; // text of row ROW in CP932
    TRowState RowState(int row) const;   // state at the start of row ROW (open bracket pair)
    int TopRow() const;                  // index of the first visible row
    void SetTopRow(int row);             // scrolls so that ROW is the first visible row (clamped)
    int VisibleRowCount() const;         // rows that fit in the view

    // ---- Undo and clipboard (plain text).
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    // ---- Search: finds TEXT without regard to letter case, from the selection's end forward or
    // from its start backward; selects and shows a hit. False, nothing changed, when not found.
    bool SearchText(const QString &text, bool forward, bool matchCase = false);

    // ---- Look and options.
    void SetFountain(TFountain *fountain); // colouring scheme (not owned; nullptr for none)
    TFountain *Fountain() const { return FFountain; }
    void SetLineNumbersVisible(bool on); // line-number bar, lines counted from 1
    bool LineNumbersVisible() const { return FLineNumbers; }
    void SetRulerVisible(bool on); // column ruler above the text
    bool RulerVisible() const { return FRuler; }
    void SetReturnMarksVisible(bool on); // grey mark at each line end
    // Takes SOURCE's font, colours, caret options, tab width and return marks (secondary editors
    // follow the main editor's look each time they are shown).
    void AssignLook(const TEditor &source);
    bool ReturnMarksVisible() const { return FReturnMarks; }
    void SetScrollBarsVisible(bool horizontal, bool vertical);
    void SetTabSpaceCount(int columns); // tab width in columns
    int TabSpaceCount() const { return FTabSpaceCount; }
    void SetAutoIndent(bool on); // Enter repeats the leading blanks and TABs of the line
    bool AutoIndent() const { return FAutoIndent; }
    // A caret beyond the line's end is not supported; the value is kept for callers that copy it.
    void SetFreeCaret(bool on) { FFreeCaret = on; }
    bool FreeCaret() const { return FFreeCaret; }
    // Font of the text, gutter and ruler, with whole-pixel advances. When a double-byte character of
    // the font is not exactly two columns wide, a size one pixel larger (or smaller) that makes it so
    // is taken instead, so that byte columns and pixels agree.
    void SetEditorFont(const QFont &font);
    void SetColors(const QColor &text, const QColor &background); // text and background colours
    QColor TextColor() const;
    QColor BackgroundColor() const;
    void SetSelectionColors(const QColor &text, const QColor &background);
    QColor SelectionTextColor() const;
    QColor SelectionBackgroundColor() const;
    void SetAcceptFiles(bool on); // accept files dropped from the desktop (OnDropFiles)

    // ---- Metrics (pixels), for drawing over rows.
    int ColWidth() const;                     // width of one column (a half-width character)
    int RowHeight() const;                    // height of one row
    int MarginLine() const { return 0; }      // line gap
    int MarginCharacter() const { return 0; } // character gap
    int TextLeft() const;                     // x of column 0 when not scrolled sideways
    int ScrollX() const;                      // horizontal scroll offset

    // ---- Events. Each runs before the editor's own handling.
    // Key down: KEY is the Qt key code, SHIFT the modifiers (keypad flag removed); setting KEY to 0
    // consumes the key (the editor does nothing more with it, no character is typed). A handler that
    // itself runs an action the editor also binds (Ctrl+Z, Ctrl+Y, Ctrl+V, Ctrl+X, Ctrl+A, Ctrl+C)
    // sets KEY to 0, or the action runs twice. The editor has no action of its own for Ctrl+Up,
    // Ctrl+Down, Ctrl+Delete and Ctrl+Tab, and types no TAB for Shift+Tab.
    std::function<void(TEditor *sender, int &key, Qt::KeyboardModifiers shift)> OnKeyDown;
    // Character about to be typed (also Enter "\r" and TAB "\t"); emptying TEXT drops it.
    std::function<void(TEditor *sender, QString &text)> OnKeyPress;
    std::function<void(TEditor *sender, int &key, Qt::KeyboardModifiers shift)> OnKeyUp;
    // Double click: the caret is already at the clicked point. When set, it replaces the default
    // word selection.
    std::function<void(TEditor *sender)> OnDblClick;
    // One call per wheel notch; when set, it replaces the editor's own scrolling in that direction.
    std::function<void(TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos)> OnMouseWheelUp;
    std::function<void(TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos)> OnMouseWheelDown;
    std::function<void(TEditor *sender)> OnCaretMoved;
    // Local files dropped on the editor (needs SetAcceptFiles(true)).
    std::function<void(TEditor *sender, const QStringList &paths)> OnDropFiles;
    // Called after each visible row (or piece of it, see TDrawLineInfo) is painted.
    std::function<void(TEditor *sender, QPainter &painter, const TDrawLineInfo &info)> OnDrawLine;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    friend class TEditorGutter;
    void UpdateMargins();
    void UpdateTabStop();
    void PaintGutter(QPainter &p, const QRect &area);
    void PaintRuler(QPainter &p, const QRect &area);
    void PaintRows(QPainter &p, const QRect &area);
    void ContentsChanged(int from, int removed, int added);

    TFountain *FFountain = nullptr;
    TFountainHighlighter *FHighlighter = nullptr;
    TEditorGutter *FGutter = nullptr;
    TEditorGutter *FRulerBar = nullptr;
    bool FModified = false;
    bool FLineNumbers = false;
    bool FRuler = false;
    bool FReturnMarks = false;
    bool FAutoIndent = true;
    bool FFreeCaret = false;
    bool FAcceptFiles = false;
    int FTabSpaceCount = 4;
    int FWheelUpRest = 0;
    int FWheelDownRest = 0;
};

// Keyword lists as QString lines, for settings and dialogs (CP932 inside).
QStringList WordListToStrings(const TFountainWordList &list);
void AssignWordList(TFountainWordList &list, const QStringList &words);

} // namespace zarn
