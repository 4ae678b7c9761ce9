// The main window's run of the editor's statements.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Query.h"
#include "platform/data/Waiting.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/ProgressWindow.h"
#include "results/ColumnChooser.h"
#include "results/FetchRecords.h"
#include "results/ProgressScope.h"
#include "workspace/DictSql.h"
#include "workspace/SqlStatements.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>

namespace
{

const int MaxColumnWidth = 300;
const int DescColumnWidths[6] = {30, 30, 150, 70, 50, 70};

// Characters a field's values take in the grid by its type, as the program shows them: dates and
// times with their seconds and as many fraction digits as the column keeps. 0 for a long text,
// which has no length to go by.
int DisplayChars(const zarn::TField *field)
{
    const zarn::TFieldType type = field->DataType();
    const int digits = qBound(0, field->Scale(), 9);
    const int fraction = digits > 0 ? digits + 1 : 0;
    if (type == zarn::ftDateTime || type == zarn::ftTimeStamp)
        return 19 + fraction; // yyyy/mm/dd hh:mm:ss
    if (type == zarn::ftTime)
        return qMax(10, 8 + fraction); // hh:mm:ss
    const zarn::TFieldTypeTraits &t = zarn::FieldTypeTraits(type);
    // A SQLite expression's column: the size the driver names says nothing of its values.
    if ((t.Text && t.Long) || field->FreeType())
        return 0;
    if (t.DisplayChars > 0)
        return t.DisplayChars;
    return t.Sizing == zarn::szPrecision ? qMax(field->Size() + 2, 6) : qMax(field->Size(), 1);
}

// Records whose values a result column's width takes in: the first screenfuls.
const int MeasuredRecords = 100;

// The width a result column opens with: its title, its type's width (a long text: 10 characters)
// and the longest first line among the first records read, never more than MaxColumnWidth. So a
// value whose column the database did not size (a long text, a SQLite date-time with fractions of
// a second) shows whole up to that width.
int ResultColumnWidth(const TZarnDBGrid *grid, const zarn::TDataSet *data, int column)
{
    const zarn::TField *field = data->Fields(column);
    const QFontMetrics cells = grid->fontMetrics();
    const int chars = DisplayChars(field);
    int width = qMax(grid->horizontalHeader()->fontMetrics().horizontalAdvance(field->DisplayName()),
                     (chars > 0 ? chars : 10) * cells.horizontalAdvance(QLatin1Char('0')));
    const int rows = qMin(data->LoadedCount(), MeasuredRecords);
    for (int r = 0; r < rows && width < MaxColumnWidth; ++r) {
        if (data->CellIsNull(r, column))
            continue;
        // Enough characters for the widest column, from the line the cell shows first.
        const QString text = data->CellText(r, column);
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        width = qMax(width, cells.horizontalAdvance(
                                text.left(qMin<qsizetype>(end < 0 ? text.size() : end, MaxColumnWidth))));
    }
    return qMin(width + 8, MaxColumnWidth);
}

const QString EndsTransactionRefusal =
    QStringLiteral("トランザクションを終える文（COMMIT、ROLLBACK など）は実行できません。\n"
                   "実行した更新は、すべての文の実行後に件数を確認してから確定します。");

} // namespace

