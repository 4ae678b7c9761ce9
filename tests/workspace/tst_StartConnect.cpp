// The program's start and end with its windows, the data source list, the login dialog and the
// connect and disconnect sequences, on a private program folder and real data sources.
#include "editing/VariablesWindow.h"
#include "platform/data/Connection.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "results/ColumnChooser.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/AppWindows.h"
#include "workspace/MainWindow.h"
#include "workspace/LoginDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

// Calls ACTION for every event of type TYPE that reaches TARGET, until stopped.
class TEventWatch : public QObject
{
public:
    // The filter is installed right away, so watching begins at construction; target must not be
    // null because it is used at once.
    TEventWatch(QObject *target, QEvent::Type type, std::function<void()> action)
        : FTarget(target), FType(type), FAction(std::move(action))
    {
        FTarget->installEventFilter(this);
    }
    // Removing the filter on destruction means a watch that leaves scope can never fire on a later
    // event.
    ~TEventWatch() override { Stop(); }
    void Stop()
    {
        // Stop can be called twice: once FTarget is null, the destructor's call does nothing.
        if (FTarget)
            FTarget->removeEventFilter(this);
        FTarget = nullptr;
    }

protected:
    // Returns false so the event still reaches the target; the action runs before the target
    // handles it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FTarget && event->type() == FType)
            FAction();
        return false;
    }

private:
    // Null once Stop has run.
    QObject *FTarget;
    QEvent::Type FType;
    std::function<void()> FAction;
};

} // namespace

class TestStartConnect : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    // Collects the item texts by index, so a comparison checks the order as well as the content.
    QStringList BoxItems() const
    {
        QStringList items;
        for (int i = 0; i < Form1->BoxOdbc->count(); ++i)
            items.append(Form1->BoxOdbc->itemText(i));
        return items;
    }
    // Reads the label's WindowText colour, which the tests compare with TForm1's colour constants.
    QColor BannerColor() const { return Form1->LbLConn->palette().color(QPalette::WindowText); }
    // Select all, then Delete, then typed characters: the box gets key input as from a user
    // instead of a programmatic setEditText, and its old text is gone first.
    void TypeName(const QString &name)
    {
        QLineEdit *edit = Form1->BoxOdbc->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, name);
    }

