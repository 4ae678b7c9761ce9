// The main window's SQL library and variable list of the current data source.
#include "editing/VariablesWindow.h"
#include "platform/editor/Editor.h"
#include "platform/text/Cp932.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "workspace/SqlLibrary.h"
#include "workspace/SqlStatements.h"
#include "workspace/Substitute.h"
#include "workspace/MainWindow.h"
#include "workspace/LibrarySearchDialog.h"

#include <QComboBox>

namespace
{

const QString Caption = QStringLiteral("Zarnwick");

// Puts the outcome of a library search into the editor and the position panel.
void ShowFound(TForm1 &form, const zarn::TSqlFindResult &found)
{
    if (found.Action == zarn::TSqlFindResult::Nothing)
        return;
    form.FCurSqlIndex = found.Index;
    if (found.Action == zarn::TSqlFindResult::Show) {
        form.Memo->SetLines(form.FSqlLibList.at(found.Index));
        if (found.MatchStart >= 0)
            form.Memo->SelectRange(found.MatchStart, found.MatchLength);
        form.Memo->SetModified(false);
    }
    form.ShowSqlPosition();
}

} // namespace

void TForm1::LoadSqlLibrary()
{
    // Entries a given-up save left in memory are not dropped unasked.
    if (FLibUnsaved)
        zarn::Guarded([this] { SaveSqlLibrary(); });
    FLibUnsaved = false;
    FSqlLibList.clear();
    FLibDataSource = BoxOdbc->currentText();
    // Until both files are read, a save must not replace what could not be read.
    FLibFilesProtected = true;
    FCurSqlIndex = -1;
    FLibBase = {};
    zarn::TSqlLibraryFiles files;
    try {
        files = zarn::LoadSqlLibraryFiles(FExeDir, FLibDataSource);
    } catch (...) {
        FValuesList.clear();
        ShowSqlPosition();
        throw;
    }
    FSqlLibList = std::move(files.Library);
    FValuesList = std::move(files.Values);
    FLibBase = {FSqlLibList, FValuesList};
    FLibFilesProtected = !files.BadFile.isEmpty();
    FCurSqlIndex = int(FSqlLibList.size()) - 1;
    if (!FSqlLibList.isEmpty() && !Memo->Modified()) {
        Memo->SetLines(FSqlLibList.last());
        Memo->SetModified(false);
    }
    ShowSqlPosition();
    if (FLibFilesProtected)
        zarn::TPrompt::Instance().Warning(
            Caption,
            zarn::InvalidBytesMessage(files.BadFile, files.BadLine) +
                QStringLiteral("\nこのデータソースのSQL文ライブラリと変数はファイルに保存しません。"));
}

void TForm1::SaveSqlLibrary()
{
    if (FLibFilesProtected)
        return;
    QStringList replaced;
    const qsizetype count = FSqlLibList.size();
    // Another window holds the files' lock for long: the user decides whether to wait again.
    bool gaveUp = false;
    const auto locked = [&gaveUp](const QString &lockFile) {
        gaveUp = zarn::TPrompt::Instance().Ask(
                     Caption,
                     QStringLiteral("ほかのウィンドウがSQL文ライブラリを保存中のため、保存できません。"
                                    "(ロックファイル「%1」)\nもう一度待って保存しますか？"
                                    "「保存しない」を選ぶと、このウィンドウのSQL文と変数はファイルに保存されません。")
                         .arg(lockFile),
                     {QStringLiteral("再試行(&R)"), QStringLiteral("保存しない(&N)")}) != 0;
        return !gaveUp;
    };
    // Entries and variables another window saved since the load are kept.
    bool saved = false;
    try {
        saved = zarn::SaveSqlLibraryMerged(FExeDir, FLibDataSource, FSqlLibList, FSysDat.MaxSql, FValuesList,
                                           FLibBase, &FCurSqlIndex, QDateTime::currentDateTime(), &replaced,
                                           locked);
    } catch (...) {
        FLibUnsaved = gaveUp;
        throw;
    }
    FLibUnsaved = false;
    if (FSqlLibList.size() != count)
        ShowSqlPosition();
    if (!replaced.isEmpty())
        zarn::TPrompt::Instance().Warning(Caption, replaced.join(u'\n'));
    if (!saved)
        zarn::TPrompt::Instance().Warning(
            Caption,
            QStringLiteral("フォルダ「%1」を作成できないため、SQL文ライブラリと変数を保存できません。")
                .arg(zarn::DataSourceFolder(FExeDir, FLibDataSource)));
}

void TForm1::ShowSqlPosition()
{
    SetStatusText(7, zarn::LibraryPositionText(FCurSqlIndex + 1, int(FSqlLibList.size())));
}

void TForm1::FindSqlBackward()
{
    ShowFound(*this, zarn::FindSqlBackward(FSqlLibList, FCurSqlIndex, FSqlFindText, FSqlFindCase));
}

void TForm1::FindSqlForward()
{
    ShowFound(*this, zarn::FindSqlForward(FSqlLibList, FCurSqlIndex, FSqlFindText, FSqlFindCase));
}

void TForm1::ShowSqlFindDialog()
{
    if (!Form2 || Form2->exec() != QDialog::Accepted)
        return;
    FSqlFindText = Form2->FindText();
    FSqlFindCase = Form2->FindCase();
    FindSqlBackward();
}

void TForm1::SubstituteVariables(bool collectOnly, QStringList &lines, const QStringList &editorLines)
{
    // A value still being typed in the variables window counts.
    if (!collectOnly && Form13)
        Form13->CommitValueEditor();
    // Collect mode scans the SQL editor unless the caller gives the lines.
    zarn::SubstituteVariables(FValuesList, collectOnly, lines,
                              collectOnly && editorLines.isEmpty() ? Memo->Lines() : editorLines);
}