uint8_t TForm1::GetSqlKind(const QStringList &lines)
{
    return zarn::SqlKindOf(lines, FSysDat.NotOracle, &FDescTableName, ODBC->Syntax());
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
    FollowQueryTimeout();
    StorePendingRecord();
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
    try {
        zarn::TWaitPump alive(KeepAliveWhileWaiting);
        RunSqlStatements();
    } catch (...) {
        if (ODBC->Connected() && ODBC->ConnectionDead())
            ConnectionLost();
        throw;
    }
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
    // A change the database gives no count for (DDL, a function that writes, a DO block).
    bool uncounted = false;
    const zarn::TSqlDialect dialect = ODBC->Dialect();
    // Statements that may write run inside the run's transaction; the session's change mark before
    // and after tells what they changed beyond the rows a command reports.
    auto beginRun = [this]() -> long long {
        if (!ODBC->InTransaction())
            ODBC->BeginTrans();
        return ODBC->ChangeMark(Query1->CommandTimeout());
    };
    auto noteChanges = [&](long long before, qint64 rows, bool dataCommand) {
        if (rows > 0) {
            changed += rows;
            return;
        }
        const long long after = ODBC->ChangeMark(Query1->CommandTimeout());
        if (after > before && dialect == zarn::TSqlDialect::SQLite)
            changed += after - before;
        else if (after > before || (dialect == zarn::TSqlDialect::SQLite && !dataCommand))
            uncounted = true;
    };
    const uint32_t start = zarn::GetTickCount();
    const QStringList lines = Memo->Lines();
    // The text is cut as the server reads it now; a statement that changes that reading (its
    // string setting) has the rest cut again.
    zarn::TSqlSyntax syntax = ODBC->Syntax(Query1->CommandTimeout());
    QList<QStringList> statements = zarn::CutSqlStatements(lines, syntax);
    // The result shown was read after a change of the run, which a rollback may undo.
    bool resultAfterChange = false;
    // The result is being read to its end inside the run's transaction (STOP may end that).
    bool readingToEnd = false;
    try {
        for (qsizetype s = 0; s < statements.size(); ++s) {
            if (const zarn::TSqlSyntax now = ODBC->Syntax(Query1->CommandTimeout()); now != syntax) {
                const QList<QStringList> again = zarn::CutSqlStatements(lines, now);
                if (again.size() < s || again.mid(0, s) != statements.mid(0, s))
                    throw zarn::EZarnError(
                        QStringLiteral("実行した文がデータベースの文字列定数の読み方を変えたため、残りの文の区切りが"
                                       "分からなくなりました。残りの文は実行しませんでした。"));
                statements = again;
                syntax = now;
                if (s >= statements.size())
                    break;
            }
            ++count;
            SetStatusText(8, QString::number(count) + QStringLiteral("件目SQL実行中"));
            FWorkList = statements[s];
            uint8_t kind = GetSqlKind(FWorkList);
            const QString typed = FWorkList.join(QStringLiteral("\r\n"));
            // A WITH whose last part changes rows and returns none runs as a command, counted.
            if (kind == zarn::skQuery && zarn::WritingWith(typed, syntax) == zarn::TWithWrite::NoResult)
                kind = zarn::skCommand;
            const QString verb = zarn::LeadingKeyword(typed, syntax);
            // A SQLite PRAGMA returns rows as the driver says.
            if (dialect == zarn::TSqlDialect::SQLite && verb == QLatin1String("PRAGMA")) {
                try {
                    kind = ODBC->ResultColumns(typed) > 0 ? zarn::skQuery : zarn::skCommand;
                } catch (const zarn::EZarnError &) {
                    // The run reports what is wrong with it.
                }
            }
            // A PostgreSQL CALL, FETCH or EXECUTE returns rows when what it runs does (an INOUT
            // parameter, the cursor's query, the prepared query): the driver's description of the
            // statement, which runs nothing, tells. In reference mode they stay commands (refused).
            if (dialect == zarn::TSqlDialect::PostgreSQL && kind == zarn::skCommand && !FSysDat.RefMode &&
                (verb == QLatin1String("CALL") || verb == QLatin1String("FETCH") ||
                 verb == QLatin1String("EXECUTE"))) {
                QStringList described = FWorkList; // as it will run, its variables' values put in
                if (chkVals->isChecked())
                    SubstituteVariables(false, described);
                try {
                    if (ODBC->ResultColumns(described.join(QStringLiteral("\r\n"))) > 0)
                        kind = zarn::skQuery;
                } catch (const zarn::EZarnError &) {
                    // The run reports what is wrong with it.
                }
            }
            // In reference mode a data command is refused although its RETURNING rows make it a query.
            if (kind == zarn::skQuery && FSysDat.RefMode &&
                (verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE") ||
                 verb == QLatin1String("DELETE") || verb == QLatin1String("MERGE") || verb == QLatin1String("REPLACE")))
                kind = zarn::skCommand;
            switch (kind) {
            case zarn::skQuery: {
                if (chkVals->isChecked())
                    SubstituteVariables(false, FWorkList);
                SetStatusText(1, QStringLiteral("0/0"));
                CaptureColumnLock();
                Query1->Close();
                Query1->SetSQL(FWorkList);
                const bool mayWrite = zarn::QueryMayWrite(Query1->SQLText(), syntax);
                const long long before = mayWrite ? beginRun() : 0;
                // Rows read after an earlier statement's change may show what a rollback undoes.
                resultAfterChange = changed > 0 || uncounted;
                // A query the check does not pass as one that only reads is read to its end (see
                // below): on PostgreSQL it runs as one call that reads its result whole, under the
                // progress window, whose STOP cancels it however slowly its rows come.
                const bool readWhole = mayWrite && dialect == zarn::TSqlDialect::PostgreSQL && !FSysDat.RefMode &&
                                       !ODBC->ReadsOnly(Query1->SQLText());
                if (readWhole) {
                    readingToEnd = true;
                    zarn::TProgressScope reading(RecordOpsEnv().Progress, QStringLiteral("全レコード読込中"), -1);
                    zarn::TWaitPump stoppable([&] { reading.Wait(1); });
                    Query1->Open(true);
                    // A STOP pressed as the reading ended still ends the run.
                    reading.Wait(1);
                } else {
                    Query1->Open();
                }
                if (mayWrite) {
                    // PostgreSQL runs a query's functions as its rows are read, and a commit runs a
                    // query whose cursor is still open again from its start. Unless it wrote nothing
                    // yet and the reference-mode check passes it as one that only reads, the query is
                    // read to its end before its changes are counted: every call is counted once,
                    // and the commit finds no open cursor. STOP ends the run, which undoes it.
                    if (dialect == zarn::TSqlDialect::PostgreSQL && !FSysDat.RefMode && !Query1->AllFetched() &&
                        (readWhole || ODBC->ChangeMark(Query1->CommandTimeout()) > before)) {
                        readingToEnd = true;
                        zarn::FetchAllRecords(Query1.get(), RecordOpsEnv().Progress, QStringLiteral("全レコード読込中"));
                    }
                    readingToEnd = false;
                    noteChanges(before, 0, true);
                }
                bool canModify = Query1->CanModify();
                bool readOnly = !canModify || FSysDat.RefMode;
                DBGrid1->SetReadOnly(readOnly);
                DataSource1->SetReadOnly(readOnly);
                SetStatusText(5, readOnly ? QStringLiteral("不可") : QStringLiteral("可"));
                for (int c = 0; c < Query1->FieldCount(); ++c)
                    DBGrid1->setColumnWidth(c, ResultColumnWidth(DBGrid1, Query1.get(), c));
                RestoreColumnLock();
                break;
            }
            case zarn::skCommand: {
                if (FSysDat.RefMode) {
                    EndUnchangedRun();
                    zarn::TPrompt::Instance().Information(
                        QStringLiteral("Zarnwick"),
                        QStringLiteral("参照モードによりSelect文以外は実行できません。"));
                    return;
                }
                if (chkVals->isChecked())
                    SubstituteVariables(false, FWorkList);
                Query2->Close();
                Query2->SetSQL(FWorkList);
                // The run owns its transaction: it asks before it commits.
                if (zarn::EndsTransaction(Query2->SQLText(), syntax))
                    throw zarn::EZarnError(EndsTransactionRefusal);
                const long long before = beginRun();
                const qint64 rows = Query2->ExecSQL();
                noteChanges(before, rows, zarn::IsDataCommand(Query2->SQLText(), syntax));
                Query2->Close();
                break;
            }
            case zarn::skColumnDefs: {
                SetStatusText(1, QStringLiteral("0/0"));
                Query1->Close();
                BuildColumnDefSql(Query1->SQL(), FDescTableName);
                Query1->Open();
                resultAfterChange = changed > 0 || uncounted;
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
        // A result whose reading was ended (STOP) came from the transaction undone now: it is closed
        // rather than read on to its end first.
        if (readingToEnd)
            CloseUndoneResult();
        try {
            // A lost session has ended its transaction on the server's side already.
            if (ODBC->Connected() && ODBC->InTransaction() && !ODBC->ConnectionDead()) {
                ODBC->RollbackTrans();
                rolledBack = changed > 0 || uncounted;
            }
        } catch (...) {
        }
        if (rolledBack && resultAfterChange)
            CloseUndoneResult();
        if (rolledBack)
            SetStatusText(8,
                          QString::number(count) + QStringLiteral("件目SQL実行失敗：更新を取り消しました"));
        throw;
    }

    if (FSysDat.RefMode && (changed > 0 || uncounted)) {
        // Only queries ran, in a read-only session; what one changed anyway is never kept.
        RollbackOpenTransaction();
        if (resultAfterChange)
            CloseUndoneResult();
        SetStatusText(8, QString::number(count) + QStringLiteral("件SQL実行：変更を取り消しました"));
        zarn::TPrompt::Instance().Information(
            QStringLiteral("Zarnwick"),
            QStringLiteral("参照モードのため、SQLによるデータベースの変更を取り消しました。"));
    } else if (changed > 0 || uncounted) {
        const QString question =
            !uncounted ? QString::number(changed) + QStringLiteral("件 更新しようとしています。")
            : changed > 0 ? QString::number(changed) +
                                QStringLiteral("件と、件数の分からない更新をしようとしています。")
                          : QStringLiteral("件数の分からない更新をしようとしています。");
        bool yes = zarn::TPrompt::Instance().YesNo(QStringLiteral("確認"),
                                                   question + QStringLiteral("\n確定してよろしいですか？"),
                                                   QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"));
        const QString done = QString::number(count) + QStringLiteral("件SQL実行：");
        if (yes)
            CommitRun(done);
        else
            ODBC->RollbackTrans();
        const bool closed = !yes && resultAfterChange;
        if (closed)
            CloseUndoneResult();
        SetStatusText(
            8, done + (changed > 0 ? QString::number(changed) + QStringLiteral("レコード更新") : QString()) +
                   (uncounted ? QStringLiteral("件数不明の更新") : QString()) +
                   (closed ? QStringLiteral("（取り消したため結果を閉じました）") : QString()));
    } else {
        EndUnchangedRun();
        SetStatusText(8, QString::number(count) + QStringLiteral("件SQL実行"));
    }
    if (count == 0) {
        SetStatusText(8, QStringLiteral("SQL文なし"));
        return;
    }
    UpdateLibraryAfterRun();
}

void TForm1::EndUnchangedRun()
{
    if (!ODBC->InTransaction())
        return;
    // On PostgreSQL the transaction wrote nothing (it holds no transaction id): committing it is
    // the same as rolling it back, and keeps the open result's cursor, which a rollback would
    // drop after reading every row of it.
    if (ODBC->Dialect() == zarn::TSqlDialect::PostgreSQL && ODBC->ChangeMark(Query1->CommandTimeout()) == 0)
        ODBC->CommitTrans();
    else
        ODBC->RollbackTrans();
}

void TForm1::CloseUndoneResult()
{
    // The result was read inside the transaction just rolled back: what it shows may no longer be
    // stored. Reading it again could repeat what its functions do, so it is closed.
    Query1->Close();
    DBGrid1->SetReadOnly(true);
    DataSource1->SetReadOnly(true);
    SetStatusText(1, QStringLiteral("0/0"));
    SetStatusText(5, QStringLiteral("不可"));
}

void TForm1::CommitRun(const QString &done)
{
    try {
        ODBC->CommitTrans();
    } catch (...) {
        // The database refused the commit (a deferred constraint, a lost connection): end the
        // transaction here, so nothing later is stored into it unseen.
        const QString why = zarn::CurrentExceptionMessage();
        try {
            if (ODBC->Connected() && ODBC->InTransaction())
                ODBC->RollbackTrans();
        } catch (...) {
        }
        SetStatusText(8, done + QStringLiteral("確定できないため更新を取り消しました"));
        throw zarn::EZarnError(why + QStringLiteral("\n\n確定できなかったため、更新を取り消しました。"));
    }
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
