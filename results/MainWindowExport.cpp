// The main window's CSV export and import and the spreadsheet export of the result set.
#include "controls/KvDialogs.h"
#include "controls/ZarnDBGrid.h"
#include "platform/data/Query.h"
#include "results/CsvIO.h"
#include "results/ExcelExport.h"
#include "results/RecordOps.h"
#include "results/ExcelOptionsDialog.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QStatusBar>

namespace {

// "name|pattern|name|pattern" as the file dialogs take it: "name (pattern);;...".
QString QtFilter(const QString &filter)
{
    // Name and pattern are read as a pair; a trailing name without a pattern is dropped. For
    // example "CSV|*.csv;*.txt|All|*.*" gives "CSV (*.csv *.txt);;All (*)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(parts[i], pattern);
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

void TForm1::CreateCsvDialogs()
{
    // The dialogs are made once, on the first CSV command, and reused; after this both exist.
    if (SaveDialog1)
        return;
    SaveDialog1 = new zarn::TKvSaveDialog(this);
    SaveDialog1->SetTitle(zarn::CsvSaveTitle);
    SaveDialog1->SetFilter(QtFilter(zarn::CsvFilter));
    // The extension is the ordinary one: a full-width default would name files "x.ｃｓｖ".
    SaveDialog1->SetDefaultExt(zarn::CsvOpenDefaultExt);
    // The panel sits under the save dialog, and its check box is read only when the dialog is
    // accepted.
    SaveDialog1->SetBottomControl(PnlDialog);
    OpenDialog1 = new zarn::TKvOpenDialog(this);
    OpenDialog1->SetTitle(zarn::CsvOpenTitle);
    OpenDialog1->SetFilter(QtFilter(zarn::CsvFilter));
    OpenDialog1->SetDefaultExt(zarn::CsvOpenDefaultExt);
}

void TForm1::BtnSaveClick()
{
    CreateCsvDialogs();
    const zarn::TRecordOpsEnv records = RecordOpsEnv();
    zarn::TCsvEnv env{ODBC.get(), Query1.get(), records.ColumnVisible, &DBGrid1->SelectedRows(),
                      records.Progress};
    // CsvExport asks this lambda for the file; a cancelled dialog returns a default
    // TCsvSaveChoice, which has no file name.
    zarn::CsvExport(env, [this] {
        zarn::TCsvSaveChoice choice;
        if (SaveDialog1->Execute()) {
            choice.FileName = SaveDialog1->FileName();
            choice.SelectedOnly = ChkSelOut->isChecked();
        }
        return choice;
    });
}

void TForm1::BtnLoadClick()
{
    CreateCsvDialogs();
    const zarn::TRecordOpsEnv records = RecordOpsEnv();
    zarn::TCsvEnv env{ODBC.get(), Query1.get(), records.ColumnVisible, &DBGrid1->SelectedRows(),
                      records.Progress};
    zarn::CsvImport(env, [this] { return OpenDialog1->Execute() ? OpenDialog1->FileName() : QString(); });
    DBGrid1->FollowDataSet();
}

void TForm1::BtnExcelClick()
{
    // The options start from the settings in FSysDat and are copied back below, whatever the
    // dialog's result.
    zarn::TExcelOptions options{FSysDat.XlColName, FSysDat.XlColType, FSysDat.XlColSize, FSysDat.XlColNum,
                                FSysDat.XlRowNum,  FSysDat.XlSheetMode, FSysDat.XlSheetName};
    const int choice = Form3->Execute(options);
    // Ticks made before "戻る" stand too.
    FSysDat.XlColName = options.XlColName;
    FSysDat.XlColType = options.XlColType;
    FSysDat.XlColSize = options.XlColSize;
    FSysDat.XlColNum = options.XlColNum;
    FSysDat.XlRowNum = options.XlRowNum;
    FSysDat.XlSheetMode = options.XlSheetMode;
    FSysDat.XlSheetName = options.XlSheetName;
    // Cancel returns only after the options have been kept.
    if (choice == zarn::ExcelCancel)
        return;
    const zarn::TRecordOpsEnv records = RecordOpsEnv();
    zarn::TExcelEnv env;
    env.Connection = ODBC.get();
    env.DataSet = Query1.get();
    env.ColumnVisible = records.ColumnVisible;
    env.Selection = &DBGrid1->SelectedRows();
    env.Progress = records.Progress;
    // Panel 8 takes each message, and the repaint and event processing let it show before the
    // export's next step.
    env.Status = [this](const QString &text) {
        SetStatusText(8, text);
        Status->repaint();
        QCoreApplication::processEvents();
    };
    zarn::ExcelExport(env, options, choice);
}
