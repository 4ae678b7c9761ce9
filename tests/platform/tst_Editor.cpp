/*
 * Drives TEditor, a line-oriented widget over a Qt text document, through its line model, undo and
 * modified flag, CP932 file loading, caret and selection, clipboard and search, SQL colouring from
 * a TSqlFountain scheme, painting hook, tab and indent handling, and its key, mouse and drop
 * callbacks. Caret columns are CP932 byte columns drawn as fixed-width pixel columns, while
 * selection offsets are document character positions. FormatAt and Look reduce the highlighter's
 * format ranges on each block to a short colour-and-bold string for comparison. MakeEditor builds
 * a shown editor with a fixed CJK monospace font, and main creates a full QApplication for the
 * widget tests.
 */
#include "controls/SqlFountain.h"
#include "platform/editor/Editor.h"
#include "platform/editor/FountainHighlighter.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>
#include <memory>

using namespace zarn;

namespace
{

// Format the highlighter gave character INDEX of LINE.
QTextCharFormat FormatAt(const TEditor &e, int line, int index)
{
    // Reads the ranges the highlighter left on the block's layout; a character outside every range
    // gets a default format, which Look reports as "-".
    const QTextBlock b = e.document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange &r : b.layout()->formats())
        if (r.start <= index && index < r.start + r.length)
            return r.format;
    return QTextCharFormat();
}

// "colour/bold" of the character, "-" for the editor's own colours.
QString Look(const TEditor &e, int line, int index)
{
    const QTextCharFormat f = FormatAt(e, line, index);
    // Only foreground colour and bold are compared: a fuchsia bold range gives "#ff00ff/b", and a
    // bold range without a colour gives "none/b".
    if (!f.hasProperty(QTextFormat::ForegroundBrush) && f.fontWeight() != QFont::Bold)
        return QStringLiteral("-");
    QString s =
        f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QStringLiteral("none");
    if (f.fontWeight() == QFont::Bold)
        s += QStringLiteral("/b");
    return s;
}

std::unique_ptr<TEditor> MakeEditor(TFountain *scheme = nullptr)
{
    auto e = std::make_unique<TEditor>();
    QFont font(QStringLiteral("Noto Sans Mono CJK JP"));
    // Requested at 13 pixels; tabWidthAndAutoIndent expects the editor to report 14 after
    // SetEditorFont.
    font.setPixelSize(13);
    e->SetEditorFont(font);
    e->resize(400, 200);
    // With a null scheme, the default, the editor runs without colouring.
    e->SetFountain(scheme);
    e->show();
    return e;
}

} // namespace

class TestEditor : public QObject
{
    Q_OBJECT
private slots:
    // Outside text made one line stays one line of the editor, whichever characters it holds: no
    // character left by OneLineText starts a block or a visual line.
    void oneLineTextStaysOneLine()
    {
        QString all;
        // Collects every code point from 1 to 0x2FFFF, skipping the surrogate range, each followed
        // by 'x', so every line separator, control and combining mark is included.
        for (char32_t c = 1; c < 0x30000; ++c)
            if (c < 0xD800 || c >= 0xE000)
                all += QString::fromUcs4(&c, 1) + u'x';
        TEditor e;
        e.resize(400, 200);
        e.show();
        e.SetLines({"a", "b"});
        // The caret sits at the end of "a", so the cleaned text joins the first line.
        e.SetCaret(0, 1);
        e.ReplaceSelection(OneLineText(all));
        QCOMPARE(e.LineCount(), 2);
        QCOMPARE(e.Line(1), QString("b"));
        const QTextBlock first = e.document()->firstBlock();
        QVERIFY(first.layout());
        // A single layout line means no character produced a visual break, and the very long line
        // was not wrapped at 400 pixels.
        QCOMPARE(first.layout()->lineCount(), 1);
    }

