// The main window's data source list and its connect and disconnect sequences.
#include "editing/VariablesWindow.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/text/Cp932.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/ProgressWindow.h"
#include "results/ColumnChooser.h"
#include "workspace/OdbcList.h"
#include "workspace/SettingsFile.h"
#include "workspace/SqlLibrary.h"
#include "workspace/MainWindow.h"
#include "workspace/LoginDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace
{
// Forms the list's path by plain concatenation, so it relies on FExeDir already ending with "/".
QString OdbcListFile(const QString &exeDir)
{
    return exeDir + QStringLiteral("odbc.lst");
}
} // namespace

// The settings file and the data source list are passed by file name only, with FExeDir as their
// folder; the library's leftovers are cleared by their own call.
void TForm1::RemoveSaveLeftovers()
{
    zarn::RemoveSaveLeftovers(FExeDir, {QFileInfo(zarn::SettingsFilePath(FExeDir)).fileName(),
                                        QFileInfo(OdbcListFile(FExeDir)).fileName()});
    zarn::RemoveLibraryLeftovers(FExeDir);
}

// Fills BoxOdbc, FOdbcUsers and FOdbcPasswords together so that index i of each refers to the same
// data source. All three are cleared first, so a missing file leaves an empty list. Passwords
// always start empty because FormatOdbcList is given only names and users.
void TForm1::LoadOdbcList()
{
    BoxOdbc->clear();
    FOdbcUsers.clear();
    FOdbcPasswords.clear();
    BoxOdbc->setEditText(QString());
    QString file = OdbcListFile(FExeDir);
    if (!QFile::exists(file))
        return;
    QStringList lines;
    try {
        lines = zarn::ReadLinesStrict(file);
    } catch (...) {
        // Rewriting the list from what could be read would lose the rest of it.
        FOdbcListUnreadable = true;
        // The flag makes SaveOdbcList skip writing for the rest of the run; the exception still
        // reaches the caller.
        throw;
    }
    for (const zarn::TOdbcEntry &entry : zarn::ParseOdbcList(lines)) {
        BoxOdbc->addItem(entry.Name);
        FOdbcUsers.append(entry.User);
        FOdbcPasswords.append(QString());
    }
    // An editable box selects its first item when filled; the list itself selects nothing.
    BoxOdbc->setCurrentIndex(-1);
    BoxOdbc->setEditText(QString());
}

// Unless SKIPADD is set, puts the typed name at the front, with the login dialog's user and
// password, keeping the three lists aligned. When IndexOfOdbcName already finds that name, it
// returns before writing anything.
void TForm1::SaveOdbcList(bool skipAdd)
{
    QStringList names;
    for (int i = 0; i < BoxOdbc->count(); ++i)
        names.append(BoxOdbc->itemText(i));
    if (!skipAdd) {
        QString text = BoxOdbc->currentText();
        if (zarn::IndexOfOdbcName(names, text) >= 0)
            return;
        // Inserting an item and setting the text can change FOdbcTyped, so the flag is restored to
        // keep the text counted as typed or selected as it was.
        bool typed = FOdbcTyped;
        BoxOdbc->insertItem(0, text);
        BoxOdbc->setEditText(text);
        FOdbcTyped = typed;
        names.prepend(text);
        FOdbcUsers.prepend(Form11->EditUser->text());
        FOdbcPasswords.prepend(Form11->EditPass->text());
    }
    // An unreadable list is never overwritten; a name added above stays in the box for this run
    // only.
    if (FOdbcListUnreadable)
        return;
    QString changed;
    // WriteLines returns a text to warn about and fills CHANGED. Whichever of the two is non-empty
    // goes into one warning, joined by a newline when both are.
    QString replaced =
        zarn::WriteLines(OdbcListFile(FExeDir), zarn::FormatOdbcList(names, FOdbcUsers), &changed);
    if (!changed.isEmpty())
        replaced += (replaced.isEmpty() ? QString() : QStringLiteral("\n")) +
                    zarn::Cp932ChangedMessage(OdbcListFile(FExeDir), changed);
    if (!replaced.isEmpty())
        zarn::TPrompt::Instance().Warning(QStringLiteral("Zarnwick"), replaced);
}

// Typed text gives -1 even when currentIndex still names an item, so the stored credentials of an
// earlier selection are not applied to a typed name.
int TForm1::OdbcItemIndex() const
{
    if (FOdbcTyped)
        return -1;
    return BoxOdbc->currentIndex();
}

bool TForm1::Connected() const
{
    return ODBC->Connected();
}

void TForm1::BtnConnClick()
{
    if (Form7 && Form7->RefuseWhileBusy())
        return;
    if (Connected())
        DisconnectSequence();
    else
        ConnectSequence();
}

void TForm1::BoxOdbcKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && shift == Qt::ControlModifier && !Connected())
        BtnConnClick();
}

