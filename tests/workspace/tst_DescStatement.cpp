// The DESC statement of a run on the Oracle stand-in: the column definitions in the grid, read-only,
// with their fixed column widths; the text sent is the Oracle dictionary query.
#include "controls/ZarnDBGrid.h"
#include "oracle/support/OraEmu.h"
#include "oracle/support/OraSession.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/DictSql.h"
#include "workspace/MainWindow.h"

#include <QComboBox>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

class TestDescStatement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitOdbc(); }

    void descShowsColumnDefinitions()
    {
        TProgramHome home;
        home.Start();
        Form1->BoxOdbc->setEditText(ZarnOra::OraDsn());
        // Queues the answer for the login dialog before the connect button opens it, using the
        // credentials from pg.env.
        AnswerLogin(PgUser(), PgPassword(), true, 0);
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        // The session is attached after connecting, so LastSent reflects the DESC run below.
        ZarnOra::TOraSession session(*Form1->ODBC);
        // The leading spaces and lowercase name check that DESC is still recognised and the table
        // name upper-cased to EMP.
        Form1->Memo->SetLines({"  desc emp"});
        Form1->BtnExec->click();
        auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
        // The dictionary query lines are sent as one text joined with CRLF.
        QCOMPARE(session.LastSent(), zarn::BuildColumnDefSql("EMP").join("\r\n"));
        zarn::TQuery &q = *Form1->Query1;
        QCOMPARE(q.FieldCount(), 6);
        QCOMPARE(q.RecordCount(), 8);
        q.First();
        QCOMPARE(q.Fields(1)->AsString(), QString("PK1"));
        QCOMPARE(q.Fields(2)->AsString(), QString("EMPNO"));
        QCOMPARE(q.Fields(4)->AsString(), QString("4"));
        QCOMPARE(q.Fields(5)->AsString(), QString("NOT NULL"));
        // Fixed widths per grid column, in column order.
        const int widths[6] = {30, 30, 150, 70, 50, 70};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(Form1->DBGrid1->columnWidth(c), widths[c]);
        QVERIFY(Form1->DBGrid1->ReadOnly());
        // The editability status field reads "不可", which agrees with the grid being read-only.
        QCOMPARE(Form1->StatusText(5), QString("不可"));
        QCOMPARE(Form1->StatusText(8), QString("1件SQL実行"));
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestDescStatement t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_DescStatement.moc"