    void linesModel()
    {
        auto e = MakeEditor();
        QCOMPARE(e->LineCount(), 0);
        e->SetLines({"a", "", "c"});
        QCOMPARE(e->LineCount(), 3);
        QCOMPARE(e->Lines(), QStringList({"a", "", "c"}));
        // Text ends every line with CRLF, the last line included.
        QCOMPARE(e->Text(), QStringLiteral("a\r\n\r\nc\r\n"));
        e->AddLine("/");
        e->AddLine("");
        e->AddLine("-- b.sql");
        QCOMPARE(e->Lines(), QStringList({"a", "", "c", "/", "", "-- b.sql"}));
        e->SetLine(1, "b");
        e->InsertLine(0, "first");
        // Before this call the lines are first, a, b, c, /, "", -- b.sql, so index 4 removes "/".
        e->DeleteLine(4);
        QCOMPARE(e->Lines(), QStringList({"first", "a", "b", "c", "", "-- b.sql"}));
        // An index past the end reads as an empty string instead of failing.
        QCOMPARE(e->Line(99), QString());
        // A last line typed without a final break still counts; deleting it takes the break.
        e->ClearLines();
        QCOMPARE(e->LineCount(), 0);
        e->ReplaceSelection("x\ny");
        QCOMPARE(e->Lines(), QStringList({"x", "y"}));
        // AddLine supplies the missing break after y instead of joining z onto it.
        e->AddLine("z");
        QCOMPARE(e->Lines(), QStringList({"x", "y", "z"}));
        e->SetLines({"p", "q"});
        e->moveCursor(QTextCursor::End);
        e->ReplaceSelection("r"); // caret at the end: a new last line without a break
        // Removes r, the last line with no break after it, together with the break before it,
        // leaving p and q with no empty line at the end.
        e->DeleteLine(2);
        QCOMPARE(e->Lines(), QStringList({"p", "q"}));
        e->SetLines({"only"});
        e->moveCursor(QTextCursor::End);
        e->ReplaceSelection("tail");
        QCOMPARE(e->Lines(), QStringList({"only", "tail"}));
        e->DeleteLine(1);
        e->DeleteLine(0);
        QCOMPARE(e->LineCount(), 0);
    }

    // Replacing all lines keeps the undo history, and the modified flag is the program's to set.
    void replaceKeepsUndoAndFlag()
    {
        auto e = MakeEditor();
        e->SetLines({"select 1", "from dual"});
        e->SetModified(false);
        // SetLines goes through the undo stack, so the earlier lines can be restored, and it marks
        // the text modified.
        e->SetLines({"new text"});
        QVERIFY(e->Modified());
        e->SetModified(false);
        QVERIFY(!e->Modified());
        e->setFocus();
        // Undo is triggered by the real shortcut, so the key binding is covered as well as the
        // method.
        QTest::keyClick(e.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e->Lines(), QStringList({"select 1", "from dual"}));
        QVERIFY(e->Modified()); // undo changes the text
        e->Redo();
        QCOMPARE(e->Lines(), QStringList({"new text"}));
        e->ClearLines();
        // ClearLines can be undone as well.
        e->Undo();
        QCOMPARE(e->Lines(), QStringList({"new text"}));
        // Colouring is no change of the text.
        TSqlFountain scheme;
        e->SetModified(false);
        e->SetFountain(&scheme);
        // Recolouring after a word list change leaves the modified flag alone; only the typed x
        // sets it.
        scheme.SetReserveWordList2({"TEXT"});
        QVERIFY(!e->Modified());
        QTest::keyClicks(e.get(), "x");
        QVERIFY(e->Modified());
    }

    void loadFromFile()
    {
        const QString dir = ZarnTest::TempDir();
        QFile f(dir + "/a.sql");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written as CP932 bytes with CRLF breaks; the final empty line gives an empty third line.
        f.write("select '\x8a\xbf\x8e\x9a' from t\r\n-- x\r\n\r\n");
        f.close();
        QFile bad(dir + "/bad.sql");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The second line holds a byte sequence that does not decode, which must make loading
        // fail.
        bad.write("ok\r\n\x82\x20\r\n");
        bad.close();
        auto e = MakeEditor();
        e->LoadFromFile(dir + "/a.sql");
        QCOMPARE(e->Lines(), QStringList({QStringLiteral("select '漢字' from t"), "-- x", ""}));
        for (const QString &path : {dir + "/bad.sql", dir + "/missing.sql"}) {
            bool raised = false;
            try {
                e->LoadFromFile(path);
            } catch (const EZarnError &err) {
                raised = !err.Message().isEmpty();
            }
            QVERIFY(raised);
            // A failed load, whether from invalid bytes or a missing file, throws with a message
            // and leaves the lines of the earlier load in place.
            QCOMPARE(e->LineCount(), 3); // nothing lost
        }
    }

