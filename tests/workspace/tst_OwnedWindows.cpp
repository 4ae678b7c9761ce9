// Every secondary window of the real program stays where the user works: owned by the main window
// (a window type the window system keeps above its owner, transient for the main window), opened
// wholly on the screen however the main window is placed, and never cut: the variables window
// keeps its eight buttons at its smallest size, the stored programs list's type column holds
// "PACKAGE BODY", the column chooser's rows hold a kanji line, the settings window's groups keep
// their frames, and the progress window's title bar has room for each caption.
#include "browsers/StoredProgramsWindow.h"
#include "browsers/TableInfoWindow.h"
#include "editing/VariablesWindow.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "results/ColumnChooser.h"
#include "results/ProgressWindow.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/AppWindows.h"
#include "workspace/HelpWindow.h"
#include "workspace/MainWindow.h"
#include "workspace/SettingsWindow.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

using namespace ZarnTest;

class TestOwnedWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    void Start()
    {
        QFile page(ZARN_SOURCE_DIR "/resources/home/Zarnwick.html");
        QVERIFY(page.open(QIODevice::ReadOnly));
        FHome->WriteFile("Zarnwick.html", page.readAll());
        FHome->Start();
        Form1->show();
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    THelpWindow *Help()
    {
        const QList<THelpWindow *> found = Form1->findChildren<THelpWindow *>();
        return found.isEmpty() ? nullptr : found.first();
    }
    // Opens the help, table information and stored programs windows as the user does.
    QList<QWidget *> OpenBrowsers()
    {
        Form1->BtnHelp->click();
        Form1->BtnTableList->click();
        Form1->btnTrace->setEnabled(true); // the Oracle-only buttons, enabled on an Oracle data source
        Form1->btnTreePrgClick();
        return {Help(), Form5, Form10};
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup() { FHome.reset(); }

    // Each secondary window, shown, is owned by the main window and kept above it.
    void everyWindowOwned()
    {
        Start();
        ConnectProgram(SqliteDsn(), 0);
        QList<QWidget *> windows = OpenBrowsers();
        for (QWidget *w : zarn::ApplicationWindows())
            if (w != Form1 && !windows.contains(w))
                windows << w;
        for (QWidget *w : windows) {
            QVERIFY(w);
            const QString name = QString::fromLatin1(w->metaObject()->className());
            w->show();
            QVERIFY2(w->isWindow(), qPrintable(name));
            QCOMPARE(w->parentWidget(), static_cast<QWidget *>(Form1));
            QVERIFY2(w->windowType() == Qt::Tool || w->windowType() == Qt::Dialog, qPrintable(name));
            QVERIFY2(w->windowHandle() && w->windowHandle()->transientParent() == Form1->windowHandle(),
                     qPrintable(name));
            w->hide();
        }
    }

    // With the main window in a corner at the bottom of the screen, or larger than the screen, the
    // help, table information and stored programs windows open wholly inside the screen's
    // available area.
    void browsersOpenOnScreen_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("bottom right") << "bottom right";
        QTest::newRow("top left, off the screen") << "top left";
        QTest::newRow("screen filled") << "filled";
    }
    void browsersOpenOnScreen()
    {
        QFETCH(QString, where);
        Start();
        ConnectProgram(SqliteDsn(), 0);
        const QRect area = Form1->screen()->availableGeometry();
        if (where == "bottom right")
            Form1->setGeometry(area.right() - 300, area.bottom() - 150, 400, 300);
        else if (where == "top left")
            Form1->setGeometry(area.left() - 200, area.top() - 100, 400, 300);
        else
            Form1->setGeometry(area);
        if (where == "filled") {
            // Larger than the screen as well.
            for (QWidget *w : {static_cast<QWidget *>(Form5), static_cast<QWidget *>(Form10)})
                w->resize(area.width() + 300, area.height() + 300);
        }
        for (QWidget *w : OpenBrowsers()) {
            QVERIFY(w && w->isVisible());
            QVERIFY2(area.contains(w->frameGeometry()),
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5 in %6x%7")
                                    .arg(QString::fromLatin1(w->metaObject()->className()))
                                    .arg(w->frameGeometry().x())
                                    .arg(w->frameGeometry().y())
                                    .arg(w->frameGeometry().width())
                                    .arg(w->frameGeometry().height())
                                    .arg(area.width())
                                    .arg(area.height())));
        }
    }

    // The variables window at its smallest size, with and without the extraction tool, shows all
    // eight buttons whole.
    void variablesWindowKeepsButtons()
    {
        Start();
        Form1->btnValList->click();
        QVERIFY(Form13->isVisible());
        for (bool tool : {false, true}) {
            if (Form13->btnTool->isChecked() != tool)
                Form13->btnTool->click();
            Form13->resize(1, 1);
            QCoreApplication::processEvents();
            const QRect inside = Form13->rect();
            const QList<QToolButton *> buttons = {Form13->btnPartVal, Form13->btnAlVall, Form13->btnSQL,
                                                  Form13->btnExec,    Form13->btnTool,   Form13->btnAdd,
                                                  Form13->btnDel,     Form13->btnClr};
            for (QToolButton *b : buttons) {
                const QRect at(b->mapTo(Form13, QPoint(0, 0)), b->size());
                QVERIFY2(inside.contains(at), qPrintable(b->objectName()));
            }
            if (tool) {
                const QRect group(Form13->GroupBox1->mapTo(Form13, QPoint(0, 0)), Form13->GroupBox1->size());
                QVERIFY(inside.contains(group));
            }
            // The grid keeps some rows.
            QVERIFY(Form13->valList->height() > 3 * Form13->valList->verticalHeader()->defaultSectionSize());
        }
    }

    // The stored programs list's type column holds the longest type name; the column chooser's
    // rows hold a kanji line with room above and below.
    void listsHoldTheirTexts()
    {
        Start();
        auto *item = new QTreeWidgetItem(Form10->ListStore, {"PKG_UTIL", "", "PACKAGE BODY", "2024/01/02 03:04:05"});
        Form10->show();
        QCoreApplication::processEvents();
        QVERIFY2(Form10->ListStore->columnWidth(2) >=
                     Form10->ListStore->sizeHintForIndex(Form10->ListStore->model()->index(0, 2)).width(),
                 qPrintable(QString::number(Form10->ListStore->columnWidth(2))));
        delete item;
        Form10->hide();

        ConnectProgram(SqliteDsn(), 0);
        RunInProgram({"SELECT 1 AS 部署名, 2 AS 社員番号, 3 AS 画"});
        Form1->BtnColShow->click();
        QVERIFY(QTest::qWaitForWindowExposed(Form8));
        QCOMPARE(Form8->ListCol->count(), 3);
        const QFontMetrics fm = Form8->ListCol->fontMetrics();
        for (int i = 0; i < Form8->ListCol->count(); ++i) {
            const QRect row = Form8->ListCol->visualItemRect(Form8->ListCol->item(i));
            QVERIFY2(row.height() >= fm.height() + 2, qPrintable(QString::number(row.height())));
            QVERIFY(row.height() >= fm.tightBoundingRect(Form8->ListCol->item(i)->text()).height() + 2);
        }
    }

    // Every group box of the settings window, on each page, lies inside its page with its frame.
    void settingsGroupsWhole()
    {
        Start();
        Form9->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form9));
        for (int page = 0; page < Form9->PageControl1->count(); ++page) {
            Form9->PageControl1->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (QGroupBox *g : Form9->PageControl1->widget(page)->findChildren<QGroupBox *>()) {
                const QRect on(g->mapTo(Form9->PageControl1->widget(page), QPoint(0, 0)), g->size());
                QVERIFY2(Form9->PageControl1->widget(page)->rect().contains(on),
                         qPrintable(QStringLiteral("%1: bottom %2 in a page %3 high")
                                        .arg(g->title())
                                        .arg(on.bottom())
                                        .arg(Form9->PageControl1->widget(page)->height())));
            }
        }
        Form9->hide();
    }

    // The progress window is wide enough that a title bar shows each of the program's captions:
    // the caption in a bold title font a quarter larger than the program's, beside three buttons.
    void progressTitleWhole()
    {
        Start();
        QFont title = QApplication::font();
        title.setBold(true);
        for (const char *caption : {"CSVファイルへ出力中", "CSV取込中", "Excelへ出力中", "データ検索中",
                                    "レコードコピー中", "レコード挿入中", "全レコード読込中", "全レコード選択中"}) {
            Form7->StartProgress(QString::fromUtf8(caption), 0);
            const int need = QFontMetrics(title).horizontalAdvance(QString::fromUtf8(caption)) * 5 / 4 + 3 * 24;
            QVERIFY2(Form7->width() >= need, caption);
            QCOMPARE(Form7->height(), 130);
            Form7->EndProgress();
        }
        // A short caption keeps the designed size.
        Form7->StartProgress(QStringLiteral("検索"), 0);
        QCOMPARE(Form7->size(), QSize(215, 130));
        Form7->EndProgress();
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestOwnedWindows t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_OwnedWindows.moc"
