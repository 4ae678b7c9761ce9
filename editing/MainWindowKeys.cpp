// The main window's SQL editor keys, double click and mouse wheel.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Errors.h"
#include "workspace/MainWindow.h"

#include <QAction>
#include <QKeyEvent>

namespace
{

// Repeat guards of the library history keys, milliseconds.
constexpr uint32_t HistoryStepGuard = 200;
constexpr uint32_t HistoryDeleteGuard = 500;

// True while NOW is before DEADLINE, also across a wrap of the tick count.
bool TickBefore(uint32_t now, uint32_t deadline)
{
    return static_cast<int32_t>(now - deadline) < 0;
}

// A key held down repeats as press, release, press, ... on some systems; only a real release ends
// the history keys' repeat guard, so the releases of auto-repeat never reach the editor.
class TRepeatReleaseFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->isAutoRepeat())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void TForm1::CreateEditorCommands()
{
    Memo->installEventFilter(new TRepeatReleaseFilter(Memo));
    Memo->OnKeyDown = [this](zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift) {
        // Tab, Shift+Tab and Enter type a character of their own, which a set swallow flag drops
        // (also when the command of the key failed). Dropping it here does not depend on the text
        // the platform attaches to these keys. The flag belongs to this key alone: a key that
        // types nothing, a run from the tool bar or another window leave the next character alone.
        FSwallowKeyPress = false;
        auto dropOwnCharacter = [this, &key] {
            if (FSwallowKeyPress && (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
                                     key == Qt::Key_Enter)) {
                FSwallowKeyPress = false;
                key = 0;
            }
        };
        try {
            MemoKeyDown(sender, key, shift);
        } catch (...) {
            // The failed command's message goes to the error box; the key does nothing more.
            dropOwnCharacter();
            FSwallowKeyPress = false;
            key = 0;
            zarn::HandleException();
            return;
        }
        dropOwnCharacter();
        FSwallowKeyPress = false;
    };
    Memo->OnKeyPress = [this](zarn::TEditor *sender, QString &text) { MemoKeyPress(sender, text); };
    Memo->OnKeyUp = [this](zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift) {
        zarn::Guarded([&] { MemoKeyUp(sender, key, shift); });
    };
    Memo->OnDblClick = [this](zarn::TEditor *sender) { zarn::Guarded([&] { MemoDblClick(sender); }); };
    Memo->OnMouseWheelUp = [this](zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos) {
        zarn::Guarded([&] { MemoMouseWheelUp(sender, shift, pos); });
    };
    Memo->OnMouseWheelDown = [this](zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos) {
        zarn::Guarded([&] { MemoMouseWheelDown(sender, shift, pos); });
    };
    Memo->OnDrawLine = [this](zarn::TEditor *sender, QPainter &painter, const zarn::TDrawLineInfo &info) {
        MemoDrawLine(sender, painter, info);
    };
    auto bind = [this](QAction *item, void (TForm1::*handler)()) {
        connect(item, &QAction::triggered, this,
                [this, handler] { zarn::Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(PopSelAll, &TForm1::PopSelAllClick);
    bind(PopCopy, &TForm1::PopCopyClick);
    bind(PopPaste, &TForm1::PopPasteClick);
    bind(PopDel, &TForm1::PopDelClick);
    bind(PopSqlStyle, &TForm1::PopSqlStyleClick);
    bind(PopSql1Line1, &TForm1::PopSql1Line1Click);
    bind(PopSql1Line2, &TForm1::PopSql1Line2Click);
    connect(PopIndent, &QAction::triggered, this,
            [this] { zarn::Guarded([this] { PopIndentClick(PopIndent); }); });
    connect(PopUnIndent, &QAction::triggered, this,
            [this] { zarn::Guarded([this] { PopUnIndentClick(PopUnIndent); }); });
}

void TForm1::MemoKeyDown(zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(sender);
    if (shift == Qt::NoModifier) {
        if (key == Qt::Key_F3)
            FindSqlBackward();
        else if (key == Qt::Key_Tab && Memo->SelectionExists()) {
            FSwallowKeyPress = true;
            PopIndentClick(nullptr);
        }
        return;
    }
    if (shift == Qt::ShiftModifier) {
        if (key == Qt::Key_F3)
            FindSqlForward();
        else if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && Memo->SelectionExists()) {
            FSwallowKeyPress = true;
            PopUnIndentClick(nullptr);
        }
        return;
    }
    if (shift != Qt::ControlModifier)
        return;
    // The editor binds Ctrl+A, C, V, X, Y, Z and Ctrl+Insert itself: those keys are consumed here
    // so that they act once. Their control characters would have reached the key press handler.
    auto consume = [&key, this](bool controlCharacter) {
        key = 0;
        if (controlCharacter)
            FSwallowKeyPress = false;
    };
    switch (key) {
    case Qt::Key_Tab:
        if (Query1->Active())
            DBGrid1->setFocus(Qt::TabFocusReason);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        FSwallowKeyPress = true; // the line break of this Enter
        BtnExecClick();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Delete:
        SqlHistoryKey(key);
        break;
    case Qt::Key_Insert:
        consume(false);
        {
            QTextCursor block(Memo->document());
            block.beginEditBlock();
            Memo->ClearLines();
            Memo->PasteFromClipboard();
            block.endEditBlock();
        }
        Memo->SetModified(true);
        break;
    case Qt::Key_A:
        consume(true);
        Memo->SelectAll();
        break;
    case Qt::Key_C:
        consume(true);
        Memo->CopyToClipboard();
        break;
    case Qt::Key_F:
        ShowSqlFindDialog();
        break;
    case Qt::Key_L:
        BtnLoadClick();
        break;
    case Qt::Key_N:
        Memo->ClearLines();
        break;
    case Qt::Key_S:
        BtnSaveClick();
        break;
    case Qt::Key_V:
        consume(true);
        Memo->PasteFromClipboard();
        break;
    case Qt::Key_X:
        consume(true);
        Memo->CutToClipboard();
        break;
    case Qt::Key_Y:
        consume(true);
        Memo->Redo();
        break;
    case Qt::Key_Z:
        consume(true);
        Memo->Undo();
        break;
    default:
        break;
    }
}

void TForm1::SqlHistoryKey(int key)
{
    FCaretHomeOnKeyUp = true;
    if (FSqlLibList.isEmpty())
        return;
    const uint32_t now = zarn::GetTickCount();
    if (TickBefore(now, FKeyTicks))
        return;
    FKeyTicks = now + (key == Qt::Key_Delete ? HistoryDeleteGuard : HistoryStepGuard);
    const int count = int(FSqlLibList.size());
    if (key == Qt::Key_Up) {
        if (FCurSqlIndex - 1 < 0) {
            FCurSqlIndex = 0;
            return;
        }
        FCurSqlIndex = qMin(FCurSqlIndex - 1, count - 1);
    } else if (key == Qt::Key_Down) {
        if (FCurSqlIndex + 1 >= count) {
            FCurSqlIndex = count - 1;
            return;
        }
        FCurSqlIndex = qMax(FCurSqlIndex + 1, 0);
    } else {
        FCurSqlIndex = qBound(0, FCurSqlIndex, count - 1);
        FSqlLibList.removeAt(FCurSqlIndex);
        if (FCurSqlIndex >= FSqlLibList.size())
            FCurSqlIndex = int(FSqlLibList.size()) - 1;
        if (FSqlLibList.isEmpty())
            return;
    }
    FSwallowKeyPress = true;
    Memo->SetLines(FSqlLibList[FCurSqlIndex]);
    Memo->SetModified(false);
    Memo->SetTopRow(0);
    Memo->SetCaretRow(0);
    ShowSqlPosition();
}

void TForm1::MemoKeyPress(zarn::TEditor *sender, QString &text)
{
    Q_UNUSED(sender);
    if (!FSwallowKeyPress || text.isEmpty())
        return;
    FSwallowKeyPress = false;
    text.remove(0, text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

void TForm1::MemoKeyUp(zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(sender);
    Q_UNUSED(key);
    Q_UNUSED(shift);
    if (FCaretHomeOnKeyUp) {
        Memo->SetTopRow(0);
        Memo->SetCaretRow(0);
        FCaretHomeOnKeyUp = false;
    }
    FKeyTicks = zarn::GetTickCount();
}

void TForm1::MemoDblClick(zarn::TEditor *sender)
{
    Q_UNUSED(sender);
    Memo->SelectTokenAtCaret();
}

void TForm1::MemoMouseWheelUp(zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos)
{
    Q_UNUSED(sender);
    Q_UNUSED(shift);
    Q_UNUSED(pos);
    if (Memo->TopRow() > 0)
        Memo->SetTopRow(Memo->TopRow() - 1);
}

void TForm1::MemoMouseWheelDown(zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos)
{
    Q_UNUSED(sender);
    Q_UNUSED(shift);
    Q_UNUSED(pos);
    if (Memo->TopRow() <= Memo->LineCount() - 1)
        Memo->SetTopRow(Memo->TopRow() + 1);
}
