#include "platform/editor/Editor.h"

namespace zarn {

TEditor::TEditor(QWidget *parent) : QPlainTextEdit(parent) {}
TEditor::~TEditor() = default;

int TEditor::LineCount() const { return 0; }
QString TEditor::Line(int) const { return {}; }
QStringList TEditor::Lines() const { return {}; }
void TEditor::SetLine(int, const QString &) {}
void TEditor::SetLines(const QStringList &) {}
void TEditor::AddLine(const QString &) {}
void TEditor::InsertLine(int, const QString &) {}
void TEditor::DeleteLine(int) {}
void TEditor::ClearLines() {}
QString TEditor::Text() const { return {}; }
void TEditor::LoadFromFile(const QString &) {}
void TEditor::SetModified(bool value) { FModified = value; }
bool TEditor::SelectionExists() const { return false; }
int TEditor::SelStart() const { return 0; }
int TEditor::SelLength() const { return 0; }
void TEditor::SelectRange(int, int) {}
void TEditor::SelectAll() {}
QString TEditor::SelText() const { return {}; }
void TEditor::ReplaceSelection(const QString &) {}
int TEditor::SelectionFirstLine() const { return 0; }
int TEditor::SelectionLastLine() const { return 0; }
bool TEditor::SelectionEndsAtLineStart() const { return false; }
bool TEditor::SelectTokenAtCaret() { return false; }
int TEditor::CaretRow() const { return 0; }
int TEditor::CaretColumn() const { return 0; }
void TEditor::SetCaretRow(int) {}
void TEditor::SetCaret(int, int) {}
int TEditor::RowCount() const { return 0; }
QString TEditor::RowText(int) const { return {}; }
std::string TEditor::RowBytes(int) const { return {}; }
TRowState TEditor::RowState(int) const { return {}; }
int TEditor::TopRow() const { return 0; }
void TEditor::SetTopRow(int) {}
int TEditor::VisibleRowCount() const { return 0; }
void TEditor::Undo() {}
void TEditor::Redo() {}
bool TEditor::CanUndo() const { return false; }
bool TEditor::CanRedo() const { return false; }
void TEditor::CopyToClipboard() {}
void TEditor::CutToClipboard() {}
void TEditor::PasteFromClipboard() {}
bool TEditor::SearchText(const QString &, bool, bool) { return false; }
void TEditor::SetFountain(TFountain *fountain) { FFountain = fountain; }
void TEditor::SetLineNumbersVisible(bool on) { FLineNumbers = on; }
void TEditor::SetRulerVisible(bool on) { FRuler = on; }
void TEditor::SetReturnMarksVisible(bool on) { FReturnMarks = on; }
void TEditor::SetScrollBarsVisible(bool, bool) {}
void TEditor::SetTabSpaceCount(int columns) { FTabSpaceCount = columns; }
void TEditor::SetAutoIndent(bool on) { FAutoIndent = on; }
void TEditor::SetEditorFont(const QFont &font) { setFont(font); }
void TEditor::SetColors(const QColor &, const QColor &) {}
QColor TEditor::TextColor() const { return {}; }
QColor TEditor::BackgroundColor() const { return {}; }
void TEditor::SetSelectionColors(const QColor &, const QColor &) {}
QColor TEditor::SelectionTextColor() const { return {}; }
QColor TEditor::SelectionBackgroundColor() const { return {}; }
void TEditor::SetAcceptFiles(bool) {}
int TEditor::ColWidth() const { return 1; }
int TEditor::RowHeight() const { return 1; }
int TEditor::TextLeft() const { return 0; }
int TEditor::ScrollX() const { return 0; }
void TEditor::keyPressEvent(QKeyEvent *e) { QPlainTextEdit::keyPressEvent(e); }
void TEditor::keyReleaseEvent(QKeyEvent *e) { QPlainTextEdit::keyReleaseEvent(e); }
void TEditor::inputMethodEvent(QInputMethodEvent *e) { QPlainTextEdit::inputMethodEvent(e); }
void TEditor::mouseDoubleClickEvent(QMouseEvent *e) { QPlainTextEdit::mouseDoubleClickEvent(e); }
void TEditor::wheelEvent(QWheelEvent *e) { QPlainTextEdit::wheelEvent(e); }
void TEditor::paintEvent(QPaintEvent *e) { QPlainTextEdit::paintEvent(e); }
void TEditor::resizeEvent(QResizeEvent *e) { QPlainTextEdit::resizeEvent(e); }
void TEditor::dragEnterEvent(QDragEnterEvent *e) { QPlainTextEdit::dragEnterEvent(e); }
void TEditor::dragMoveEvent(QDragMoveEvent *e) { QPlainTextEdit::dragMoveEvent(e); }
void TEditor::dropEvent(QDropEvent *e) { QPlainTextEdit::dropEvent(e); }
void TEditor::insertFromMimeData(const QMimeData *source) { QPlainTextEdit::insertFromMimeData(source); }
void TEditor::UpdateMargins() {}
void TEditor::UpdateTabStop() {}
void TEditor::PaintGutter(QPainter &, const QRect &) {}
void TEditor::PaintRuler(QPainter &, const QRect &) {}
void TEditor::PaintRows(QPainter &, const QRect &) {}
void TEditor::ContentsChanged(int, int, int) {}

QStringList WordListToStrings(const TFountainWordList &) { return {}; }
void AssignWordList(TFountainWordList &, const QStringList &) {}

} // namespace zarn
