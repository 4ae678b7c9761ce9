// The settings window on the real windows: filling changes nothing, each control writes its live
// object at once, the keyword list and the time-out wait for the window to hide.
#include "controls/SqlFountain.h"
#include "controls/ZarnDBGrid.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"
#include "workspace/SettingsWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cmath>

using namespace ZarnTest;

namespace
{

// Types TEXT into a multi-line box, "\n" as the Enter key.
void TypeLines(QWidget *box, const QString &text)
{
    // An Enter key goes between lines, never after the last one. A trailing "\n" therefore ends
    // with an Enter and an empty last line typed as nothing.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, lines[i]);
    }
}

int GridPixels(int points)
{
    // Converts points to pixels at 96 per inch, rounded to nearest: 30 pt gives 40 px, 6 pt gives
    // 8 px and 40 pt gives 53 px.
    return int(std::lround(points * 96.0 / 72));
}

// Everything the window can write, as text, to compare before and after.
QString LiveState()
{
    // Needs Form1 to exist, so it runs only after Start. Joining every value with '|' lets one
    // string compare cover the grid font, editor switches, scroll bars, database type, trace
    // button, query time-out, tool bar state, keyword list and keyword colour.
    const TForm1 &f = *Form1;
    QStringList s;
    s << QString::number(f.DBGrid1->font().pixelSize()) << f.DBGrid1->font().family()
      << QString::number(f.DBGrid1->font().fixedPitch()) << QString::number(f.Memo->font().pixelSize())
      << QString::number(f.Memo->FreeCaret()) << QString::number(f.Memo->AutoIndent())
      << QString::number(f.FSysDat.MaxSql) << QString::number(f.Memo->ReturnMarksVisible())
      << QString::number(f.FSysDat.DspcMark) << QString::number(f.FSysDat.TabMark)
      << QString::number(f.Memo->LineNumbersVisible()) << QString::number(f.Memo->TabSpaceCount())
      << QString::number(f.Memo->verticalScrollBarPolicy())
      << QString::number(f.Memo->horizontalScrollBarPolicy()) << QString::number(f.FSysDat.NotOracle)
      << QString::number(f.btnTrace->isEnabled()) << QString::number(f.Query1->CommandTimeout())
      << QString::number(f.ToolbarAllView()) << QString::number(f.ToolbarPage())
      << zarn::WordListToStrings(f.SqlFountain1->ReserveWordList()).join(',')
      << QString::number(f.SqlFountain1->Reserve2().Color());
    return s.join('|');
}

} // namespace

