#include "MainWindowFixture.h"

#include "TestEnv.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Prompt.h"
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
#include <QPushButton>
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
    Stop();
}

QString TProgramHome::Path() const
{
    return FDir.path() + '/';
}

void TProgramHome::WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(Path() + name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray TProgramHome::ReadFile(const QString &name) const
{
    QFile f(Path() + name);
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
    qputenv("ZARNWICK_HOME", FDir.path().toLocal8Bit());
    zarn::TPrompt::Instance().SetScripted(true);
    zarn::TPrompt::Instance().Clear();
    zarn::CreateApplicationWindows();
    FStarted = true;
}

void TProgramHome::Stop()
{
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
        Form11->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == Form11 && event->type() == QEvent::Show) {
            Form11->removeEventFilter(this);
            if (FSeen) {
                FSeen->Shown = true;
                FSeen->User = Form11->EditUser->text();
                FSeen->Password = Form11->EditPass->text();
                FSeen->ReadOnlyTicked = Form11->chkReadOnly->isChecked();
                FSeen->ReadOnlyEnabled = Form11->chkReadOnly->isEnabled();
            }
            QTimer::singleShot(0, Form11, [this] {
                Form11->EditUser->setText(FUser);
                Form11->EditPass->setText(FPassword);
                if (FReadOnly >= 0 && Form11->chkReadOnly->isEnabled())
                    Form11->chkReadOnly->setChecked(FReadOnly == 1);
                (FOk ? Form11->BitBtn1 : Form11->BitBtn2)->click();
                deleteLater();
            });
        }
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

QPoint SliderCentre(QScrollBar *bar)
{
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

} // namespace ZarnTest
