// Through the real main window (real keys, the questions answered): a record counts as stored only
// when the database stored exactly that row, and a refused store leaves the session as it was.
// Each case is read back through a second connection, and on SQLite a second program (the sqlite3
// shell) writes to the file after the refusal: no transaction or lock of the program's is left.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/DbFixture.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

constexpr int TimeOut = 1; // seconds
const char LiteName[] = "zsqlite_storerefusal";

// Statements separated by "|" on a connection of their own.
void Setup(const QString &dsn, const QString &statements)
{
    auto c = OpenChecker(dsn);
    for (const QString &sql : statements.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        c->Execute(sql);
}

// The rows of SQL read through a second connection, each row's columns joined by ":" (NULL as
// "-"), rows joined by ","; the error when they cannot be read.
QString Rows(const QString &dsn, const QString &sql)
{
    const QString error = ErrorOf([&] { OpenChecker(dsn)->Execute("SELECT 1"); });
    if (!error.isEmpty())
        return "error: " + error;
    auto c = OpenChecker(dsn);
    zarn::TQuery q(c.get());
    q.SetSQL({sql});
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList cells;
        for (int k = 0; k < q.FieldCount(); ++k)
            cells << (q.Fields(k)->IsNull() ? QStringLiteral("-") : q.Fields(k)->AsString());
        rows << cells.join(QLatin1Char(':'));
    }
    return rows.join(QLatin1Char(','));
}

} // namespace

