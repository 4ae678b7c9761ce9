// The main window's run of the editor's statements.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "results/ProgressWindow.h"
#include "results/ColumnChooser.h"
#include "workspace/DictSql.h"
#include "workspace/SqlStatements.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>

namespace
{

const int MaxColumnWidth = 300;
const int DescColumnWidths[6] = {30, 30, 150, 70, 50, 70};

// Characters a field shows by default, as the grid sizes its column.
int DisplayChars(const zarn::TField *field)
{
    const zarn::TFieldTypeTraits &t = zarn::FieldTypeTraits(field->DataType());
    if (t.DisplayChars > 0)
        return t.DisplayChars;
    return t.Sizing == zarn::szPrecision ? qMax(field->Size() + 2, 6) : qMax(field->Size(), 1);
}

} // namespace

uint8_t TForm1::GetSqlKind(const QStringList &lines)
{
    return zarn::SqlKindOf(lines, FSysDat.NotOracle, &FDescTableName);
}

void TForm1::BuildColumnDefSql(QStringList &lines, const QString &tableName)
{
    lines.clear();
    lines.append(zarn::BuildColumnDefSql(tableName));
}

void TForm1::BtnExecClick()
{
    if (Form7 && Form7->RefuseWhileBusy())
        return;
    if (!Connected()) {
        FWorkList = Memo->Lines();
        BtnConnClick();
        if (!Connected())
            return;
        // Connecting may have shown the data source's newest library entry: the typed text runs.
        if (Memo->Lines() != FWorkList)
            Memo->SetLines(FWorkList);
        FWorkList.clear();
    }
    if (!LbLConn->isHidden()) {
        LbLConn->hide();
        LbLConn->lower();
    }
    RunSqlStatements();
    if (Form8 && Form8->isVisible())
        Form8->LoadColumnList();
}

void TForm1::RollbackOpenTransaction()
{
    if (ODBC->InTransaction())
        ODBC->RollbackTrans();
}

void TForm1::RunSqlStatements()
{
    if (!Connected())
        return;
    RollbackOpenTransaction();
    SetStatusText(3, QStringLiteral("0.0s"));
    int count = 0;
    qint64 changed = 0;
    const uint32_t start = zarn::GetTickCount();
    const QList<QStringList> statements = zarn::CutSqlStatements(Memo->Lines());
    try {
        for (const QStringList &statement : statements) {
            ++count;
            SetStatusText(8, QString::number(count) + QStringLiteral("件目SQL実行中"));
            FWorkList = statement;
            switch (GetSqlKind(FWorkList)) {
            case zarn::skQuery: {
                if (chkVals->isChecked())
                    SubstituteVariables(false, FWorkList);
                SetStatusText(1, QStringLiteral("0/0"));
                CaptureColumnLock();
                Query1->Close();
                Query1->SetSQL(FWorkList);
                Query1->Open();
                bool canModify = Query1->CanModify();
                bool readOnly = !canModify || FSysDat.RefMode;
                DBGrid1->SetReadOnly(readOnly);
                DataSource1->SetReadOnly(readOnly);
                SetStatusText(5, readOnly ? QStringLiteral("不可") : QStringLiteral("可"));
                for (int c = 0; c < Query1->FieldCount(); ++c) {
                    const zarn::TField *field = Query1->Fields(c);
                    int width = qMax(DBGrid1->horizontalHeader()->fontMetrics().horizontalAdvance(
                                         field->DisplayName()),
                                     DisplayChars(field) *
                                         DBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0'))) +
                                8;
                    DBGrid1->setColumnWidth(c, qMin(width, MaxColumnWidth));
                }
                RestoreColumnLock();
                break;
            }
            case zarn::skCommand: {
                if (FSysDat.RefMode) {
                    zarn::TPrompt::Instance().Information(
                        QStringLiteral("Zarnwick"),
                        QStringLiteral("参照モードによりSelect文以外は実行できません。"));
                    return;
                }
                if (chkVals->isChecked())
                    SubstituteVariables(false, FWorkList);
                Query2->Close();
                Query2->SetSQL(FWorkList);
                if (!ODBC->InTransaction())
                    ODBC->BeginTrans();
                qint64 rows = Query2->ExecSQL();
                if (rows > 0)
                    changed += rows;
                Query2->Close();
                break;
            }
            case zarn::skColumnDefs: {
                SetStatusText(1, QStringLiteral("0/0"));
                Query1->Close();
                BuildColumnDefSql(Query1->SQL(), FDescTableName);
                Query1->Open();
                for (int c = 0; c < 6 && c < Query1->FieldCount(); ++c)
                    DBGrid1->setColumnWidth(c, DescColumnWidths[c]);
                DBGrid1->SetReadOnly(true);
                DataSource1->SetReadOnly(true);
                SetStatusText(5, QStringLiteral("不可"));
                break;
            }
            }
            SetStatusText(3, zarn::ElapsedText(zarn::TickDiff(zarn::GetTickCount(), start)));
        }
    } catch (...) {
        // The statements before the failing one can never be committed now: undo them at once, so
        // that records stored through the grid later are not rolled back with them unseen.
        bool rolledBack = false;
        try {
            if (ODBC->Connected() && ODBC->InTransaction()) {
                ODBC->RollbackTrans();
                rolledBack = true;
            }
        } catch (...) {
        }
        if (rolledBack)
            SetStatusText(8,
                          QString::number(count) + QStringLiteral("件目SQL実行失敗：更新を取り消しました"));
        throw;
    }

    if (changed > 0) {
        bool yes = zarn::TPrompt::Instance().YesNo(
            QStringLiteral("確認"),
            QString::number(changed) +
                QStringLiteral("件 更新しようとしています。\n確定してよろしいですか？"),
            QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"));
        if (yes)
            ODBC->CommitTrans();
        else
            ODBC->RollbackTrans();
        SetStatusText(8, QString::number(count) + QStringLiteral("件SQL実行：") + QString::number(changed) +
                             QStringLiteral("レコード更新"));
    } else {
        RollbackOpenTransaction();
        SetStatusText(8, QString::number(count) + QStringLiteral("件SQL実行"));
    }
    if (count == 0) {
        SetStatusText(8, QStringLiteral("SQL文なし"));
        return;
    }
    UpdateLibraryAfterRun();
}

void TForm1::UpdateLibraryAfterRun()
{
    if (Memo->Modified()) {
        FSqlLibList.append(Memo->Lines());
        Memo->SetModified(false);
    } else if (FCurSqlIndex >= 0 && FCurSqlIndex < FSqlLibList.size() - 1) {
        FSqlLibList.move(FCurSqlIndex, FSqlLibList.size() - 1);
    }
    FCurSqlIndex = int(FSqlLibList.size()) - 1;
    SetStatusText(7, zarn::LibraryPositionText(int(FSqlLibList.size()), int(FSqlLibList.size())));
}
