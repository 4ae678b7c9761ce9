#pragma once
#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QScrollBar;

namespace zarn
{
class TConnection;
}

// Running the program's windows inside a test: a private program folder, the login dialog
// answered when it shows, and a second connection to check the database.
namespace ZarnTest
{

class TProgramHome
{
public:
    TProgramHome();
    ~TProgramHome();
    // The folder, ending with "/".
    QString Path() const;
    void WriteFile(const QString &name, const QByteArray &bytes);
    QByteArray ReadFile(const QString &name) const;
    bool Exists(const QString &name) const;
    // Every file below the folder, for checks on what the program wrote.
    QByteArray AllFileBytes() const;
    // Creates the windows with this folder as the program folder (and the prompt scripted).
    void Start();
    // Destroys the windows (the program's end).
    void Stop();

private:
    QTemporaryDir FDir;
    bool FStarted = false;
};

// What the login dialog showed when it opened.
struct TLoginSeen {
    bool Shown = false;
    QString User;
    QString Password;
    bool ReadOnlyTicked = false;
    bool ReadOnlyEnabled = true;
};

// Answers the next showing of the login dialog: records what it showed into SEEN (when given),
// types USER and PASSWORD, ticks or unticks the reference box when READONLY is 0 or 1 (-1 leaves it)
// and presses OK, or Cancel when OK is false.
void AnswerLogin(const QString &user, const QString &password, bool ok = true, int readOnly = -1,
                 TLoginSeen *seen = nullptr);
// The user and password for DSN (the PostgreSQL test user, or empty for SQLite).
QString UserFor(const QString &dsn);
QString PasswordFor(const QString &dsn);

// Logs the program's main window in to DSN with the test login (the reference box as READONLY
// takes it in AnswerLogin), checks that it connected, and clears the messages asked so far.
void ConnectProgram(const QString &dsn, int readOnly = 0);
// Puts LINES in the SQL editor and presses the run button.
void RunInProgram(const QStringList &lines);
// Runs "SELECT NAME FROM TABLE" from the variables window, with the variable NAME set to VALUE
// and the variables box ticked.
void RunVariableValue(const QString &name, const QString &value, const QString &table);
// Runs the SELECT wizard of the table information window on TABLE (the user's tables, the
// dictionary of databases other than Oracle) with CONDITION typed for its first column.
void RunWizardCondition(const QString &table, const QString &condition);
// The centre of BAR's slider, where a drag of it starts.
QPoint SliderCentre(QScrollBar *bar);
// Presses the progress window's STOP at the refresh of step STEP of the next long operation: the
// clock makes that step due for a refresh (no other one), and when the window shows the click
// waits in the event queue, which the refresh runs. The caller sets the tick source back with
// zarn::SetTickSource({}).
void PressStopAtStep(int step);

// A connection to DSN outside the program, for fixtures and checks.
std::unique_ptr<zarn::TConnection> OpenChecker(const QString &dsn);
// The first column of the first row of SQL, as text.
QString QueryValue(zarn::TConnection &connection, const QString &sql);

} // namespace ZarnTest
