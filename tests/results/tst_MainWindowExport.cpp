// CSV save and load through the main window's tool bar buttons and editor keys, on SQLite.
#include "platform/data/Connection.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

class TestMainWindowExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    void Run(const QString &sql)
    {
        Form1->Memo->SetLines({sql});
        Form1->BtnExec->click();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init()
    {
        auto c = OpenChecker(SqliteDsn());
        c->Execute("DROP TABLE IF EXISTS ex_t");
        c->Execute("CREATE TABLE ex_t (id INTEGER PRIMARY KEY, name VARCHAR(20), note VARCHAR(20))");
        c->Execute("INSERT INTO ex_t VALUES (1, '一郎', 'a,b'), (2, '二郎', NULL)");
        FHome = std::make_unique<TProgramHome>();
        FHome->Start();
        Form1->BoxOdbc->setEditText(SqliteDsn());
        AnswerLogin(QString(), QString(), true, 0);
        Form1->BtnConn->click();
        QVERIFY2(Form1->Connected(), qPrintable(Form1->LbLConn->text()));
        TPrompt::Instance().Clear();
    }
    void cleanup() { FHome.reset(); }

    void saveThenLoadRoundTrip()
    {
        Run("SELECT * FROM ex_t ORDER BY id");
        const QString file = TempDir() + "/out";
        TPrompt::Instance().QueueFile(file);
        Form1->ChkSelOut->setChecked(false);
        Form1->BtnSaveClick();
        QFile f(file + ".csv"); // the default extension is added
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("1,\x88\xea\x98\x59,\"a,b\"\r\n2,\x93\xf1\x98\x59,\r\n"));
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.first().Kind, TPrompt::TKind::SaveFile);
        QCOMPARE(asked.first().Title, QStringLiteral("CSVファイルへ出力"));

        // Load the file into a result of an empty copy of the table: the records are stored.
        auto c = OpenChecker(SqliteDsn());
        c->Execute("DELETE FROM ex_t");
        Run("SELECT * FROM ex_t");
        TPrompt::Instance().QueueFile(file + ".csv");
        QTest::keyClick(Form1->Memo, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(QueryValue(*c, "SELECT count(*) FROM ex_t"), QString("2"));
        QCOMPARE(QueryValue(*c, "SELECT note FROM ex_t WHERE id = 1"), QString("a,b"));
        QCOMPARE(QueryValue(*c, "SELECT name FROM ex_t WHERE id = 2"), QString("二郎"));
    }

    void notConnectedIsReported()
    {
        Form1->BtnConnClick(); // disconnect
        TPrompt::Instance().Clear();
        Form1->BtnSaveClick();
        QStringList texts;
        for (const auto &a : TPrompt::Instance().TakeAsked())
            texts << a.Text;
        QCOMPARE(texts, QStringList{"接続されてません"});
    }
};

int main(int argc, char **argv)
{
    zarn::TApplication app(argc, argv);
    TestMainWindowExport t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_MainWindowExport.moc"