    void selectionAndCaret()
    {
        auto e = MakeEditor();
        e->SetLines({"ab", QStringLiteral("漢字x"), "cd"});
        QVERIFY(!e->SelectionExists());
        // Offsets count document characters: "ab" and its break make 3, and a length of 4 covers
        // the two kanji, the x and the break.
        e->SelectRange(3, 4); // from the start of line 1 to the start of line 2
        QVERIFY(e->SelectionExists());
        QCOMPARE(e->SelStart(), 3);
        QCOMPARE(e->SelLength(), 4);
        QCOMPARE(e->SelText(), QStringLiteral("漢字x\n"));
        QCOMPARE(e->SelectionFirstLine(), 1);
        QCOMPARE(e->SelectionLastLine(), 2);
        QVERIFY(e->SelectionEndsAtLineStart());
        e->ReplaceSelection("Z\n");
        QCOMPARE(e->Lines(), QStringList({"ab", "Z", "cd"}));
        e->SetLines({"ab", QStringLiteral("漢字x")});
        // Columns are bytes: column 4 in 漢字x falls after the two double-byte kanji, which is
        // character position 2.
        e->SetCaret(1, 4); // bytes: after the two kanji
        QCOMPARE(e->CaretRow(), 1);
        QCOMPARE(e->CaretColumn(), 4);
        QCOMPARE(e->textCursor().positionInBlock(), 2);
        // Column 4 does not exist in "ab", so the caret lands at its end, column 2.
        e->SetCaretRow(0); // column kept within the line
        QCOMPARE(e->CaretColumn(), 2);
        // An out-of-range row and column are clamped to the last row instead of being rejected.
        e->SetCaret(9, 99);
        QCOMPARE(e->CaretRow(), e->RowCount() - 1);
        e->SelectAll();
        // characterCount includes the document's final paragraph separator, which a selection
        // can't cover, hence the minus one.
        QCOMPARE(e->SelLength(), e->document()->characterCount() - 1);
        // A negative start and an oversized length are both clamped.
        e->SelectRange(-5, 1000);
        QCOMPARE(e->SelStart(), 0);
    }

    void clipboardAndSearch()
    {
        auto e = MakeEditor();
        e->SetLines({"Select a", "from T where a = 'x'"});
        e->SelectRange(0, 6);
        e->CopyToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Select"));
        e->CutToClipboard();
        QCOMPARE(e->Line(0), QStringLiteral(" a"));
        QApplication::clipboard()->setText("p\r\nq");
        // The CRLF on the clipboard pastes as one break, not an extra empty line: p on its own
        // line, then q joined to the rest of the cut line.
        e->PasteFromClipboard();
        QCOMPARE(e->Lines(), QStringList({"p", "q a", "from T where a = 'x'"}));
        e->SetCaret(0, 0);
        // Search starts at the caret and ignores case, so A matches the a of "q a" on row 1.
        QVERIFY(e->SearchText("A", true));
        QCOMPARE(e->CaretRow(), 1);
        QVERIFY(e->SearchText("a", true));
        // The next search starts after the current match; 13 is the index of the a in "from T
        // where a".
        QCOMPARE(e->SelStart(), e->document()->findBlockByNumber(2).position() + 13);
        QVERIFY(!e->SearchText("A", true, true));
        // A backward search from there reaches the q of row 1, again ignoring case.
        QVERIFY(e->SearchText("Q", false));
        QCOMPARE(e->SelText(), QStringLiteral("q"));
        QVERIFY(!e->SearchText("zzz", false));
        // A failed search leaves the selection as it was.
        QCOMPARE(e->SelText(), QStringLiteral("q"));
    }

