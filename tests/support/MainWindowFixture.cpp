/*
 * Drives the program's real windows from tests. TProgramHome points the program at a temporary
 * folder and creates and destroys the windows; login answers and stop clicks are event filters
 * that act when Form11 or Form7 is shown. The remaining functions fill in and press controls of
 * Form1, Form5 and Form13 and check the outcome, or open a second connection to inspect the
 * database.
 */
#include "MainWindowFixture.h"

#include "browsers/TableInfoWindow.h"
#include "controls/CtrlGrid.h"
#include "editing/VariablesWindow.h"

#include "TestEnv.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "results/ProgressWindow.h"
#include "workspace/AppWindows.h"
#include "workspace/LoginDialog.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtTest>

namespace ZarnTest
{

TProgramHome::TProgramHome()
{
    FDir.setAutoRemove(true);
}

TProgramHome::~TProgramHome()
{
    // Runs before FDir's own destructor, so the windows are gone before the folder is removed.
    Stop();
}

QString TProgramHome::Path() const
{
    return FDir.path() + '/';
}

void TProgramHome::WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(Path() + name);
    // QVERIFY returns from this function on failure, so nothing is written; Truncate replaces any
    // earlier content.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray TProgramHome::ReadFile(const QString &name) const
{
    QFile f(Path() + name);
    // A missing or unreadable file reads as empty, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool TProgramHome::Exists(const QString &name) const
{
    return QFile::exists(Path() + name);
}

QByteArray TProgramHome::AllFileBytes() const
{
    QByteArray all;
    // Files are joined in the iterator's order with no separator; files that cannot be opened are
    // skipped.
    QDirIterator it(FDir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

void TProgramHome::Start()
{
    // Set before the windows are created, so the program takes this folder as its home.
    qputenv("ZARNWICK_HOME", FDir.path().toLocal8Bit());
    zarn::TPrompt::Instance().SetScripted(true);
    zarn::TPrompt::Instance().Clear();
    zarn::CreateApplicationWindows();
    FStarted = true;
}

void TProgramHome::Stop()
{
    // Stop without Start, or a second Stop, does nothing.
    if (!FStarted)
        return;
    FStarted = false;
    zarn::DestroyApplicationWindows();
}

namespace
{

// Waits for one showing of the login dialog, then answers it.
class TLoginAnswer : public QObject
{
public:
    TLoginAnswer(QString user, QString password, bool ok, int readOnly, TLoginSeen *seen)
        : FUser(std::move(user)), FPassword(std::move(password)), FOk(ok), FReadOnly(readOnly), FSeen(seen)
    {
        // The filter is installed at construction, so AnswerLogin must be called before the click
        // that shows the dialog, or the Show is missed.
        Form11->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == Form11 && event->type() == QEvent::Show) {
            // Removed at the first Show, so only one showing is answered.
            Form11->removeEventFilter(this);
            if (FSeen) {
                FSeen->Shown = true;
                FSeen->User = Form11->EditUser->text();
                FSeen->Password = Form11->EditPass->text();
                FSeen->ReadOnlyTicked = Form11->chkReadOnly->isChecked();
                FSeen->ReadOnlyEnabled = Form11->chkReadOnly->isEnabled();
            }
            // Deferred to the event loop, so the fields are filled and a button pressed after the
            // Show event has been handled rather than inside it; the object then frees itself.
            QTimer::singleShot(0, Form11, [this] {
                Form11->EditUser->setText(FUser);
                Form11->EditPass->setText(FPassword);
                // A disabled box is left as the dialog set it, even when READONLY asks for a
                // state.
                if (FReadOnly >= 0 && Form11->chkReadOnly->isEnabled())
                    Form11->chkReadOnly->setChecked(FReadOnly == 1);
                (FOk ? Form11->BitBtn1 : Form11->BitBtn2)->click();
                deleteLater();
            });
        }
        // The event is never swallowed; the dialog shows normally.
        return false;
    }

private:
    QString FUser, FPassword;
    bool FOk;
    int FReadOnly;
    TLoginSeen *FSeen;
};

} // namespace

void AnswerLogin(const QString &user, const QString &password, bool ok, int readOnly, TLoginSeen *seen)
{
    new TLoginAnswer(user, password, ok, readOnly, seen);
}

void ConnectProgram(const QString &dsn, int readOnly)
{
    Form1->BoxOdbc->setEditText(dsn);
    // Queued before the click, since the click is what shows the login dialog.
    AnswerLogin(UserFor(dsn), PasswordFor(dsn), true, readOnly);
    Form1->BtnConn->click();
    QVERIFY2(Form1->Connected(), qPrintable(Form1->LbLConn->text()));
    zarn::TPrompt::Instance().Clear();
}

void RunInProgram(const QStringList &lines)
{
    Form1->Memo->SetLines(lines);
    Form1->BtnExec->click();
}

namespace
{

// Queues a click of STOP when the progress window shows, so that the refresh showing it runs the
// click (events processed earlier, while the database is waited for, do not).
class TStopWhenShown : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == Form7 && event->type() == QEvent::Show) {
            // Queued, not called, so the click waits for the next event processing after the Show.
            QMetaObject::invokeMethod(Form7->findChild<QPushButton *>("BitBtn1"), "click", Qt::QueuedConnection);
            Form7->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void PressStopAtStep(int step)
{
    // The first reading returns 0 without counting; after it the reading numbered STEP returns
    // 5000 and every other one returns 0. For STEP 2 the readings are 0, 0, 5000, 0, ...
    zarn::SetTickSource([step, steps = 0, first = true]() mutable {
        if (first) {
            first = false;
            return uint32_t(0);
        }
        return uint32_t(++steps == step ? 5000 : 0);
    });
    // Parented to Form7, so the filter is freed with it if the window never shows.
    Form7->installEventFilter(new TStopWhenShown(Form7));
}

QPoint SliderCentre(QScrollBar *bar)
{
    // The option mirrors the bar's range, value and steps, so the style places the slider where it
    // paints it.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
}

QString UserFor(const QString &dsn)
{
    return IsPgDsn(dsn) ? PgUser() : QString();
}
QString PasswordFor(const QString &dsn)
{
    return IsPgDsn(dsn) ? PgPassword() : QString();
}

std::unique_ptr<zarn::TConnection> OpenChecker(const QString &dsn)
{
    auto connection = std::make_unique<zarn::TConnection>();
    connection->Open(dsn, UserFor(dsn), PasswordFor(dsn), false);
    return connection;
}

QString QueryValue(zarn::TConnection &connection, const QString &sql)
{
    zarn::TQuery query(&connection);
    query.SetSQL({sql});
    query.Open();
    QString value = query.FieldCount() > 0 && !query.Eof() ? query.Fields(0)->AsString() : QString();
    query.Close();
    return value;
}

void RunVariableValue(const QString &name, const QString &value, const QString &table)
{
    Form1->chkVals->setChecked(true);
    Form1->FValuesList = QStringList{name + "=" + value};
    Form1->Memo->SetLines({"SELECT " + name + " FROM " + table});
    Form1->btnValList->click();
    Form13->btnExec->click();
    Form13->hide();
}

void RunWizardCondition(const QString &table, const QString &condition)
{
    // Set before the list is opened, so the window reads the dictionary of databases other than
    // Oracle.
    Form1->FSysDat.NotOracle = true;
    Form1->BtnTableList->click();
    Form5->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form5));
    Form5->BtnUser->click();
    const QList<QListWidgetItem *> found = Form5->ListTable->findItems(table, Qt::MatchFixedString);
    QCOMPARE(found.size(), 1);
    Form5->ListTable->setCurrentItem(found.first());
    Form5->BtnTableDef->click();
    // The definition reads in every mode: its columns are shown, with no message.
    const auto asked = zarn::TPrompt::Instance().TakeAsked();
    QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
    TCtrlGrid *g = Form5->GridCols;
    const QString column = g->Cells(2, 1);
    QVERIFY2(g->RowCount() > 1 && !column.isEmpty(), qPrintable(table));
    Form5->BtnSQL->click();
    g->setFocus();
    g->FocusCell(7, 1);
    // The first character typed on the grid opens its in-place editor; the rest go into that
    // editor.
    QTest::keyClick(g, condition.at(0).toLatin1());
    QVERIFY(g->InplaceEditor());
    QTest::keyClicks(g->InplaceEditor(), condition.mid(1));
    Form5->PopExec->trigger();
    // The condition stands on the first column, by its name.
    const QString sql = Form1->Memo->Lines().join(' ');
    // For a condition such as "> 10": "10" (from the third character on) must appear, the column
    // name must be followed by an optional quote, blanks and ">", and no empty quoted name "" may
    // appear.
    QVERIFY2(sql.contains(condition.mid(2)) && !sql.contains("\"\"") &&
                 sql.contains(QRegularExpression("\\b" + QRegularExpression::escape(column) + "\\b\"?\\s*" +
                                                 QRegularExpression::escape(condition.left(1)),
                                                 QRegularExpression::CaseInsensitiveOption)),
             qPrintable(sql));
    Form5->hide();
}

} // namespace ZarnTest
