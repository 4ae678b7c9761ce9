// The column chooser beside the main window: its placement on the first and later shows, the
// entries, the column-name search and its keys, on a SQLite result.
#include "controls/ZarnDBGrid.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "results/ColumnChooser.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

QMargins FrameMargins(const QWidget *w)
{
    const QRect f = w->frameGeometry(), g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

const QStringList CNames = {"ID",     "NAME",   "KANA", "DEPT_ID", "SALARY", "HIRED",
                            "MEMO01", "社員名", "AGE",  "CITY",    "ZIP",    "NOTE"};

} // namespace

class TestColumnChooser : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    QStringList Entries() const
    {
        QStringList out;
        for (int i = 0; i < Form8->ListCol->count(); ++i) {
            QListWidgetItem *item = Form8->ListCol->item(i);
            out << (item->checkState() == Qt::Checked ? "" : "-") + item->text();
        }
        return out;
    }
    int Current() const
    {
        QListWidgetItem *item = Form8->ListCol->currentItem();
        return item && item->isSelected() ? Form8->ListCol->row(item) : -1;
    }
    // Connects to SQLite and shows a result of the twelve columns above.
    void StartWithResult()
    {
        FHome->Start();
        Form1->BoxOdbc->setEditText(SqliteDsn());
        AnswerLogin(UserFor(SqliteDsn()), PasswordFor(SqliteDsn()), true, 0);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        QStringList cols;
        for (int i = 0; i < CNames.size(); ++i)
            cols << QString("%1 AS \"%2\"").arg(i + 1).arg(CNames[i]);
        Form1->Memo->SetLines({"SELECT " + cols.join(", ")});
        Form1->BtnExec->click();
        QCoreApplication::processEvents();
        QCOMPARE(Form1->DBGrid1->model()->columnCount(), 12);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        TPrompt::Instance().Clear();
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup() { FHome.reset(); }

    // On its first show as on later ones: right of the main window as tall as it, else left of it,
    // else inside its right edge 30 pixels lower; a main window whose right edge plus the chooser's
    // width is exactly the screen's width leaves no room on the right.
    void placement_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("expected");
        QTest::newRow("room on the right") << "right"
                                           << "right";
        QTest::newRow("exactly the screen width, room on the left") << "equalLeft"
                                                                    << "left";
        QTest::newRow("at the right edge") << "rightEdge"
                                           << "left";
        QTest::newRow("full width") << "full"
                                    << "inside";
        QTest::newRow("exactly the screen width, no room on the left") << "equalInside"
                                                                       << "inside";
    }
    void placement()
    {
        QFETCH(QString, where);
        QFETCH(QString, expected);
        FHome->Start();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        const QMargins m = FrameMargins(Form1);
        const int sw = Form1->screen()->geometry().width();
        const int cw = Form8->width() + m.left() + m.right(); // the chooser's outer width
        int left = 0, width = 0;
        if (where == "right") {
            left = 20;
            width = 600;
        } else if (where == "equalLeft") {
            left = cw + 10;
            width = sw - left - cw;
        } else if (where == "rightEdge") {
            left = sw - 600;
            width = 600;
        } else if (where == "full") {
            left = 0;
            width = sw;
        } else {
            left = 10;
            width = sw - left - cw;
        }
        Form1->move(left, 40);
        Form1->resize(width - m.left() - m.right(), 400);
        QTRY_COMPARE(Form1->frameGeometry().left(), left);
        const QRect main = Form1->frameGeometry();
        QCOMPARE(main.width(), width);
        const int chooserHeight = Form8->height() + m.top() + m.bottom();

        for (int show = 0; show < 2; ++show) {
            Form1->BtnColShowClick();
            QVERIFY(QTest::qWaitForWindowExposed(Form8));
            QRect want;
            if (expected == "right")
                want = QRect(main.left() + main.width(), main.top(), cw, main.height());
            else if (expected == "left")
                want = QRect(main.left() - cw, main.top(), cw, main.height());
            else
                want = QRect(main.left() + main.width() - cw, main.top() + 30, cw, chooserHeight);
            QTRY_COMPARE(Form8->frameGeometry(), want);
            // Shown again while visible: it stays where it is.
            Form8->move(Form8->frameGeometry().topLeft() + QPoint(5, 5));
            const QRect moved = Form8->frameGeometry();
            Form1->BtnColShowClick();
            QCOMPARE(Form8->frameGeometry(), moved);
            Form8->hide();
            Form8->resize(Form8->width(), chooserHeight - m.top() - m.bottom());
        }
    }

    // An entry is the column number in three digits, two spaces and the field name; its tick is
    // the column's visibility, and ticks and the two buttons show and hide columns at once.
    void entriesAndTicks()
    {
        StartWithResult();
        Form1->BtnColShowClick();
        QStringList want;
        for (int i = 0; i < CNames.size(); ++i)
            want << QString("%1  %2").arg(i + 1, 3, 10, QChar('0')).arg(CNames[i]);
        QCOMPARE(Entries(), want);
        Form8->ListCol->item(2)->setCheckState(Qt::Unchecked);
        QVERIFY(Form1->DBGrid1->isColumnHidden(2));
        Form8->BtnAllClr->click();
        for (int c = 0; c < 12; ++c)
            QVERIFY(Form1->DBGrid1->isColumnHidden(c));
        QVERIFY(Entries().filter(QRegularExpression("^-")).size() == 12);
        Form8->BtnAllSel->click();
        for (int c = 0; c < 12; ++c)
            QVERIFY(!Form1->DBGrid1->isColumnHidden(c));
        // A hidden column shows unticked when the list is rebuilt.
        Form1->DBGrid1->setColumnHidden(5, true);
        Form8->hide();
        Form1->BtnColShowClick();
        QCOMPARE(Entries().at(5), QString("-006  HIRED"));
    }

    // Ctrl+F asks for the text (trimmed) and searches down from the current entry through the whole
    // entry text, number included, letter case ignored; F3 goes on down, Shift+F3 up, neither wraps.
    void nameSearchAndKeys()
    {
        StartWithResult();
        Form1->BtnColShowClick();
        QListWidget *list = Form8->ListCol;
        list->setFocus();
        TPrompt &prompt = TPrompt::Instance();
        QCOMPARE(Current(), -1);
        prompt.QueueInput(true, " 01\t");
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        const auto asked = prompt.TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Input);
        QCOMPARE(asked[0].Title, QString("列名検索ダイアログ"));
        QCOMPARE(asked[0].Text, QString("検索する列名を入力してください。(一部分可)"));
        QCOMPARE(Form8->FFindText, QString("01"));
        QCOMPARE(Current(), 0); // "001  ID": the number counts
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(Current(), 6); // "007  MEMO01"
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(Current(), 9); // "010  CITY"
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(Current(), 10); // "011  ZIP"
        QTest::keyClick(list, Qt::Key_F3);
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(Current(), 11); // "012  NOTE", then nothing further: it stays
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Current(), 10);
        // Letter case and double-byte names.
        prompt.QueueInput(true, "salary");
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(Current(), 10); // below the current entry only: SALARY (005) is above
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Current(), 4);
        prompt.QueueInput(true, "社員");
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(Current(), 7);
        prompt.QueueInput(false);
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(Form8->FFindText, QString("社員"));
        QCOMPARE(Current(), 7);
        // Shift+F3 from the first entry finds nothing.
        list->setCurrentRow(0);
        Form8->FFindText = "ID";
        QTest::keyClick(list, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Current(), 0);

        // Enter jumps to a shown column, the focus staying in the list; not to a hidden one.
        list->setCurrentRow(7);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(Form1->DBGrid1->currentIndex().column(), 7);
        QCOMPARE(Form8->focusWidget(), static_cast<QWidget *>(list));
        list->item(9)->setCheckState(Qt::Unchecked);
        list->setCurrentRow(9);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(Form1->DBGrid1->currentIndex().column(), 7);
        // Esc hides the chooser.
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!Form8->isVisible());
    }
};

int main(int argc, char **argv)
{
    // A screen wide enough for the main window and the chooser side by side (the offscreen
    // platform's own is 800 pixels).
    QTemporaryDir configDir;
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) {
        const QString config = configDir.filePath("screens.json");
        QFile f(config);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"windowFrameMargins": true, "screens": [{"name": "wide", "x": 0, "y": 0,)"
                    R"( "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    }
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestColumnChooser t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ColumnChooser.moc"
