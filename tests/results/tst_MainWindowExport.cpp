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

// Each test gets a freshly filled ex_t table and a new program home from init(), which cleanup()
// destroys again, so no window state or prompt carries over from one test to the next.
class TestMainWindowExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    // Makes the statement the editor's only line and clicks the execute button, then processes
    // pending events so that work queued by the run is done before the caller looks at the grid or
    // the database.
    void Run(const QString &sql)
    {
        Form1->Memo->SetLines({sql});
        Form1->BtnExec->click();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { InitOdbc(); }
    // The two rows give one value with a comma and one NULL, so a save has to quote a field and
    // write an empty one. After connecting with a queued login answer, the prompts are cleared so
    // a test sees only its own.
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
        // If the connection fails, the message shows the text of the connection label.
        QVERIFY2(Form1->Connected(), qPrintable(Form1->LbLConn->text()));
        TPrompt::Instance().Clear();
    }
    void cleanup() { FHome.reset(); }

    void saveThenLoadRoundTrip()
    {
        Run("SELECT * FROM ex_t ORDER BY id");
        const QString file = TempDir() + "/out";
        TPrompt::Instance().QueueFile(file);
        // ChkSelOut is cleared before each save in this file, so the whole result is written.
        Form1->ChkSelOut->setChecked(false);
        Form1->BtnSaveClick();
        QFile f(file + ".csv"); // the default extension is added
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is compared byte for byte: it has no header row, the comma value is quoted, the
        // NULL note is an empty field, and each line ends with CRLF.
        QCOMPARE(f.readAll(), QByteArray("1,\x88\xea\x98\x59,\"a,b\"\r\n2,\x93\xf1\x98\x59,\r\n"));
        // TakeAsked hands over the prompts recorded since the last Clear; the first one must be
        // the save dialog with its title.
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.first().Kind, TPrompt::TKind::SaveFile);
        QCOMPARE(asked.first().Title, QStringLiteral("CSVファイルへ出力"));

        // Load the file into a result of an empty copy of the table: the records are stored.
        auto c = OpenChecker(SqliteDsn());
        // The rows are removed through the separate checker connection, so the following select
        // gives an empty result that still has the table's three columns to load into.
        c->Execute("DELETE FROM ex_t");
        Run("SELECT * FROM ex_t");
        TPrompt::Instance().QueueFile(file + ".csv");
        // Ctrl+L in the editor loads the queued file into the current result; the checks then read
        // through the checker connection, so they only see stored rows.
        QTest::keyClick(Form1->Memo, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(QueryValue(*c, "SELECT count(*) FROM ex_t"), QString("2"));
        // Getting back "a,b" shows that the quoted field was read as one value.
        QCOMPARE(QueryValue(*c, "SELECT note FROM ex_t WHERE id = 1"), QString("a,b"));
        QCOMPARE(QueryValue(*c, "SELECT name FROM ex_t WHERE id = 2"), QString("二郎"));
    }

    // A value the file cannot hold as it stands is named when it is written: a character Shift-JIS
    // lacks ("?"), and each character written with the code of another one, which the import then
    // gives back; a text without either gets the plain message. One column or several alike.
    void charactersReadBackAsOthersAreNamed_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("one column") << "v" << QByteArray("\"10\x81\x60" "20 \x81\x7C\x81\x5C\x81\x61\"\r\n"
                                                           "\x81\x91\x81\x92\x81\xCA\r\n?\r\nplain\r\n");
        QTest::newRow("two columns") << "id, v" << QByteArray("1,\"10\x81\x60" "20 \x81\x7C\x81\x5C\x81\x61\"\r\n"
                                                                "2,\x81\x91\x81\x92\x81\xCA\r\n3,?\r\n4,plain\r\n");
    }
    void charactersReadBackAsOthersAreNamed()
    {
        QFETCH(QString, columns);
        QFETCH(QByteArray, lines);
        auto c = OpenChecker(SqliteDsn());
        c->Execute("DROP TABLE IF EXISTS ex_u");
        c->Execute("CREATE TABLE ex_u (id INTEGER PRIMARY KEY, v VARCHAR(20))");
        // fromUtf16 keeps every character exact, including the one that needs a surrogate pair.
        c->Execute(QString::fromUtf16(u"INSERT INTO ex_u VALUES (1, '10\u301C20 \u2212\u2014\u2016'), "
                                      u"(2, '\u00A2\u00A3\u00AC'), (3, '\U0001F600'), (4, 'plain')"));
        Run(QStringLiteral("SELECT %1 FROM ex_u ORDER BY id").arg(columns));
        const QString file = TempDir() + "/jis.csv";
        Form1->ChkSelOut->setChecked(false);
        TPrompt::Instance().QueueFile(file);
        Form1->BtnSaveClick();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), lines);
        // Exactly two prompts: the file dialog, then the message at index 1, which gives the
        // count, the file path and each changed character.
        QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 2);
        const QString said = asked[1].Text;
        QVERIFY2(said.startsWith(QStringLiteral("4件出力しました\n")) && said.contains(file) &&
                     said.contains(QString::fromUtf16(u"「\U0001F600」(U+1F600)")) &&
                     said.contains(QString::fromUtf16(
                         u"「\u301C」(U+301C)→「\uFF5E」(U+FF5E)、「\u2212」(U+2212)→「\uFF0D」(U+FF0D)、"
                         u"「\u2014」(U+2014)→「\u2015」(U+2015)、「\u2016」(U+2016)→「\u2225」(U+2225)、"
                         u"「\u00A2」(U+00A2)→「\uFFE0」(U+FFE0)、「\u00A3」(U+00A3)→「\uFFE1」(U+FFE1)、"
                         u"「\u00AC」(U+00AC)→「\uFFE2」(U+FFE2)")),
                 qPrintable(said));

        // Read back, the values are what the user was told.
        c->Execute("DELETE FROM ex_u");
        Run(QStringLiteral("SELECT %1 FROM ex_u").arg(columns));
        // Clearing the prompts here makes last() the load's own closing message.
        TPrompt::Instance().Clear();
        TPrompt::Instance().QueueFile(file);
        QTest::keyClick(Form1->Memo, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(TPrompt::Instance().TakeAsked().last().Text, QStringLiteral("終了しました"));
        // Ordering by rowid gives the rows in file order; each value holds the replacement
        // characters, and the row that could not be written reads back as "?".
        QCOMPARE(QueryValue(*c, "SELECT group_concat(v, '|') FROM (SELECT v FROM ex_u ORDER BY rowid)"),
                 QString::fromUtf16(u"10\uFF5E20 \uFF0D\u2015\u2225|\uFFE0\uFFE1\uFFE2|?|plain"));

        // Nothing changed: the plain message.
        Run(QStringLiteral("SELECT %1 FROM ex_u WHERE v = 'plain'").arg(columns));
        TPrompt::Instance().Clear();
        TPrompt::Instance().QueueFile(file);
        Form1->BtnSaveClick();
        asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.last().Text, QStringLiteral("1件出力しました"));
    }

    void notConnectedIsReported()
    {
        // The program is connected from init(), so this click disconnects it.
        Form1->BtnConnClick(); // disconnect
        TPrompt::Instance().Clear();
        Form1->BtnSaveClick();
        QStringList texts;
        for (const auto &a : TPrompt::Instance().TakeAsked())
            texts << a.Text;
        // Only this one text may appear, so a save while disconnected shows no file dialog.
        QCOMPARE(texts, QStringList{"接続されてません"});
    }
};

int main(int argc, char **argv)
{
    // The test runs under the program's own application object, built here instead of by
    // QTEST_MAIN.
    zarn::TApplication app(argc, argv);
    TestMainWindowExport t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_MainWindowExport.moc"