// DefReadOnly 1 presets the read-only box, 2 also locks it, and any other value clears it.
void TForm1::ConnectSequence()
{
    QString dataSource = BoxOdbc->currentText();
    if (dataSource.isEmpty())
        throw zarn::EZarnError(QStringLiteral("ODBC名が入力されてません"));
    SetBanner(QStringLiteral("接続中"), clMoneyGreen);
    int i = OdbcItemIndex();
    if (i >= 0) {
        Form11->EditUser->setText(FOdbcUsers.value(i));
        Form11->EditPass->setText(FOdbcPasswords.value(i));
    } else {
        Form11->EditUser->clear();
        Form11->EditPass->clear();
    }
    switch (FSysDat.DefReadOnly) {
    case 1:
        Form11->chkReadOnly->setChecked(true);
        break;
    case 2:
        Form11->chkReadOnly->setChecked(true);
        Form11->chkReadOnly->setEnabled(false);
        break;
    default:
        Form11->chkReadOnly->setChecked(false);
        break;
    }
    Form11->EditUser->setFocus();
    if (Form11->ShowModal() != QDialog::Accepted) {
        SetBanner(FSysDat.DefReadOnly == 2 ? QStringLiteral("接続待ち(強制参照モード)")
                                           : QStringLiteral("接続待ち"),
                  clSkyBlue);
        return;
    }
    bool readOnly = Form11->chkReadOnly->isChecked();
    // The open failure is not raised; it is shown only by the banner and LbLConn, and the box
    // stays enabled.
    try {
        ODBC->Open(dataSource, Form11->EditUser->text(), Form11->EditPass->text(), readOnly);
    } catch (...) {
        SetBanner(QStringLiteral("接続失敗"), clFuchsia);
        LbLConn->show();
        LbLConn->raise();
        return;
    }
    SetBanner(QStringLiteral("接続成功"), clSkyBlue);
    FSysDat.RefMode = readOnly;
    setWindowTitle(readOnly ? QStringLiteral("Zarnwick [参照モード]") : QStringLiteral("Zarnwick"));
    // Only a selected item gets back what was typed in the dialog; a typed name gets its
    // credentials from SaveOdbcList below.
    if (i >= 0) {
        FOdbcUsers[i] = Form11->EditUser->text();
        FOdbcPasswords[i] = Form11->EditPass->text();
    }
    BoxOdbc->setEnabled(false);
    BtnConn->setText(QStringLiteral("切断"));
    // The library is loaded before the list is saved, so a warning from the save comes after the
    // library is in place.
    LoadSqlLibrary();
    SaveOdbcList(false);
}

// It is called from catch blocks, where the exception being handled supplies the failure text.
void TForm1::ConnectionLost()
{
    throw zarn::EZarnError(CloseLostSession(zarn::CurrentExceptionMessage()));
}

QString TForm1::CloseLostSession(const QString &why)
{
    // Both values are read before CloseSessionSide closes Query1 and the connection.
    const QString cause = ODBC->LostCause();
    const QString unstored = UnstoredRecordText();
    // The server has ended the session and its transaction; closing only frees this side.
    CloseSessionSide();
    // The driver's own words (which may quote the program's statements) stay out: the cause is
    // told in the program's words, a time-out by its own message.
    const QString first = why.section(QLatin1Char('\n'), 0, 0);
    QString text = QStringLiteral("データベースとの接続が切れたため、切断しました。"
                                  "確定していなかった更新は失われています。次に実行すると接続し直します。");
    // Only the failure's first line is checked: a time-out line is quoted, and otherwise the
    // connection's lost cause is named if it has one.
    if (first.contains(QStringLiteral("応答しなかった")))
        text += QStringLiteral("\n\n") + first;
    else if (!cause.isEmpty())
        text += QStringLiteral("\n\n原因: ") + cause;
    if (!unstored.isEmpty())
        text += QStringLiteral("\n\n保存できなかったレコードの入力値（コピーして貼り付けられます）:\n") + unstored;
    return text;
}

// StorePendingRecord may raise and stop the disconnect. If the rollback fails on a dead
// connection, ConnectionLost raises instead; otherwise the original error is raised and the
// session stays open.
void TForm1::DisconnectSequence()
{
    StorePendingRecord();
    try {
        if (ODBC->InTransaction())
            ODBC->RollbackTrans();
    } catch (...) {
        if (ODBC->Connected() && ODBC->ConnectionDead())
            ConnectionLost();
        throw;
    }
    CloseSessionSide();
}

// The queries are closed before the connection they use. SaveSqlLibrary runs here, so the library
// is written on every path that closes a session, lost ones included.
void TForm1::CloseSessionSide()
{
    Query1->Close();
    Query2->Close();
    Query3->Close();
    ODBC->Close();
    if (Form8 && Form8->isVisible())
        Form8->LoadColumnList();
    setWindowTitle(QStringLiteral("Zarnwick"));
    BoxOdbc->setEnabled(true);
    BtnConn->setText(QStringLiteral("接続"));
    SetBanner(QStringLiteral("ＤＢ切断"), clSkyBlue);
    LbLConn->show();
    LbLConn->raise();
    SaveSqlLibrary();
    if (Form13 && Form13->isVisible())
        Form13->hide();
}