class TestStoreRefusal : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QString FLiteFile;

    TZarnDBGrid *Grid() { return Form1->DBGrid1; }
    QStringList Asked()
    {
        QStringList texts;
        for (const auto &a : TPrompt::Instance().TakeAsked())
            texts << a.Text;
        return texts;
    }
    // The program connected to DSN with the query's time-out of TimeOut seconds.
    void Start(const QString &dsn)
    {
        FHome = std::make_unique<TProgramHome>();
        FHome->Start();
        Form1->show();
        ConnectProgram(dsn, 0);
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->Query1->SetCommandTimeout(TimeOut);
    }
    void Stop() { FHome.reset(); }
    void Run(const QString &sql)
    {
        Form1->Memo->SetLines(sql.split(QLatin1Char('\n')));
        QTest::mouseClick(Form1->BtnExec, Qt::LeftButton);
        QCoreApplication::processEvents();
        Form1->Query1->SetCommandTimeout(TimeOut);
        Grid()->setFocus();
    }
    // Types TEXT into the cell at ROW, COLUMN with real keys and presses Enter: the record stays
    // current and pending.
    void Type(int row, int column, const QString &text)
    {
        Grid()->setFocus();
        Grid()->setCurrentIndex(Grid()->model()->index(row, column));
        QTest::keyClick(Grid(), Qt::Key_F2);
        auto *editor = Grid()->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(editor, char(c.unicode()));
            else
                editor->insert(c); // typed through an input method
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(Form1->Query1->State() != zarn::dsBrowse);
    }
    // Stores the pending record by leaving it.
    void Down()
    {
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    void DeleteRow(int row)
    {
        Grid()->setFocus();
        Grid()->setCurrentIndex(Grid()->model()->index(row, 0));
        TPrompt::Instance().QueueYes();
        QTest::keyClick(Grid(), Qt::Key_Delete, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    // The sqlite3 shell on the database file, without waiting for a lock: its error output, empty
    // when it ran.
    QString SecondProgram(const QString &sql)
    {
        QProcess p;
        p.start("sqlite3", {"-bail", FLiteFile, sql});
        if (!p.waitForFinished(10000))
            return "the sqlite3 shell did not end";
        const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return p.exitCode() == 0 ? err : "exit " + QString::number(p.exitCode()) + ": " + err;
    }

private slots:
    void initTestCase()
    {
        InitOdbc();
        FLiteFile = TempDir() + "/storerefusal.db";
        // The driver checks foreign keys (deferred ones at commit).
        AddSqliteDsn(LiteName, FLiteFile, "FKSupport=1\n");
    }
    void cleanup()
    {
        Stop();
        TPrompt::Instance().Clear();
    }

    // SQLite refuses to keep a stored record at its commit: a read transaction of another program
    // holds the database past the time-out, or a deferred foreign key fails. The refusal names
    // the cause; afterwards another program writes to the file at once (the program holds no lock
    // or transaction), the next edit and a run are stored and stay stored once the program closes.
    void sqliteRefusedCommit_data()
    {
        QTest::addColumn<bool>("locked"); // a reader holds the database during the store
        QTest::addColumn<QString>("action"); // "edit" types v of id 2, "key" types id 7 for id 1, "delete" deletes id R
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("reason");
        const QString lock = "ほかの接続にロックされていて1秒以内に応答しなかった";
        QTest::newRow("read lock, edit") << true << "edit" << 1 << lock;
        QTest::newRow("read lock, delete") << true << "delete" << 1 << lock;
        QTest::newRow("deferred foreign key, delete") << false << "delete" << 0 << "FOREIGN KEY constraint failed";
        QTest::newRow("deferred foreign key, key changed") << false << "key" << 0 << "FOREIGN KEY constraint failed";
    }
    void sqliteRefusedCommit()
    {
        QFETCH(bool, locked);
        QFETCH(QString, action);
        QFETCH(int, row);
        QFETCH(QString, reason);
        QFile::remove(FLiteFile);
        Setup(LiteName, "CREATE TABLE fp (id INTEGER PRIMARY KEY, v TEXT)|"
                        "CREATE TABLE fc (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES fp (id) "
                        "DEFERRABLE INITIALLY DEFERRED)|"
                        "INSERT INTO fp VALUES (1, 'a'), (2, 'b'), (3, 'c')|INSERT INTO fc VALUES (1, 1)");
        Start(LiteName);
        Run("SELECT id, v FROM fp ORDER BY id");
        QCOMPARE(Asked(), QStringList());

        QProcess reader;
        if (locked) {
            reader.start("sqlite3", {FLiteFile});
            QVERIFY(reader.waitForStarted());
            reader.write("BEGIN;\nSELECT count(*) FROM fp;\n");
            QVERIFY(reader.waitForReadyRead(10000));
            QCOMPARE(reader.readAllStandardOutput().trimmed(), QByteArray("3"));
        }
        if (action == "delete") {
            DeleteRow(row);
        } else {
            Type(row, action == "key" ? 0 : 1, action == "key" ? "7" : "second");
            Down();
        }
        const QStringList asked = Asked();
        QVERIFY2(asked.size() == (action == "delete" ? 2 : 1) && asked.last().contains(reason),
                 qPrintable(asked.join(" / ")));
        QCOMPARE(Rows(LiteName, "SELECT id, v FROM fp ORDER BY id"), QString("1:a,2:b,3:c"));
        if (locked) {
            reader.write("COMMIT;\n.quit\n");
            QVERIFY(reader.waitForFinished(10000));
        }
        // Another program reads and writes the file at once.
        QCOMPARE(SecondProgram("INSERT INTO fp VALUES (4, 'other')"), QString());
        if (Form1->Query1->State() != zarn::dsBrowse)
            QTest::keyClick(Grid(), Qt::Key_Escape);
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);

        // The next edit and a run are stored, and stay stored once the program has closed.
        Type(0, 1, "next");
        Down();
        QCOMPARE(Asked(), QStringList());
        TPrompt::Instance().QueueYes();
        Run("UPDATE fp SET v = 'run' WHERE id = 3");
        QCOMPARE(Asked(), QStringList{"1件 更新しようとしています。\n確定してよろしいですか？"});
        QVERIFY(!Form1->ODBC->InTransaction());
        QCOMPARE(SecondProgram("UPDATE fp SET v = v WHERE id = 4"), QString());
        Stop();
        QCOMPARE(Rows(LiteName, "SELECT id, v FROM fp ORDER BY id"), QString("1:next,2:b,3:run,4:other"));
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestStoreRefusal t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_StoreRefusal.moc"