    // Token selection walks the tokenizer with bracket pairs off.
    void tokenSelection()
    {
        TSqlFountain scheme;
        SetupSqlFountain1(scheme);
        auto e = MakeEditor(&scheme);
        e->SetLines({QStringLiteral("x = nvl(abc, 1) /* 漢字 */")});
        const struct {
            int column;
            QString selected;
        } cases[] = {{5, "nvl"}, {10, "abc"}, {7, "("}, {19, QStringLiteral("漢字")}, {16, "/"}};
        for (const auto &c : cases) {
            e->SetCaret(0, c.column);
            QVERIFY(e->SelectTokenAtCaret());
            QCOMPARE(e->SelText(), c.selected);
        }
        e->SetCaret(0, 1); // a blank: nothing changes
        QVERIFY(!e->SelectTokenAtCaret());
        QVERIFY(!e->SelectionExists());
    }

    // The statement of the acceptance gets the program scheme's colours and bold styles.
    void statementColours()
    {
        TSqlFountain scheme;
        SetupSqlFountain1(scheme);
        auto e = MakeEditor(&scheme);
        e->SetLines({"select sysdate, nvl(a,1), 'x' from t -- c"});
        const QString blue = "#0000ff", fuchsiaBold = "#ff00ff/b", red = "#ff0000", tealBold = "#008080/b";
        const struct {
            int index;
            QString look;
        } cases[] = {{0, blue},         {5, blue},  {7, blue}, {14, "-"},      {16, fuchsiaBold},
                     {18, fuchsiaBold}, {19, "-"},  {20, "-"}, {22, red},      {26, red},
                     {28, red},         {30, blue}, {35, "-"}, {37, tealBold}, {40, tealBold}};
        // Expected results along the statement: select, sysdate and from are blue; nvl is fuchsia
        // bold; the 1 at 22 and 'x' from 26 to 28 are red; the comment from 37 is teal bold; the
        // comma, parenthesis, a and t at 14, 19, 20 and 35 have no format.
        for (const auto &c : cases)
            QCOMPARE(Look(*e, 0, c.index), c.look);
    }

