// The main window's execution plan command: EXPLAIN PLAN of the editor's first statement, read
// back from PLAN_TABLE as a tree into the plan window.
#include "browsers/BrowserText.h"
#include "browsers/PlanWindow.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WindowPlace.h"
#include "workspace/DictSql.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QToolButton>

void TForm1::btnTraceClick()
{
    if (!btnTrace->isEnabled() || !ODBC->Connected() || !Form12)
        return;
    if (FSysDat.RefMode) {
        // EXPLAIN PLAN writes PLAN_TABLE.
        zarn::TPrompt::Instance().Information(
            QStringLiteral("Zarnwick"), QStringLiteral("参照モードによりSelect文以外は実行できません。"));
        return;
    }
    // The command lets pending events run; a second click meanwhile would write its rows between ours.
    if (FPlanRunning)
        return;
    FPlanRunning = true;
    struct TRunEnd {
        TForm1 *Form;
        ~TRunEnd()
        {
            Form->FPlanRunning = false;
            try {
                Form->Query2->Close();
            } catch (...) {
            }
        }
    } runEnd{this};

    Form12->ResetGrid();
    Query2->Close();
    FWorkList = zarn::ExplainStatementLines(Memo->Lines());
    if (FWorkList.isEmpty())
        return;
    if (chkVals->isChecked())
        SubstituteVariables(false, FWorkList);
    // An id used before in this program (the same millisecond) would read two plans as one.
    uint32_t tick = zarn::GetTickCount();
    if (FPlanTickUsed && int32_t(tick - FLastPlanTick) <= 0)
        tick = FLastPlanTick + 1;
    FLastPlanTick = tick;
    FPlanTickUsed = true;
    const QString statementId = zarn::PlanStatementId(tick);
    try {
        // Rows left under the same id (an earlier session, the tick count restarted) go first.
        Query2->SetSQL(zarn::BuildPlanDeleteSql(statementId));
        Query2->ExecSQL();
        Query2->Close();
        Query2->SetSQL(zarn::BuildExplainSql(statementId, FWorkList));
        Query2->ExecSQL();
        QCoreApplication::processEvents();
        Query2->Close();
        QCoreApplication::processEvents();
        Query2->SetSQL(zarn::BuildPlanSql(statementId));
        Query2->Open();
        for (int n = 1; !Query2->Eof(); ++n) {
            Form12->SetRowCount(n + 1);
            Form12->SetCells(0, n, Query2->Fields(0)->AsString());
            Form12->SetCells(1, n, Query2->Fields(1)->AsString());
            Form12->SetCells(2, n, Query2->Fields(2)->AsString().remove(QLatin1Char('"')));
            Query2->Next();
        }
        Query2->Close();
        Query2->SetSQL(zarn::BuildPlanDeleteSql(statementId));
        Query2->ExecSQL();
        Query2->Close();
        if (!Form12->isVisible())
            zarn::PlaceOnScreen(Form12);
        Form12->show();
        Form12->raise();
        Form12->activateWindow();
    } catch (...) {
        zarn::TPrompt::Instance().Information(QCoreApplication::applicationName(),
                                              zarn::CurrentExceptionMessage());
    }
}