private slots:
    // The data sources are set up once per run, while init and cleanup give every test function a
    // new program home, destroyed afterwards.
    void initTestCase() { InitOdbc(); }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup() { FHome.reset(); }

    void windowsInCreationOrder()
    {
        // After Start, the window list must hold exactly these fourteen classes in this order,
        // with Form1 first and every other window hidden.
        FHome->Start();
        const QStringList expected = {"TForm1",    "TForm6",  "TForm2",  "TForm3", "TForm8",
                                      "TAboutBox", "TForm5",  "TForm7",  "TForm9", "TForm10",
                                      "TForm11",   "TForm12", "TForm13", "TForm15"};
        QStringList classes;
        for (QWidget *w : zarn::ApplicationWindows())
            classes.append(QString::fromLatin1(w->metaObject()->className()));
        QCOMPARE(classes, expected);
        QCOMPARE(zarn::ApplicationWindows().first(), static_cast<QWidget *>(Form1));
        QCOMPARE(Form11->windowTitle(), QString("DBへのログイン"));
        for (QWidget *w : zarn::ApplicationWindows().mid(1))
            QVERIFY2(!w->isVisible(), w->metaObject()->className());
        QCOMPARE(Form1->LbLConn->text(), QString("接続待ち"));
        QCOMPARE(Form1->FExeDir, FHome->Path());
        QCOMPARE(Form1->FPopupDir, FHome->Path() + "popup/");
        QCOMPARE(Form1->FHelpFile, FHome->Path() + "Zarnwick.html");
        QCOMPARE(Form1->FSysDat.MaxSql, 999);
        QVERIFY(Form1->FSysDat.ShowTrailSpace && !Form1->FSysDat.ShowNull && Form1->FSysDat.TabMark);
        const QStringList panels = {"行/列", "0/0", "時間", "0.0s", "編集", "不可", "SQL", "000/000", ""};
        // Nine status panels are checked; the last one starts empty.
        for (int i = 0; i < 9; ++i)
            QCOMPARE(Form1->StatusText(i), panels[i]);
        // Stop must clear the Form1 and Form11 globals and empty the window list.
        FHome->Stop();
        QVERIFY(!Form1 && !Form11 && zarn::ApplicationWindows().isEmpty());
    }

    void referenceModeSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("enabled");
        // DEF_READ_ONLY of 2 forces reference mode: the banner gets a suffix, and the dialog's
        // read-only box is ticked and disabled. A value of 1 only ticks it, and 0 or no file
        // leaves it unticked and enabled.
        QTest::newRow("forced") << QByteArray("[SYSTEM]\r\nDEF_READ_ONLY=2\r\n") << "接続待ち(強制参照モード)"
                                << true << false;
        QTest::newRow("preset") << QByteArray("[SYSTEM]\r\nDEF_READ_ONLY=1\r\n") << "接続待ち" << true
                                << true;
        QTest::newRow("none") << QByteArray("[SYSTEM]\r\nDEF_READ_ONLY=0\r\n") << "接続待ち" << false << true;
        QTest::newRow("no file") << QByteArray() << "接続待ち" << false << true;
    }
    void referenceModeSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, banner);
        QFETCH(bool, ticked);
        QFETCH(bool, enabled);
        // The "no file" row writes nothing, so Start runs without an INI.
        if (!ini.isEmpty())
            FHome->WriteFile("Zarnwick.INI", ini);
        FHome->Start();
        QCOMPARE(Form1->LbLConn->text(), banner);
        // Any non-empty name will do; an empty name is refused before the dialog appears.
        Form1->BoxOdbc->setEditText("anything");
        TLoginSeen seen;
        AnswerLogin("", "", false, -1, &seen);
        Form1->BtnConn->click();
        QVERIFY(seen.Shown);
        QCOMPARE(seen.ReadOnlyTicked, ticked);
        QCOMPARE(seen.ReadOnlyEnabled, enabled);
        QCOMPARE(Form1->LbLConn->text(), banner); // cancelled: back to waiting
        QCOMPARE(BannerColor(), TForm1::clSkyBlue);
        QVERIFY(!Form1->Connected());
    }

    void odbcListReadAndWriteBack()
    {
        // Leading whitespace is dropped and trailing whitespace before the comma is kept, so " DB1
        // " becomes "DB1 ". Blank and whitespace-only lines are skipped, and a missing or empty
        // user gives "".
        FHome->WriteFile("odbc.lst", " DB1 ,scott\r\nDB2\r\n\r\n \t \r\nDB3,\r\n");
        FHome->Start();
        QCOMPARE(BoxItems(), QStringList({"DB1 ", "DB2", "DB3"}));
        QCOMPARE(Form1->FOdbcUsers, QStringList({"scott", "", ""}));
        QCOMPARE(Form1->FOdbcPasswords, QStringList({"", "", ""}));
        QCOMPARE(Form1->BoxOdbc->currentText(), QString());
        FHome->Stop();
        // Writing back puts "name,user" and CRLF on each line, with no password field; the blank
        // lines are gone and "DB2" gains a comma.
        QCOMPARE(FHome->ReadFile("odbc.lst"), QByteArray("DB1 ,scott\r\nDB2,\r\nDB3,\r\n"));
    }

    void settingsSelectExactName()
    {
        // The two names differ only in letter case; the INI's "Demo" must select index 1, the
        // exact match, not the first one that matches without regard to case.
        FHome->WriteFile("odbc.lst", "demo,a\r\nDemo,b\r\n");
        FHome->WriteFile("Zarnwick.INI", "[SYSTEM]\r\nODBC=Demo\r\n");
        FHome->Start();
        QCOMPARE(Form1->BoxOdbc->currentIndex(), 1);
        QCOMPARE(Form1->OdbcItemIndex(), 1);
    }

    void unreadableListIsKept()
    {
        const QByteArray bad("DB1,scott\r\n\x81"
                             " broken\r\n");
        FHome->WriteFile("odbc.lst", bad);
        // Start reports the unreadable list once, as an error naming the file, and Stop must leave
        // the file's bytes untouched instead of writing back the partial list.
        FHome->Start();
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Error);
        QVERIFY2(asked[0].Text.contains("odbc.lst"), qPrintable(asked[0].Text));
        FHome->Stop();
        QCOMPARE(FHome->ReadFile("odbc.lst"), bad);
    }

    void newDataSourceGoesOnTopAndPasswordStaysInMemory()
    {
        const QString dsn = SqliteDsn();
        FHome->WriteFile("odbc.lst", "DB1,scott\r\n");
        FHome->Start();
        // The typed name is not in the list, so the connection adds it at index 0, ahead of DB1.
        TypeName(dsn);
        TLoginSeen seen;
        AnswerLogin("u1", "secret-pw-4711", true, 0, &seen);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        QCOMPARE(seen.User, QString()); // a typed name prefills nothing
        QCOMPARE(Form1->LbLConn->text(), QString("接続成功"));
        QCOMPARE(BannerColor(), TForm1::clSkyBlue);
        QCOMPARE(Form1->BtnConn->text(), QString("切断"));
        QVERIFY(!Form1->BoxOdbc->isEnabled());
        QCOMPARE(Form1->windowTitle(), QString("Zarnwick"));
        QCOMPARE(BoxItems(), QStringList({dsn, "DB1"}));
        QCOMPARE(Form1->FOdbcUsers, QStringList({"u1", "scott"}));
        QCOMPARE(Form1->FOdbcPasswords, QStringList({"secret-pw-4711", ""}));
        // Only the user reaches the file; the password is held in FOdbcPasswords alone.
        QCOMPARE(FHome->ReadFile("odbc.lst"), (dsn + ",u1\r\nDB1,scott\r\n").toUtf8());
        QCOMPARE(Form1->BoxOdbc->currentText(), dsn);

        // Disconnect, then the same name in other letter case is not added again.
        Form1->BtnConn->click();
        QVERIFY(!Form1->Connected());
        // The upper-case spelling matches the stored entry without regard to case, so neither the
        // list nor the stored user ("u1", not "u2") changes.
        TypeName(dsn.toUpper());
        AnswerLogin("u2", "other-pw", true, 0, &seen);
        Form1->BtnConn->click();
        QVERIFY2(Form1->Connected(), qPrintable(TPrompt::Instance().Asked().value(0).Text));
        QCOMPARE(BoxItems(), QStringList({dsn, "DB1"}));
        QCOMPARE(Form1->FOdbcUsers, QStringList({"u1", "scott"}));

        // Selecting the listed entry prefills what was remembered.
        Form1->BtnConn->click();
        // Choosing the stored entry by index is what makes the dialog show the remembered user and
        // password.
        Form1->BoxOdbc->setCurrentIndex(0);
        AnswerLogin("u1", "secret-pw-4711", false, -1, &seen);
        Form1->BtnConn->click();
        QCOMPARE(seen.User, QString("u1"));
        QCOMPARE(seen.Password, QString("secret-pw-4711"));
        FHome->Stop();
        // After Stop, no file under the program home may contain either password.
        QVERIFY(!FHome->AllFileBytes().contains("secret-pw-4711"));
        QVERIFY(!FHome->AllFileBytes().contains("other-pw"));
    }

    void typedNameEqualToListedOne()
    {
        const QString dsn = SqliteDsn();
        FHome->WriteFile("odbc.lst", (dsn + ",scott\r\n").toUtf8());
        FHome->Start();
        Form1->BoxOdbc->setCurrentIndex(0);
        // Typing, even the exact listed name, sets the item index to -1, so nothing is prefilled
        // and the stored user is not replaced by the new one.
        TypeName(dsn);
        QCOMPARE(Form1->OdbcItemIndex(), -1);
        TLoginSeen seen;
        AnswerLogin("tiger", "pw", true, 0, &seen);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        QCOMPARE(seen.User, QString());
        QCOMPARE(Form1->FOdbcUsers, QStringList({"scott"}));
        QCOMPARE(BoxItems(), QStringList({dsn}));
    }

    void referenceModeConnection()
    {
        FHome->Start();
        Form1->BoxOdbc->setEditText(SqliteDsn());
        // A fourth argument of 1 gives reference mode, which sets RefMode and adds the title
        // suffix; disconnecting restores the plain title.
        AnswerLogin("", "", true, 1);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        QVERIFY(Form1->FSysDat.RefMode);
        QCOMPARE(Form1->windowTitle(), QString("Zarnwick [参照モード]"));
        Form1->BtnConn->click();
        QCOMPARE(Form1->windowTitle(), QString("Zarnwick"));
    }

    void failedConnectionChangesNothing()
    {
        FHome->WriteFile("odbc.lst", "DB1,scott\r\n");
        FHome->Start();
        // A name with no matching data source makes the connection fail. The banner turns fuchsia,
        // the controls return to the unconnected state, no prompt is asked, and the list and file
        // stay unchanged.
        Form1->BoxOdbc->setEditText("zarn_no_such_dsn");
        AnswerLogin("x", "y");
        Form1->BtnConn->click();
        QVERIFY(!Form1->Connected());
        QCOMPARE(Form1->LbLConn->text(), QString("接続失敗"));
        QCOMPARE(BannerColor(), TForm1::clFuchsia);
        QVERIFY(!Form1->LbLConn->isHidden());
        QCOMPARE(Form1->BtnConn->text(), QString("接続"));
        QVERIFY(Form1->BoxOdbc->isEnabled());
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty()); // the error text is not shown
        QCOMPARE(BoxItems(), QStringList({"DB1"}));
        QCOMPARE(FHome->ReadFile("odbc.lst"), QByteArray("DB1,scott\r\n"));
        // A new attempt shows the dialog again.
        TLoginSeen seen;
        AnswerLogin("", "", false, -1, &seen);
        Form1->BtnConn->click();
        QVERIFY(seen.Shown);
    }

    void emptyNameIsRefused()
    {
        FHome->Start();
        // With an empty box, the click only asks one prompt with a fixed text, and the banner
        // stays at waiting.
        Form1->BtnConn->click();
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Text, QString("ODBC名が入力されてません"));
        QCOMPARE(Form1->LbLConn->text(), QString("接続待ち"));
    }

    void ctrlEnterInTheBoxConnects()
    {
        FHome->Start();
        Form1->show();
        QLineEdit *edit = Form1->BoxOdbc->lineEdit();
        edit->setText(SqliteDsn());
        TLoginSeen seen;
        AnswerLogin("", "", false, -1, &seen);
        // Plain Return and Ctrl+Shift+Return must not open the dialog; Ctrl+Return does. Ctrl with
        // the keypad Enter counts as well.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(!seen.Shown);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(seen.Shown);
        QVERIFY(!Form1->Connected());
        AnswerLogin("", "", true, 0, &seen);
        QTest::keyClick(edit, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QVERIFY(Form1->Connected());
    }

    // The path of a real desktop: a click into the box's text, then the key sent to whatever
    // widget holds the focus after it.
    void ctrlEnterAfterAClickIntoTheBox()
    {
        FHome->Start();
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QLineEdit *edit = Form1->BoxOdbc->lineEdit();
        edit->setText(SqliteDsn());
        // The centre of the line edit is mapped into Form1's coordinates, because the click goes
        // to the window handle, which takes window-relative positions.
        const QPoint inBox = edit->mapTo(Form1, edit->rect().center());
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, inBox);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus == edit || focus == Form1->BoxOdbc);
        // Every showing of the login dialog is counted and cancelled.
        int shown = 0;
        TEventWatch watch(Form11, QEvent::Show, [&] {
            ++shown;
            // The cancel click is queued for the event loop instead of being made inside the Show
            // event.
            QTimer::singleShot(0, Form11, [] { Form11->BitBtn2->click(); });
        });
        QTest::keyClick(focus, Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(shown, 0);
        // The key goes to whatever widget holds the focus now, as on a desktop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(shown, 1);
        QVERIFY(!Form1->Connected());
        // The watch is stopped so it does not cancel the dialog that the next AnswerLogin has to
        // accept.
        watch.Stop();
        TLoginSeen again;
        AnswerLogin("", "", true, 0, &again);
        // Form1 is activated and clicked again, so that the key takes the same path as the first
        // attempt.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, inBox);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QVERIFY(again.Shown);
        QVERIFY(Form1->Connected());
        QCOMPARE(Form1->BoxOdbc->currentText(), SqliteDsn());
    }

    void passwordShowsStars()
    {
        FHome->Start();
        Form11->EditPass->setText("secret");
        // Six characters display as six stars, while text() still returns the real value.
        QCOMPARE(Form11->EditPass->displayText(), QString("******"));
        QCOMPARE(Form11->EditPass->text(), QString("secret"));
    }

    void disconnectRestoresWaitingState()
    {
        FHome->Start();
        Form1->BoxOdbc->setEditText(SqliteDsn());
        AnswerLogin("", "", true, 0);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        Form13->show();
        // A transaction is left open and Form13 is shown; disconnecting must still succeed, hide
        // Form13 and show the disconnected banner.
        Form1->ODBC->BeginTrans();
        Form1->BtnConn->click();
        QVERIFY(!Form1->Connected());
        QVERIFY(!Form13->isVisible());
        QCOMPARE(Form1->LbLConn->text(), QString("ＤＢ切断"));
        QVERIFY(!Form1->LbLConn->isHidden());
        QVERIFY(Form1->BoxOdbc->isEnabled());
        QCOMPARE(Form1->BtnConn->text(), QString("接続"));
    }

    void closingRollsBackAndRecordsChooser()
    {
        const QString dsn = SqliteDsn();
        // The table is set up through a separate connection, closed before the program starts.
        auto checker = OpenChecker(dsn);
        checker->Execute("DROP TABLE IF EXISTS sc_t");
        checker->Execute("CREATE TABLE sc_t (id INTEGER PRIMARY KEY, v INTEGER)");
        checker->Execute("INSERT INTO sc_t VALUES (1, 10)");
        checker->Close();
        FHome->Start();
        Form1->BoxOdbc->setEditText(dsn);
        AnswerLogin("", "", true, 0);
        Form1->BtnConn->click();
        Form1->ODBC->BeginTrans();
        // The update touches exactly one row inside an open transaction; closing the main window
        // must record that Form8 was visible and roll back, so a fresh connection reads 10 again.
        QCOMPARE(Form1->ODBC->Execute("UPDATE sc_t SET v = 99"), 1);
        Form8->show();
        Form1->close();
        QVERIFY(Form1->FColChooserWasVisible);
        FHome->Stop();
        checker = OpenChecker(dsn);
        QCOMPARE(QueryValue(*checker, "SELECT v FROM sc_t"), QString("10"));
    }
};

int main(int argc, char **argv)
{
    // The locale is set before the application object is built, and fonts and translations are
    // loaded after it.
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestStartConnect t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_StartConnect.moc"