    void commentPairAcrossLines()
    {
        TSqlFountain scheme;
        SetupSqlFountain1(scheme);
        auto e = MakeEditor(&scheme);
        e->SetLines({"a /* one", "two */ b", "c"});
        const QString teal = "#008080/b";
        QCOMPARE(Look(*e, 0, 0), QStringLiteral("-"));
        QCOMPARE(Look(*e, 0, 2), teal);
        QCOMPARE(Look(*e, 1, 0), teal);
        QCOMPARE(Look(*e, 1, 5), teal);
        QCOMPARE(Look(*e, 1, 7), QStringLiteral("-"));
        QCOMPARE(e->RowState(1).OpenBracket, 0);
        QCOMPARE(e->RowState(2).OpenBracket, -1);
        // Deleting "/*" recolours the second line.
        QTextCursor c(e->document());
        // Edits made directly on the document, bypassing the editor's own methods, also recolour
        // later rows.
        c.setPosition(2);
        c.setPosition(4, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        QCOMPARE(Look(*e, 1, 0), QStringLiteral("-"));
        QCOMPARE(e->RowState(1).OpenBracket, -1);
        // Typing it again colours it back.
        e->SetCaret(0, 2);
        // Typed at byte column 2, where the removed opener stood.
        QTest::keyClicks(e.get(), "/*");
        QCOMPARE(Look(*e, 1, 0), teal);
    }

    // One scheme shared by two editors: a change recolours both, also a list filled directly.
    void sharedSchemeRecolours()
    {
        auto scheme = std::make_unique<TSqlFountain>();
        SetupSqlFountain1(*scheme);
        auto a = MakeEditor(scheme.get());
        auto b = MakeEditor(scheme.get());
        a->SetLines({"select foo"});
        b->SetLines({"foo bar"});
        QCOMPARE(Look(*a, 0, 7), QStringLiteral("-"));
        // Upper-case FOO colours the lower-case foo in both editors, so matching ignores case;
        // index 7 is the f of foo.
        scheme->SetReserveWordList2({"FOO"});
        QCOMPARE(Look(*a, 0, 7), QStringLiteral("#ff00ff/b"));
        QCOMPARE(Look(*b, 0, 0), QStringLiteral("#ff00ff/b"));
        QCOMPARE(Look(*b, 0, 4), QStringLiteral("-"));
        // Adding to the list object directly recolours too, not only the setter.
        scheme->ReserveWordList2().Add("bar");
        QCOMPARE(Look(*b, 0, 4), QStringLiteral("#ff00ff/b"));
        // Colour clNone with style 0 leaves that word class with no format at all.
        scheme->Reserve2().SetColor(clNone);
        scheme->Reserve2().SetStyle(0);
        QCOMPARE(Look(*a, 0, 7), QStringLiteral("-"));
        AssignWordList(scheme->ReserveWordList(), {"foo", "Foo", ""});
        // The list drops entries that differ only in case and comes back sorted, with the empty
        // string first.
        QCOMPARE(WordListToStrings(scheme->ReserveWordList()), QStringList({"", "foo"}));
        QCOMPARE(Look(*b, 0, 0), QStringLiteral("#0000ff"));
        // The scheme going away leaves the editors working without colours.
        scheme.reset();
        QVERIFY(a->Fountain() == nullptr);
        a->SetLines({"select 1"});
        QCoreApplication::processEvents();
        QCOMPARE(a->RowState(0).OpenBracket, -1);
    }

    // The row drawing hook runs after each visible row, with its text, index, state and selection.
    void drawLineHook()
    {
        TSqlFountain scheme;
        SetupSqlFountain1(scheme);
        auto e = MakeEditor(&scheme);
        // Scroll bars off, and line numbers, ruler and return marks on, so the hook is checked
        // with a gutter and extra drawing in place.
        e->SetScrollBarsVisible(false, false);
        e->SetLineNumbersVisible(true);
        e->SetRulerVisible(true);
        e->SetReturnMarksVisible(true);
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines << QStringLiteral("line %1").arg(i);
        // An unclosed comment on row 2 makes every later row start inside it, which the State
        // check below relies on.
        lines[2] = "/* open";
        e->SetLines(lines);
        e->SelectRange(e->document()->findBlockByNumber(1).position() + 2, 2);
        QList<TDrawLineInfo> seen;
        e->OnDrawLine = [&](TEditor *sender, QPainter &p, const TDrawLineInfo &info) {
            QCOMPARE(sender, e.get());
            QVERIFY(p.isActive());
            seen << info;
        };
        // grab forces a paint of the viewport, which is what calls the hook.
        e->viewport()->grab();
        QSet<int> rows;
        for (const TDrawLineInfo &i : seen)
            rows << i.Index;
        const int visible = e->VisibleRowCount();
        QVERIFY(visible >= 5);
        for (int r = 0; r < visible; ++r)
            QVERIFY2(rows.contains(r), qPrintable(QString::number(r)));
        for (const TDrawLineInfo &i : seen) {
            QCOMPARE(i.Text, e->RowText(i.Index));
            QCOMPARE(i.State.OpenBracket, i.Index >= 3 ? 0 : -1);
            QCOMPARE(i.X, e->TextLeft());
            // Only the middle piece of row 1 is selected, and it is told apart from the other
            // pieces by lying strictly inside the viewport.
            QCOMPARE(i.Selected,
                     i.Index == 1 && i.Rect.left() > 0 && i.Rect.right() < e->viewport()->width() - 1);
        }
        // Row 1 comes in three pieces; the selected one spans columns 2 to 4.
        int pieces = 0;
        for (const TDrawLineInfo &i : seen)
            if (i.Index == 1) {
                ++pieces;
                if (i.Selected) {
                    QCOMPARE(i.Rect.left(), i.X + 2 * e->ColWidth());
                    QCOMPARE(i.Rect.width(), 2 * e->ColWidth());
                }
            }
        QCOMPARE(pieces, 3);
        // Text positions match the metrics the hook uses.
        e->SetCaret(1, 3);
        // Caret pixel positions follow the same arithmetic as the hook: text left plus byte column
        // times column width, minus the horizontal scroll.
        QCOMPARE(e->cursorRect().left(), e->TextLeft() + 3 * e->ColWidth() - e->ScrollX());
        QCOMPARE(seen[0].Y, e->cursorRect(QTextCursor(e->document()->firstBlock())).top());
        // Scrolled: the hook sees the rows now shown.
        e->SetTopRow(50);
        QCOMPARE(e->TopRow(), 50);
        seen.clear();
        e->viewport()->grab();
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.first().Index, 50);
        QVERIFY(!e->grab().isNull());
    }

