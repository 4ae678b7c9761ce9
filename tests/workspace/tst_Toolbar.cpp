// The main window's tool bar layouts and pages, the colouring by database type, the buttons that
// open windows, help and the about box, on the real windows.
#include "browsers/StoredProgramsWindow.h"
#include "browsers/TableInfoWindow.h"
#include "controls/SqlFountain.h"
#include "editing/VariablesWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/HelpWindow.h"
#include "workspace/MainWindow.h"
#include "workspace/AboutBox.h"
#include "workspace/SettingsWindow.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

// Each test slot runs on a fresh program home: init creates it and cleanup drops it, so settings
// written by one test never reach the next.
class TestToolbar : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    // The pages shown, as their numbers: 0 PnlSQL, 1 PnlFile, 2 PnlOption, 3 PnlTool.
    static QList<int> ShownPages()
    {
        // Pages are collected in index order, so a list compares equal only when exactly those
        // pages are shown; isHidden reflects the page's own hidden flag, not whether an ancestor
        // is shown.
        QList<int> shown;
        const QFrame *pages[] = {Form1->PnlSQL, Form1->PnlFile, Form1->PnlOption, Form1->PnlTool};
        for (int i = 0; i < 4; ++i)
            if (!pages[i]->isHidden())
                shown.append(i);
        return shown;
    }
    // An empty ini writes no settings file, so the program starts on its defaults; otherwise the
    // file is written before FHome->Start so it is already in place when the program starts.
    void Start(const QByteArray &ini = QByteArray())
    {
        if (!ini.isEmpty())
            FHome->WriteFile("Zarnwick.INI", ini);
        FHome->Start();
        Form1->show();
        // Only exposure is awaited, not activation, since these tests check layout and clicks
        // rather than focus.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup() { FHome.reset(); }

    void oneRowPagesCycle_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QList<int>>("pages"); // shown at start, then after each click
        // Each list gives the page shown at start and then after each click: with no settings it
        // starts on 0 and steps 0, 1, 2, 3, wrapping back to 0 after the last page.
        QTest::newRow("no settings") << QByteArray() << QList<int>{0, 1, 2, 3, 0};
        QTest::newRow("OPTION=2") << QByteArray("[MENU]\r\nOPTION=2\r\n") << QList<int>{2, 3, 0};
        // An OPTION past the last page still starts on page 3, and one click wraps it to 0.
        QTest::newRow("OPTION=5") << QByteArray("[MENU]\r\nOPTION=5\r\n") << QList<int>{3, 0};
        // The -1 entry means no page at all is shown; the first click then shows page 0 and the
        // next one page 1.
        QTest::newRow("OPTION=-1") << QByteArray("[MENU]\r\nOPTION=-1\r\n") << QList<int>{-1, 0, 1};
    }
    void oneRowPagesCycle()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QList<int>, pages);
        Start(ini);
        // One row of tool bar gives a panel 23 high, against 47 for two rows.
        QCOMPARE(Form1->Panel1->height(), 23);
        QVERIFY(Form1->BtnOption->isVisible() && Form1->BtnOption->isEnabled());
        QVERIFY(!Form1->ToolbarAllView());
        // In one row the pages all share PnlOption's position, so only the single shown page
        // occupies that spot.
        for (QFrame *page : {Form1->PnlFile, Form1->PnlSQL, Form1->PnlTool})
            QCOMPARE(page->pos(), Form1->PnlOption->pos());
        for (int i = 0; i < pages.size(); ++i) {
            // Entry 0 is checked before any click, so the list holds one more entry than there are
            // clicks.
            if (i > 0)
                QTest::mouseClick(Form1->BtnOption, Qt::LeftButton);
            // A negative entry stands for an empty list, not for a page number.
            QCOMPARE(ShownPages(), pages[i] < 0 ? QList<int>() : QList<int>{pages[i]});
        }
    }

    // Every tool bar button carries a theme glyph; the page button is one the user sees.
    void buttonsCarryGlyphs()
    {
        Start();
        const QList<QToolButton *> buttons = Form1->Panel1->findChildren<QToolButton *>();
        // findChildren searches recursively, so this counts the buttons inside every page, shown
        // or hidden.
        QCOMPARE(buttons.size(), 14);
        for (QToolButton *b : buttons) {
            QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
            // A non-null icon can still fail to render, so a 16 by 16 pixmap is drawn to prove the
            // glyph has an image at that size.
            QVERIFY(!b->icon().pixmap(16, 16).isNull());
        }
        QVERIFY(Form1->BtnOption->width() >= 20);
        QVERIFY(!Form1->BtnOption->toolTip().isEmpty());
        // The page button must sit to the right of BtnExec's right edge and end before PnlOption
        // begins, i.e. between the run button and the pages.
        const QRect exec = Form1->BtnExec->geometry();
        QVERIFY(Form1->BtnOption->x() >= exec.right() &&
                Form1->BtnOption->geometry().right() < Form1->PnlOption->x());
    }

    void twoRowsShowAllPages()
    {
        Start("[MENU]\r\nALL_VIEW=1\r\nOPTION=1\r\n");
        // ALL_VIEW=1 switches to two rows; OPTION=1 is given too, to show that every page is shown
        // whatever page is chosen.
        QCOMPARE(Form1->Panel1->height(), 47);
        QCOMPARE(ShownPages(), QList<int>({0, 1, 2, 3}));
        QVERIFY(Form1->BtnOption->isHidden() && !Form1->BtnOption->isEnabled());
        QVERIFY(Form1->ToolbarAllView());
        QCOMPARE(Form1->PnlFile->pos(), QPoint(8, 24));
        QCOMPARE(Form1->PnlSQL->pos(), QPoint(192, 24));
        QCOMPARE(Form1->PnlTool->pos(), QPoint(376, 24));
        // In two rows PnlOption stays in the top row while the other three pages line up in the
        // second row, 184 apart.
        QCOMPARE(Form1->PnlOption->pos(), QPoint(342, 0));

        // Back to one row and again to two: the page is kept throughout.
        Form1->ApplyToolbarLayout(false, 1);
        QCOMPARE(ShownPages(), QList<int>({1}));
        Form1->ApplyToolbarLayout(true, Form1->ToolbarPage());
        QCOMPARE(ShownPages(), QList<int>({0, 1, 2, 3}));
        Form1->ApplyToolbarLayout(false, Form1->ToolbarPage());
        QCOMPARE(ShownPages(), QList<int>({1}));
        QCOMPARE(Form1->Panel1->height(), 23);
    }

    void coloringByDatabaseType()
    {
        // With DB_TYPE=1 the trace and stored-program buttons start disabled and lists 2 and 3
        // carry no colour or style.
        Start("[DATA]\r\nDB_TYPE=1\r\n");
        TSqlFountain &scheme = *Form1->SqlFountain1;
        QVERIFY(!Form1->btnTrace->isEnabled() && !Form1->btnTreePrg->isEnabled());
        QCOMPARE(scheme.Reserve2().Color(), zarn::clNone);
        QCOMPARE(scheme.Reserve2().Style(), zarn::TFontStyles(0));
        QCOMPARE(scheme.Reserve3().Color(), zarn::clNone);
        // The stored programs window needs Oracle.
        Form1->btnTreePrgClick();
        QVERIFY(!Form10->isVisible());

        // Oracle again: list 2 fuchsia bold, list 3 like list 1.
        scheme.Reserve().SetBkColor(0x00FFFF);
        Form1->FSysDat.NotOracle = false;
        Form1->ApplyDbTypeColoring();
        QCOMPARE(scheme.Reserve2().Color(), zarn::clFuchsia);
        QCOMPARE(scheme.Reserve2().Style(), zarn::fsBold);
        QCOMPARE(scheme.Reserve3().Color(), zarn::clBlue);
        QCOMPARE(scheme.Reserve3().BkColor(), zarn::TColor(0x00FFFF));
        QCOMPARE(scheme.Reserve3().Style(), scheme.Reserve().Style());
        // Oracle without a connection: still nothing.
        Form1->btnTrace->setEnabled(true);
        Form1->btnTreePrg->setEnabled(true);
        // Once the button is enabled a real click reaches the handler, yet with no connection the
        // window still stays closed.
        QTest::mouseClick(Form1->btnTreePrg, Qt::LeftButton);
        QVERIFY(!Form10->isVisible());
    }

    void oracleColoringAtStart()
    {
        // With no settings file the program starts with Oracle colouring and both Oracle-only
        // buttons enabled.
        Start();
        QVERIFY(Form1->btnTrace->isEnabled() && Form1->btnTreePrg->isEnabled());
        QCOMPARE(Form1->SqlFountain1->Reserve2().Color(), zarn::clFuchsia);
        QCOMPARE(Form1->SqlFountain1->Reserve3().Color(), zarn::clBlue);
    }

    void buttonsOpenWindows()
    {
        Start("[MENU]\r\nALL_VIEW=1\r\n");
        const QList<QPair<QToolButton *, QWidget *>> buttons = {
            {Form1->BtnSetting, Form9}, {Form1->btnValList, Form13}, {Form1->BtnTableList, Form5}};
        // Each button is clicked twice: the second click must leave its window shown, so the
        // button never toggles it closed.
        for (const auto &[button, window] : buttons) {
            QVERIFY(!window->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(window->isVisible(), qPrintable(button->text()));
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(window->isVisible());
        }
    }

    void aboutBox()
    {
        Start("[MENU]\r\nOPTION=2\r\n");
        // Title and flags are checked before the box is ever shown, so they are set when it is
        // created.
        QCOMPARE(AboutBox->windowTitle(), QString("バージョン情報"));
        QCOMPARE(AboutBox->ProductName()->text(), QString("Zarnwick"));
        QVERIFY(!(AboutBox->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
        QVERIFY(AboutBox->windowFlags() & Qt::WindowStaysOnTopHint);
        QTest::mouseClick(Form1->BtnVer, Qt::LeftButton);
        QVERIFY(AboutBox->isVisible());
        QVERIFY(!AboutBox->isModal());
        QCOMPARE(AboutBox->size(), QSize(286, 213));

        // Esc hides it only without Shift, Ctrl or Alt; on the box and on its OK button.
        for (QWidget *target :
             {static_cast<QWidget *>(AboutBox), static_cast<QWidget *>(AboutBox->BitBtn1())}) {
            AboutBox->show();
            // Esc with any one of Shift, Ctrl or Alt held must leave the box shown; only a bare
            // Esc hides it.
            for (Qt::KeyboardModifier held : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
                QTest::keyClick(target, Qt::Key_Escape, held);
                QVERIFY(AboutBox->isVisible());
            }
            // An ordinary key must not hide the box either, before the bare Esc that does.
            QTest::keyClick(target, Qt::Key_A);
            QVERIFY(AboutBox->isVisible());
            QTest::keyClick(target, Qt::Key_Escape);
            QVERIFY(!AboutBox->isVisible());
        }
        AboutBox->show();
        QTest::mouseClick(AboutBox->BitBtn1(), Qt::LeftButton);
        QVERIFY(!AboutBox->isVisible());
    }

    void helpOpensOneWindow()
    {
        // The real help page from the source tree is copied into the program home, where BtnHelp
        // looks for Zarnwick.html.
        QFile page(ZARN_SOURCE_DIR "/resources/home/Zarnwick.html");
        QVERIFY(page.open(QIODevice::ReadOnly));
        FHome->WriteFile("Zarnwick.html", page.readAll());
        Start("[MENU]\r\nOPTION=2\r\n");
        QTest::mouseClick(Form1->BtnHelp, Qt::LeftButton);
        // A second click must reuse the first help window, so exactly one THelpWindow child exists
        // afterwards.
        QTest::mouseClick(Form1->BtnHelp, Qt::LeftButton);
        const QList<THelpWindow *> windows = Form1->findChildren<THelpWindow *>();
        QCOMPARE(windows.size(), 1);
        QVERIFY(windows[0]->isVisible());
        QVERIFY(windows[0]->isWindow());
        QVERIFY(windows[0]->Browser()->toPlainText().contains("Zarnwick ヘルプ"));
        QVERIFY(windows[0]->Browser()->toPlainText().contains("SQL エディタ"));
        // A found help file raises no prompt at all.
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        // The page says what the program does now: the texts it writes and the messages it shows.
        const QString text = windows[0]->Browser()->toPlainText();
        // Each phrase must appear in the page, converted from UTF-8 so the Japanese text compares
        // correctly.
        for (const char *said :
             {"日時は「yyyy/mm/dd hh:nn:ss」", "ダブルクォートで囲み", "「?」に置き換えて",
              "複数のSQL文を一度に実行することはできません。", "参照モードによりSelect文以外は実行できません。",
              "参照モードで接続しているため、データを更新できません。",
              "データベースとの接続が切れたため、切断しました。", "「*」で表示",
              "トランザクションを終える文（COMMIT、ROLLBACK など）は実行できません。",
              "どのコマンドでも間の改行を残します", "入れ子のコメント",
              // What the program does where it differs from what one might expect, with the reason.
              "呼び出した直後や実行の直後に打った文字も、そのまま入力されます", "「.csv」が付きます",
              "次の行にその原因", "書き出したブックのファイル名", "現在のレコードの、現在の列より右",
              "更新を取り消しました」と表示されます（", "値を変えずにウィンドウを開いて閉じただけでは 0 のままです",
              "マウスホイールで変えた値も", "「〜」(U+301C)→「～」(U+FF5E)", "ライブラリでの位置（「003/012」）と行",
              "UTF-8 として正しく、ASCII の文字だけではないファイル", "「UTF-8」「Shift-JIS」「キャンセル」",
              "「ファイル名.zarnwick-save-」と英数字 6 文字", "自分で作ったコピーには手を触れません",
              "10 秒待っても終わらないときは"})
            QVERIFY2(text.contains(QString::fromUtf8(said)), said);
        // These are phrasings the page must not contain, the counterparts of phrases checked
        // above.
        QVERIFY(!text.contains("yyyy/mm/dd hh:nn」"));
        QVERIFY(!text.contains("打った 1 文字は入力されません"));
        QVERIFY(!text.contains("「〜」U+301C）は「?」に置き換えて"));
    }

    void helpFileMissing()
    {
        Start("[MENU]\r\nOPTION=2\r\n");
        // Prompts raised during start-up are drained first, so only the one from the click is
        // counted.
        TPrompt::Instance().TakeAsked();
        QTest::mouseClick(Form1->BtnHelp, Qt::LeftButton);
        const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
        QVERIFY(asked[0].Text.contains("ヘルプファイルが見つかりません"));
        // The path is joined with no separator, so FHome->Path() must already end in one for the
        // message to match.
        QVERIFY(asked[0].Text.contains(FHome->Path() + "Zarnwick.html"));
        for (THelpWindow *w : Form1->findChildren<THelpWindow *>())
            QVERIFY(!w->isVisible());
    }
};

int main(int argc, char **argv)
{
    zarn::TApplication app(argc, argv);
    TestToolbar test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Toolbar.moc"