// init makes a fresh TProgramHome for each slot and cleanup drops it. Start runs the program in
// it, and Stop ends the program and writes the settings file that later checks read.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    // An empty argument writes no file, so a restart reads what the previous Stop saved.
    void Start(const QByteArray &ini = QByteArray())
    {
        if (!ini.isEmpty())
            FHome->WriteFile("Zarnwick.INI", ini);
        FHome->Start();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    // The settings window is opened only through the main window's button, and Form9 must be
    // visible afterwards.
    void ShowSettings()
    {
        Form1->BtnSetting->click();
        QVERIFY(Form9->isVisible());
    }

private slots:
    void initTestCase() { InitOdbc(); }

    // What the user chose in the settings window and the spreadsheet dialog, the library and the
    // variables come back after a restart, and again after the next exit.
    void choicesComeBackAfterRestart()
    {
        Start();
        ShowSettings();
        // These controls write their live objects at once: the grid font has already changed
        // before the window hides.
        Form9->SpinSqlMax->setValue(2000);
        Form9->ChkFontFix->click();
        QVERIFY(!Form1->DBGrid1->font().fixedPitch());
        // Words with blanks and quotes, and more words than one profile value reads.
        QStringList words{"ORDER BY", "\"A B\"", "X", "'q'", "a,b"};
        // That makes 305 words in all, and the size check after the hide needs every one of them
        // to reach the highlighter.
        for (int i = 0; i < 300; ++i)
            words << QStringLiteral("WORD_%1_長い語").arg(i, 3, 10, QLatin1Char('0'));
        Form9->keyWorkList->setFocus();
        // Typing the first word makes the box a user edit. keywordListOnHide shows that an
        // unedited list is not written back on hide.
        Form9->keyWorkList->selectAll();
        TypeLines(Form9->keyWorkList, "ORDER BY");
        Form9->keyWorkList->appendPlainText(words.mid(1).join(u'\n'));
        Form9->hide();
        // shown is the list exactly as the highlighter holds it after the hide. Both restarts must
        // give back this same list.
        const QStringList shown = zarn::WordListToStrings(Form1->SqlFountain1->ReserveWordList());
        QCOMPARE(shown.size(), words.size());

        // The given sheet name, accepted in the spreadsheet dialog.
        QTimer::singleShot(0, [] {
            auto *dialog = qApp->activeModalWidget();
            QVERIFY(dialog);
            dialog->findChild<QRadioButton *>("RdoShtUser")->click();
            // The blanks at both ends and the double quotes must survive the write and the next
            // read.
            dialog->findChild<QLineEdit *>("EditShtName")->setText(" 売上 \"A\" ");
            dialog->findChild<QAbstractButton *>("BtnAll")->click();
        });
        Form1->BtnExcel->click(); // not connected: the export itself stops at once
        QCOMPARE(Form1->FSysDat.XlSheetName, QStringLiteral(" 売上 \"A\" "));

        // A library longer than the old limit, and a variable without a value.
        Form1->FSqlLibList.clear();
        // Each library entry is a one-statement list.
        for (int i = 1; i <= 1500; ++i)
            Form1->FSqlLibList << QStringList{QStringLiteral("SELECT %1 FROM DUAL").arg(i)};
        Form1->FValuesList = {"EMPTY=", "ID=5"};
        FHome->Stop();

        // The first pass reads what the session above saved, and the second what the first
        // restart's own exit wrote. A value lost on rewrite shows up only on the second pass.
        for (int run = 0; run < 2; ++run) {
            Start();
            QCOMPARE(Form1->FSysDat.MaxSql, 2000);
            QVERIFY(!Form1->DBGrid1->font().fixedPitch());
            QCOMPARE(zarn::WordListToStrings(Form1->SqlFountain1->ReserveWordList()), shown);
            // Mode 2 follows from choosing the user-named sheet in the dialog above.
            QCOMPARE(Form1->FSysDat.XlSheetMode, 2);
            QCOMPARE(Form1->FSqlLibList.size(), 1500);
            QCOMPARE(Form1->FValuesList, (QStringList{"EMPTY=", "ID=5"}));
            ShowSettings();
            QCOMPARE(Form9->SpinSqlMax->value(), 2000);
            QVERIFY(!Form9->ChkFontFix->isChecked());
            Form9->hide();
            // The dialog shows the saved name, and takes it as it stands.
            QString seen;
            // seen is written by the queued lambda while the dialog runs and is read after the
            // click returns.
            QTimer::singleShot(0, [&seen] {
                auto *dialog = qApp->activeModalWidget();
                QVERIFY(dialog);
                seen = dialog->findChild<QLineEdit *>("EditShtName")->text();
                dialog->findChild<QAbstractButton *>("BtnAll")->click();
            });
            // Clearing the prompt log makes the first prompt asked the one from this export.
            zarn::TPrompt::Instance().Clear();
            Form1->BtnExcel->click();
            QCOMPARE(seen, QStringLiteral(" 売上 \"A\" "));
            QCOMPARE(zarn::TPrompt::Instance().TakeAsked().first().Text, QStringLiteral("接続されてません"));
            FHome->Stop();
        }
    }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup() { FHome.reset(); }

    // Client area 283 x 163 centred on the main window; three tabs, the first active at the first
    // show; each label on the row of the box it names and left of it; the radio buttons in their
    // labelled groups. Closing only hides: the same window shows again with the page it had.
    void layout()
    {
        Start("[MENU]\r\nALL_VIEW=1\r\n");
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        ShowSettings();
        QVERIFY(QTest::qWaitForWindowExposed(Form9));
        QCOMPARE(Form9->windowTitle(), QString("環境設定"));
        QCOMPARE(Form9->size(), QSize(283, 163));
        // Frame centres are compared, so the difference is zero when the window sits exactly
        // centred on the main window.
        const QPoint centre = Form9->frameGeometry().center() - Form1->frameGeometry().center();
        // Placed before its frame is known: within the frame's width of the centre.
        QVERIFY2(std::abs(centre.x()) <= 2 && std::abs(centre.y()) <= 2,
                 qPrintable(QString("%1,%2").arg(centre.x()).arg(centre.y())));
        QTabWidget *tabs = Form9->PageControl1;
        // The tab widget fills the whole client area.
        QCOMPARE(tabs->geometry(), Form9->rect());
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QString("エディッタ"));
        QCOMPARE(tabs->tabText(1), QString("DB設定"));
        QCOMPARE(tabs->tabText(2), QString("その他"));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(!Form9->isModal());

        const QList<QPair<QString, QWidget *>> labelled = {{"文字サイズ", Form9->SpinFSize},
                                                           {"最大SQL登録数", Form9->SpinSqlMax},
                                                           {"DB接続タイムアウト時間", Form9->SpinTimeout}};
        // Each label is found by its text, and the last match wins. It must share the box's
        // parent, end left of the box, and have its vertical centre within 2 px of the box's
        // centre.
        for (const auto &[text, box] : labelled) {
            QLabel *label = nullptr;
            for (QLabel *l : Form9->findChildren<QLabel *>())
                if (l->text() == text)
                    label = l;
            QVERIFY2(label && label->parentWidget() == box->parentWidget(), qPrintable(text));
            QVERIFY(label->geometry().right() < box->geometry().left());
            QVERIFY(std::abs(label->geometry().center().y() - box->geometry().center().y()) <= 2);
        }
        // The button's direct parent cast to QGroupBox, or null when the parent is any other kind.
        auto group = [](QWidget *w) { return qobject_cast<QGroupBox *>(w->parentWidget()); };
        for (QWidget *w : {static_cast<QWidget *>(Form9->RdoTab2), static_cast<QWidget *>(Form9->RdoTab4),
                           static_cast<QWidget *>(Form9->RdoTab8)})
            QCOMPARE(group(w)->title(), QString("ＴＡＢ"));
        QCOMPARE(group(Form9->RdoOracle)->title(), QString("DB"));
        QCOMPARE(group(Form9->RdoDbOther), group(Form9->RdoOracle));

        // A QPointer turns null if the window is deleted, so a non-null pointer after close shows
        // the window was only hidden.
        QPointer<TForm9> window = Form9;
        tabs->setCurrentIndex(2);
        Form9->close();
        QVERIFY(!Form9->isVisible());
        QVERIFY(window);
        ShowSettings();
        QCOMPARE(Form9, window.data());
        QCOMPARE(tabs->currentIndex(), 2);
    }

    // Opening and closing the window writes no live object, also where the live value lies outside
    // a box's range (the box shows the nearest bound).
    void openingChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("defaults") << QByteArray();
        // Font size 40 and time-out 0 lie outside their boxes' ranges. The other keys switch away
        // from the defaults, and the keyword list is given unsorted.
        QTest::newRow("out of range")
            << QByteArray("[SYSTEM]\r\nDB_TIMEOUT=0\r\nVERSION=93\r\n"
                          "[EDITOR]\r\nFONT_SIZE=40\r\nTAB_INDENT=8\r\nSCROLL=2\r\n"
                          "RET_MARK=0\r\nROW_NUM=1\r\nFREE_CUR=0\r\nAUTO_INDENT=1\r\n"
                          "TAB_MARK=0\r\nKEY_WORD_LIST=zz,Aa,bb\r\n"
                          "[DATA]\r\nDB_TYPE=1\r\n[MENU]\r\nALL_VIEW=1\r\nOPTION=3\r\n");
    }
    void openingChangesNothing()
    {
        QFETCH(QByteArray, ini);
        Start(ini);
        // The snapshot is taken before the window fills its controls and must still match after
        // the show and after the hide.
        const QString before = LiveState();
        ShowSettings();
        QCOMPARE(LiveState(), before);
        Form9->hide();
        QCOMPARE(LiveState(), before);
        if (!ini.isEmpty()) {
            // The boxes show the nearest bounds, 30 and 1, while the live grid font and query
            // time-out keep 40 pt (53 px) and 0. SCROLL=2 checks only the horizontal box, and the
            // list is shown sorted ignoring case.
            QCOMPARE(Form9->SpinFSize->value(), 30);
            QCOMPARE(Form9->SpinTimeout->value(), 1);
            QVERIFY(Form9->RdoTab8->isChecked());
            QVERIFY(Form9->ChkSrcH->isChecked() && !Form9->ChkSrcV->isChecked());
            QVERIFY(Form9->RdoDbOther->isChecked());
            QVERIFY(Form9->chkMenuAll->isChecked());
            QCOMPARE(Form9->keyWorkList->toPlainText(), QString("Aa\nbb\nzz"));
            QCOMPARE(Form1->Query1->CommandTimeout(), 0);
            QCOMPARE(Form1->DBGrid1->font().pixelSize(), GridPixels(40));
        } else {
            // The defaults: 999 statements, time-out 300, tab width 4, Oracle, fixed grid font,
            // and tab and double-space marks on.
            QCOMPARE(Form9->SpinSqlMax->value(), 999);
            QCOMPARE(Form9->SpinTimeout->value(), 300);
            QVERIFY(Form9->RdoTab4->isChecked() && Form9->RdoOracle->isChecked());
            QVERIFY(Form9->ChkFontFix->isChecked() && Form9->ChkTab->isChecked() &&
                    Form9->ChkDSpc->isChecked());
        }
    }

    void spinSteps()
    {
        Start();
        ShowSettings();
        // One step is 100: 999 goes up to 1099, then two steps down to 899.
        QTest::keyClick(Form9->SpinSqlMax, Qt::Key_Up);
        QCOMPARE(Form1->FSysDat.MaxSql, 1099);
        QTest::keyClick(Form9->SpinSqlMax, Qt::Key_Down);
        QTest::keyClick(Form9->SpinSqlMax, Qt::Key_Down);
        QCOMPARE(Form1->FSysDat.MaxSql, 899);
        // Typing is off.
        QTest::keyClicks(Form9->SpinSqlMax, "5");
        QCOMPARE(Form9->SpinSqlMax->value(), 899);

        // Every step resizes the grid font, and the editor's one point larger.
        Form9->SpinFSize->setValue(29);
        QTest::keyClick(Form9->SpinFSize, Qt::Key_Up);
        QTest::keyClick(Form9->SpinFSize, Qt::Key_Up);
        QCOMPARE(Form9->SpinFSize->value(), 30);
        QCOMPARE(Form1->DBGrid1->font().pixelSize(), GridPixels(30));
        QVERIFY(qAbs(Form1->Memo->font().pixelSize() - GridPixels(31)) <= 1);
        // From 7, two Down presses stop at the lower bound 6. The grid gets 8 px and the editor 7
        // pt, about 9 px.
        Form9->SpinFSize->setValue(7);
        QTest::keyClick(Form9->SpinFSize, Qt::Key_Down);
        QTest::keyClick(Form9->SpinFSize, Qt::Key_Down);
        QCOMPARE(Form9->SpinFSize->value(), 6);
        QCOMPARE(Form1->DBGrid1->font().pixelSize(), GridPixels(6));
        QVERIFY(qAbs(Form1->Memo->font().pixelSize() - GridPixels(7)) <= 1);

        // What the window set persists through the settings file.
        FHome->Stop();
        const zarn::TIniFile ini(FHome->Path() + "Zarnwick.INI");
        // 6 and 899 reach the file only through the live objects written at exit.
        QCOMPARE(ini.ReadInteger("EDITOR", "FONT_SIZE", 0), 6);
        QCOMPARE(ini.ReadInteger("EDITOR", "MAX_SQL", 0), 899);
    }

    void editorSwitches()
    {
        Start();
        ShowSettings();
        TForm1 &f = *Form1;
        // Each tab radio button sets the editor's tab width at once, without waiting for the hide.
        Form9->RdoTab2->click();
        QCOMPARE(f.Memo->TabSpaceCount(), 2);
        Form9->RdoTab8->click();
        QCOMPARE(f.Memo->TabSpaceCount(), 8);
        Form9->RdoTab4->click();
        QCOMPARE(f.Memo->TabSpaceCount(), 4);

        // A bar counts as on unless its policy is always-off. The defaults start with both bars
        // off.
        const auto bars = [&f] {
            return QPair<bool, bool>(f.Memo->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff,
                                     f.Memo->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
        };
        QCOMPARE(bars(), qMakePair(false, false));
        Form9->ChkSrcV->click();
        QCOMPARE(bars(), qMakePair(true, false));
        Form9->ChkSrcH->click();
        QCOMPARE(bars(), qMakePair(true, true));
        Form9->ChkSrcV->click();
        QCOMPARE(bars(), qMakePair(false, true));
        Form9->ChkSrcH->click();
        QCOMPARE(bars(), qMakePair(false, false));

        // ChkTab and ChkDSpc drive FSysDat flags and the other boxes drive the editor. Two clicks
        // per box check both the on and the off state against the live value.
        const QList<QPair<QCheckBox *, std::function<bool()>>> boxes = {
            {Form9->ChkRet, [&f] { return f.Memo->ReturnMarksVisible(); }},
            {Form9->ChkTab, [&f] { return f.FSysDat.TabMark; }},
            {Form9->ChkDSpc, [&f] { return f.FSysDat.DspcMark; }},
            {Form9->ChkRowNum, [&f] { return f.Memo->LineNumbersVisible(); }},
            {Form9->ChkFreeCur, [&f] { return f.Memo->FreeCaret(); }},
            {Form9->ChkAutoIdt, [&f] { return f.Memo->AutoIndent(); }}};
        for (const auto &[box, live] : boxes) {
            for (int i = 0; i < 2; ++i) {
                box->click();
                QVERIFY2(live() == box->isChecked(), qPrintable(box->text()));
            }
        }
    }

    void databaseType()
    {
        Start();
        ShowSettings();
        TForm1 &f = *Form1;
        Form9->PageControl1->setCurrentIndex(1);
        // Choosing another database disables the trace and tree buttons and clears keyword colours
        // 2 and 3 and the style of 2. Choosing Oracle restores fuchsia bold for 2 and gives 3 the
        // colour of the first keyword set.
        Form9->RdoDbOther->click();
        QVERIFY(f.FSysDat.NotOracle);
        QVERIFY(!f.btnTrace->isEnabled() && !f.btnTreePrg->isEnabled());
        QCOMPARE(f.SqlFountain1->Reserve2().Color(), zarn::clNone);
        QCOMPARE(f.SqlFountain1->Reserve2().Style(), zarn::TFontStyles(0));
        QCOMPARE(f.SqlFountain1->Reserve3().Color(), zarn::clNone);
        Form9->RdoOracle->click();
        QVERIFY(!f.FSysDat.NotOracle);
        QVERIFY(f.btnTrace->isEnabled() && f.btnTreePrg->isEnabled());
        QCOMPARE(f.SqlFountain1->Reserve2().Color(), zarn::clFuchsia);
        QCOMPARE(f.SqlFountain1->Reserve2().Style(), zarn::fsBold);
        QCOMPARE(f.SqlFountain1->Reserve3().Color(), f.SqlFountain1->Reserve().Color());
    }

    void gridFont()
    {
        Start();
        ShowSettings();
        // Toggling fixed pitch swaps only the family and pitch; the pixel size is kept.
        const QFont start = Form1->DBGrid1->font();
        Form9->ChkFontFix->click();
        QVERIFY(!Form1->DBGrid1->font().fixedPitch());
        QCOMPARE(Form1->DBGrid1->font().family(), QString("ＭＳ Ｐゴシック"));
        QCOMPARE(Form1->DBGrid1->font().pixelSize(), start.pixelSize());
        Form9->ChkFontFix->click();
        QVERIFY(Form1->DBGrid1->font().fixedPitch());
        QCOMPARE(Form1->DBGrid1->font().family(), QString("ＭＳ ゴシック"));
    }

    // The time-out is read from the box's text when the window hides.
    void timeoutOnHide_data()
    {
        // typed goes into the box's line edit, and timeout is the query's time-out after the hide:
        // 0 becomes 300, an empty box reads as 1, and 99999 is taken as typed.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("timeout");
        QTest::newRow("45") << "45" << 45;
        QTest::newRow("0 becomes 300") << "0" << 300;
        QTest::newRow("emptied reads as 1") << "" << 1;
        QTest::newRow("99999") << "99999" << 99999;
    }
    void timeoutOnHide()
    {
        QFETCH(QString, typed);
        QFETCH(int, timeout);
        Start();
        ShowSettings();
        Form9->PageControl1->setCurrentIndex(1);
        // Typing into the spin box's own line edit means the hide must read the box's text, not a
        // stepped value.
        QLineEdit *edit = Form9->SpinTimeout->findChild<QLineEdit *>();
        Form9->SpinTimeout->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        QCOMPARE(Form9->SpinTimeout->text(), typed);
        QCOMPARE(Form1->Query1->CommandTimeout(), 300); // nothing applied before the hide
        Form9->hide();
        QCOMPARE(Form1->Query1->CommandTimeout(), timeout);
    }

    // A time-out set with the spin box's arrows applies as a typed one does: keys (Up, Down, PageUp,
    // PageDown), a click on either arrow button, the mouse wheel. A step that changes nothing (at
    // the lowest value) leaves a live time-out the box cannot show (0, none) as it was.
    void timeoutStepsOnHide_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("timeout");
        QTest::newRow("Up") << QByteArray() << "Up" << 301 << 301;
        QTest::newRow("Down") << QByteArray() << "Down" << 299 << 299;
        QTest::newRow("PageUp") << QByteArray() << "PageUp" << 310 << 310;
        QTest::newRow("PageDown") << QByteArray() << "PageDown" << 290 << 290;
        QTest::newRow("up arrow clicked") << QByteArray() << "click up" << 301 << 301;
        QTest::newRow("down arrow clicked") << QByteArray() << "click down" << 299 << 299;
        QTest::newRow("wheel") << QByteArray() << "wheel" << 301 << 301;
        QTest::newRow("Up then Down") << QByteArray() << "Up Down" << 300 << 300;
        // A live time-out of 0 shows as 1. Up moves the box to 2 and applies 2, while Down at 1
        // changes nothing, so 0 stays live and in the file.
        const QByteArray none("[SYSTEM]\r\nDB_TIMEOUT=0\r\n");
        QTest::newRow("none, Up") << none << "Up" << 2 << 2;
        QTest::newRow("none, down arrow at the bound") << none << "click down" << 1 << 0;
        QTest::newRow("none, Down at the bound") << none << "Down" << 1 << 0;
    }
    void timeoutStepsOnHide()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, step);
        QFETCH(int, shown);
        QFETCH(int, timeout);
        Start(ini);
        const int before = Form1->Query1->CommandTimeout();
        ShowSettings();
        QVERIFY(QTest::qWaitForWindowExposed(Form9));
        Form9->PageControl1->setCurrentIndex(1);
        QSpinBox *box = Form9->SpinTimeout;
        box->setFocus();
        // The option is filled by hand with both arrows enabled, so subControlRect gives the arrow
        // areas the style draws for this box.
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const auto arrow = [&](QStyle::SubControl part) {
            return box->style()->subControlRect(QStyle::CC_SpinBox, &option, part, box).center();
        };
        // The steps are split on blanks. "click" only introduces the next word, which names the
        // arrow to press.
        for (const QString &s : step.split(u' ')) {
            if (s == "Up")
                QTest::keyClick(box, Qt::Key_Up);
            else if (s == "Down")
                QTest::keyClick(box, Qt::Key_Down);
            else if (s == "PageUp")
                QTest::keyClick(box, Qt::Key_PageUp);
            else if (s == "PageDown")
                QTest::keyClick(box, Qt::Key_PageDown);
            else if (s == "click") {
                continue;
            } else if (s == "up" || s == "down") {
                const QPoint at = arrow(s == "up" ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown);
                QVERIFY(box->rect().contains(at));
                QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, at);
            } else if (s == "wheel") {
                const QPoint at = box->rect().center();
                // One notch of 120 units upward is one step up.
                QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(box, &wheel);
            }
        }
        QCOMPARE(box->value(), shown);
        QCOMPARE(Form1->Query1->CommandTimeout(), before); // nothing applied before the hide
        // close applies the time-out just as hide does.
        Form9->close();
        QCOMPARE(Form1->Query1->CommandTimeout(), timeout);
        FHome->Stop();
        const zarn::TIniFile file(FHome->Path() + "Zarnwick.INI");
        // The applied time-out is also the one written at exit.
        QCOMPARE(file.ReadInteger("SYSTEM", "DB_TIMEOUT", -1), timeout);
    }

    void keywordListOnHide()
    {
        Start();
        ShowSettings();
        Form9->PageControl1->setCurrentIndex(2);
        Form9->keyWorkList->setFocus();
        Form9->keyWorkList->selectAll();
        // Input lines: select, From, SELECT, "", where, "", foo, "". The hide keeps the first
        // spelling of words that differ only in case, collapses the blank lines into one, and
        // sorts ignoring case, giving "", foo, From, select, where.
        TypeLines(Form9->keyWorkList, "select\nFrom\nSELECT\n\nwhere\n\nfoo\n");
        // Until the hide, the highlighter still holds its old list.
        const QStringList before = zarn::WordListToStrings(Form1->SqlFountain1->ReserveWordList());
        QVERIFY(before.contains("SELECT") && !before.contains("foo"));
        Form9->hide();
        QCOMPARE(zarn::WordListToStrings(Form1->SqlFountain1->ReserveWordList()),
                 (QStringList{"", "foo", "From", "select", "where"}));

        // An unedited list is not written back; an emptied one empties keyword list 1.
        ShowSettings();
        // A word added to the highlighter while the box is unedited survives the hide.
        Form1->SqlFountain1->ReserveWordList().Add("EXTRA");
        Form9->hide();
        QVERIFY(Form1->SqlFountain1->ReserveWordList().Contains("EXTRA"));
        ShowSettings();
        // Emptying the box counts as an edit, so the hide clears the list.
        Form9->keyWorkList->selectAll();
        QTest::keyClick(Form9->keyWorkList, Qt::Key_Delete);
        Form9->hide();
        QCOMPARE(Form1->SqlFountain1->ReserveWordList().Count(), 0);
    }

    // The program's end with the window open applies what waits for the hide.
    void exitWithWindowOpen()
    {
        Start();
        ShowSettings();
        Form9->keyWorkList->selectAll();
        TypeLines(Form9->keyWorkList, "ONE\nTWO");
        // Stopping with the window still shown applies the typed list, and the exit writes it
        // joined with commas.
        FHome->Stop();
        const zarn::TIniFile ini(FHome->Path() + "Zarnwick.INI");
        QCOMPARE(ini.ReadString("EDITOR", "KEY_WORD_LIST", ""), QString("ONE,TWO"));
    }

    // Two rows and back to one row shows the page shown before.
    void toolbarLayout()
    {
        // OPTION=3 starts the tool bar on page 3.
        Start("[MENU]\r\nOPTION=3\r\n");
        ShowSettings();
        Form9->PageControl1->setCurrentIndex(2);
        QVERIFY(!Form9->chkMenuAll->isChecked());
        // Two rows make Panel1 47 px tall. Going back to one row returns to page 3, with the tool
        // panel shown and the SQL panel hidden.
        Form9->chkMenuAll->click();
        QVERIFY(Form1->ToolbarAllView());
        QCOMPARE(Form1->Panel1->height(), 47);
        Form9->chkMenuAll->click();
        QVERIFY(!Form1->ToolbarAllView());
        QCOMPARE(Form1->ToolbarPage(), 3);
        QVERIFY(!Form1->PnlTool->isHidden() && Form1->PnlSQL->isHidden());
    }

    // Pressing the tool bar button while the window is shown keeps what the user set; a new
    // showing fills the controls again.
    void showAgainKeepsControls()
    {
        Start();
        ShowSettings();
        Form9->keyWorkList->setPlainText("EDITED");
        // Marking the document modified makes the text count as a user edit.
        Form9->keyWorkList->document()->setModified(true);
        // Pressing the button while the window is shown does not refill the controls.
        Form1->BtnSetting->click();
        QCOMPARE(Form9->keyWorkList->toPlainText(), QString("EDITED"));
        Form9->hide();
        // After the hide applied EDITED, the next showing refills from the live list: the applied
        // word plus the one added since.
        Form1->SqlFountain1->ReserveWordList().Add("LATER");
        Form1->BtnSetting->click();
        QCOMPARE(Form9->keyWorkList->toPlainText(), QString("EDITED\nLATER"));
    }
};

int main(int argc, char **argv)
{
    // QApplication, because these tests create and show widgets.
    QApplication app(argc, argv);
    TestSettingsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SettingsWindow.moc"