    void tabWidthAndAutoIndent()
    {
        auto e = MakeEditor();
        e->SetTabSpaceCount(4);
        e->SetLines({"\tx", QStringLiteral("漢字a")});
        // Column 2 falls after the tab and the x; with four-space tabs that is 4 + 1 = 5 columns.
        e->SetCaret(0, 2);
        QCOMPARE(e->cursorRect().left(), e->TextLeft() + 5 * e->ColWidth());
        // Byte columns are pixel columns: a double-byte character is two columns wide.
        e->SetCaret(1, 5);
        // After 漢字a the caret is at byte column 2 + 2 + 1 = 5, the same pixel offset as on the tab
        // line.
        QCOMPARE(e->cursorRect().left(), e->TextLeft() + 5 * e->ColWidth());
        QCOMPARE(e->font().pixelSize(), 14); // 13 pixels would make 7 + 13
        e->SetLines({"\tx"});
        e->SetCaret(0, 2);
        e->SetAutoIndent(true);
        e->setFocus();
        // With auto indent on, the new line copies the leading tab.
        QTest::keyClick(e.get(), Qt::Key_Return);
        QTest::keyClicks(e.get(), "y");
        QCOMPARE(e->Lines(), QStringList({"\tx", "\ty"}));
        e->SetAutoIndent(false);
        QTest::keyClick(e.get(), Qt::Key_Return);
        // Shift+Tab and Ctrl+Tab insert nothing here, so z starts at column 0.
        QTest::keyClick(e.get(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(e.get(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(e.get(), "z");
        QCOMPARE(e->Lines(), QStringList({"\tx", "\ty", "z"}));
        // Read-only mode blocks typed characters and Return alike.
        e->setReadOnly(true);
        QTest::keyClicks(e.get(), "q");
        QTest::keyClick(e.get(), Qt::Key_Return);
        QCOMPARE(e->Lines(), QStringList({"\tx", "\ty", "z"}));
    }

    // Key events run before the editor's own handling and can consume keys or drop characters.
    void keyEvents()
    {
        auto e = MakeEditor();
        e->setFocus();
        QStringList log;
        bool swallow = false;
        // key is passed by reference: setting it to 0 stops the editor acting on F3, while OnKeyUp
        // still sees the original key.
        e->OnKeyDown = [&](TEditor *, int &key, Qt::KeyboardModifiers shift) {
            log << QStringLiteral("down %1 %2").arg(key).arg(int(shift));
            if (key == Qt::Key_F3)
                key = 0;
            if (key == Qt::Key_Return && shift == Qt::ControlModifier)
                swallow = true;
        };
        // Runs after OnKeyDown for the same key, so a flag set there can clear the character text,
        // and the editor then inserts nothing.
        e->OnKeyPress = [&](TEditor *, QString &text) {
            if (swallow) {
                text.clear();
                swallow = false;
            }
        };
        e->OnKeyUp = [&](TEditor *, int &key, Qt::KeyboardModifiers) {
            log << QStringLiteral("up %1").arg(key);
        };
        QTest::keyClick(e.get(), Qt::Key_F3);
        QCOMPARE(log, QStringList({QStringLiteral("down %1 0").arg(int(Qt::Key_F3)),
                                   QStringLiteral("up %1").arg(int(Qt::Key_F3))}));
        QTest::keyClicks(e.get(), "ab");
        QTest::keyClick(e.get(), Qt::Key_Return, Qt::ControlModifier); // its character is dropped
        QTest::keyClicks(e.get(), "c");
        // Ctrl+Return therefore added neither a break nor a character.
        QCOMPARE(e->Lines(), QStringList({"abc"}));
        // Keypad Enter reports no modifier.
        log.clear();
        QTest::keyClick(e.get(), Qt::Key_Enter, Qt::KeypadModifier);
        // The keypad flag is stripped from the reported modifiers.
        QCOMPARE(log.first(), QStringLiteral("down %1 0").arg(int(Qt::Key_Enter)));
        // Ctrl+Up, Ctrl+Down, Ctrl+Delete: nothing of the editor's own.
        e->SetLines({"one two", "three"});
        e->SetCaret(1, 0);
        QTest::keyClick(e.get(), Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(e.get(), Qt::Key_Delete, Qt::ControlModifier);
        // Ctrl+Up left the caret on row 1, and Ctrl+Delete removed nothing.
        QCOMPARE(e->CaretRow(), 1);
        QCOMPARE(e->Lines(), QStringList({"one two", "three"}));
        // A Japanese commit string goes through the character event.
        swallow = true;
        QInputMethodEvent im;
        im.setCommitString(QStringLiteral("あ"));
        QCoreApplication::sendEvent(e.get(), &im);
        QInputMethodEvent im2;
        im2.setCommitString(QStringLiteral("い"));
        QCoreApplication::sendEvent(e.get(), &im2);
        // Only い arrives, at row 1, column 0, where the caret stayed.
        QCOMPARE(e->Line(1), QStringLiteral("いthree"));
    }

    void mouseEvents()
    {
        TSqlFountain scheme;
        auto e = MakeEditor(&scheme);
        QStringList lines;
        for (int i = 0; i < 50; ++i)
            lines << QStringLiteral("word%1 other").arg(i);
        e->SetLines(lines);
        int ups = 0, downs = 0;
        // Hooks are called once per 120-unit wheel step, with partial deltas accumulated: -120 is
        // one down step, the two -60s make a second, and 240 makes two up steps.
        e->OnMouseWheelUp = [&](TEditor *, Qt::KeyboardModifiers, QPoint) { ++ups; };
        e->OnMouseWheelDown = [&](TEditor *ed, Qt::KeyboardModifiers, QPoint) {
            ++downs;
            ed->SetTopRow(ed->TopRow() + 1);
        };
        auto wheel = [&](int dy) {
            QWheelEvent w(QPointF(10, 10), e->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(e->viewport(), &w);
        };
        wheel(-120);
        wheel(-60);
        wheel(-60);
        wheel(240);
        QCOMPARE(downs, 2);
        QCOMPARE(ups, 2);
        // Only the down hook scrolls, one row each time, so a TopRow of 2 also shows the wheel
        // events did not scroll the view by themselves.
        QCOMPARE(e->TopRow(), 2);
        // Double click: the caret is at the clicked point when the handler runs.
        int clicks = 0;
        // The caret has already moved to the clicked point when this runs, so token selection
        // works from there.
        e->OnDblClick = [&](TEditor *ed) {
            ++clicks;
            QCOMPARE(ed->CaretRow(), 2);
            ed->SelectTokenAtCaret();
        };
        e->SetTopRow(0);
        const QRect r = e->cursorRect(QTextCursor(e->document()->findBlockByNumber(2)));
        // Clicks two columns into row 2, inside word2.
        QTest::mouseDClick(e->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(r.left() + e->ColWidth() * 2, r.center().y()));
        QCOMPARE(clicks, 1);
        QCOMPARE(e->SelText(), QStringLiteral("word2"));
        int moved = 0;
        e->OnCaretMoved = [&](TEditor *) { ++moved; };
        e->SetCaret(3, 1);
        // One SetCaret call fires OnCaretMoved once.
        QCOMPARE(moved, 1);
    }

    void droppedFiles()
    {
        auto e = MakeEditor();
        QStringList got;
        e->OnDropFiles = [&](TEditor *, const QStringList &paths) { got = paths; };
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile("/tmp/a.sql"), QUrl::fromLocalFile("/tmp/b.sql")});
        // Before SetAcceptFiles the drop is refused: the hook is not called and nothing is
        // inserted as text.
        QDropEvent refused(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(e->viewport(), &refused);
        QVERIFY(got.isEmpty());
        QCOMPARE(e->LineCount(), 0);
        e->SetAcceptFiles(true);
        // Once files are accepted, the drag enter is accepted and the drop hands the local paths
        // to OnDropFiles in their original order.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(e->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(e->viewport(), &drop);
        QCOMPARE(got, QStringList({"/tmp/a.sql", "/tmp/b.sql"}));
    }
};

int main(int argc, char *argv[])
{
    // A full QApplication, not the GUI-less one, because the tests show widgets, grab their pixels
    // and use the clipboard.
    QApplication app(argc, argv);
    TestEditor t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_Editor.moc"
