// Through the real main window (real keys, the questions answered): a record counts as stored only
// when the database stored exactly that row, and a refused store leaves the session as it was.
// Each case is read back through a second connection, and on SQLite a second program (the sqlite3
// shell) writes to the file after the refusal: no transaction or lock of the program's is left.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/excel/Opener.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/DbFixture.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "support/XlsxRead.h"
#include "workspace/MainWindow.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCheckBox>
#include <QTimer>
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

// Statements separated by "|" on a connection of their own; the error of the one that failed.
QString Setup(const QString &dsn, const QString &statements)
{
    return ErrorOf([&] {
        auto c = OpenChecker(dsn);
        for (const QString &sql : statements.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            c->Execute(sql);
    });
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
    // The messages and questions shown since the last call (file dialogs left out).
    QStringList Asked()
    {
        QStringList texts;
        for (const auto &a : TPrompt::Instance().TakeAsked())
            if (a.Kind != TPrompt::TKind::OpenFile && a.Kind != TPrompt::TKind::SaveFile)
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
        QTest::newRow("read lock, paste") << true << "paste" << 0 << lock;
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
        QCOMPARE(Setup(LiteName, "CREATE TABLE fp (id INTEGER PRIMARY KEY, v TEXT)|"
                        "CREATE TABLE fc (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES fp (id) "
                        "DEFERRABLE INITIALLY DEFERRED)|"
                        "INSERT INTO fp VALUES (1, 'a'), (2, 'b'), (3, 'c')|INSERT INTO fc VALUES (1, 1)"), QString());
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
        } else if (action == "paste") {
            QGuiApplication::clipboard()->setText("5\tpasted\r\n");
            QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
        } else {
            Type(row, action == "key" ? 0 : 1, action == "key" ? "7" : "second");
            Down();
        }
        const QStringList asked = Asked();
        QVERIFY2(asked.size() == (action == "delete" ? 2 : 1) && asked.last().contains(reason),
                 qPrintable(asked.join(" / ")));
        QCOMPARE(Form1->Query1->RecordCount(), 3);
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

    // An insert the database stored nothing for (a trigger that returns no row, also a partition's,
    // a view's INSTEAD OF trigger that does nothing, RAISE(IGNORE), a conflict clause that ignores)
    // is refused with the reason and undone with what a trigger wrote before: by the paste, by a
    // duplicate stored by leaving it, and by the CSV import, which names the failing record. The
    // grid shows no record that is not stored (with a generated column, no copy of the record
    // stored before), and a duplicate stays for the user.
    void insertNotStored_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("stored"); // the table after the refusal
        const QString lite = LiteName, pg = PgDsn();
        const QString pgTrigger =
            "DROP VIEW IF EXISTS niv|DROP TABLE IF EXISTS ni|CREATE TABLE ni (id int PRIMARY KEY, v text, w int "
            "GENERATED ALWAYS AS (id * 2) STORED)|INSERT INTO ni (id, v) VALUES (1, 'a')|"
            "DROP TABLE IF EXISTS ni_log|CREATE TABLE ni_log (id int)|"
            "CREATE OR REPLACE FUNCTION ni_none() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
            "IF NEW.id = 1 THEN INSERT INTO ni_log VALUES (NEW.id); RETURN NULL; END IF; RETURN NEW; END$$|"
            "CREATE TRIGGER ni_none BEFORE INSERT ON ni FOR EACH ROW EXECUTE FUNCTION ni_none()";
        const QString pgView =
            "DROP VIEW IF EXISTS niv|DROP TABLE IF EXISTS ni|CREATE TABLE ni (id int PRIMARY KEY, v text)|"
            "INSERT INTO ni VALUES (1, 'a')|CREATE VIEW niv AS SELECT id, v FROM ni|"
            "CREATE OR REPLACE FUNCTION niv_ins() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
            "IF NEW.id = 1 THEN RETURN NULL; END IF; INSERT INTO ni VALUES (NEW.id, NEW.v); RETURN NEW; END$$|"
            "CREATE TRIGGER niv_ins INSTEAD OF INSERT ON niv FOR EACH ROW EXECUTE FUNCTION niv_ins()";
        const QString liteIgnore =
            "DROP TABLE IF EXISTS ni|CREATE TABLE ni (id INTEGER PRIMARY KEY, v TEXT, w INTEGER GENERATED ALWAYS "
            "AS (id * 2))|INSERT INTO ni (id, v) VALUES (1, 'a')|"
            "CREATE TRIGGER ni_none BEFORE INSERT ON ni WHEN new.id = 1 BEGIN SELECT RAISE(IGNORE); END";
        const QString liteConflict =
            "DROP TABLE IF EXISTS ni|CREATE TABLE ni (id INTEGER, v TEXT, UNIQUE (id) ON CONFLICT IGNORE)|"
            "INSERT INTO ni VALUES (1, 'a')";
        const QString pgPartition =
            "DROP VIEW IF EXISTS niv|DROP TABLE IF EXISTS ni|CREATE TABLE ni (id int, v text) PARTITION BY RANGE (id)|"
            "CREATE TABLE ni_1 PARTITION OF ni FOR VALUES FROM (0) TO (100)|INSERT INTO ni VALUES (1, 'a')|"
            "DROP TABLE IF EXISTS ni_log|CREATE TABLE ni_log (id int)|"
            "CREATE OR REPLACE FUNCTION ni_none() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
            "IF NEW.id = 1 THEN INSERT INTO ni_log VALUES (NEW.id); RETURN NULL; END IF; RETURN NEW; END$$|"
            "CREATE TRIGGER ni_none BEFORE INSERT ON ni_1 FOR EACH ROW EXECUTE FUNCTION ni_none()";
        for (const char *how : {"paste", "duplicate", "import"}) {
            QTest::addRow("pg: a partition's trigger returns no row, %s", how)
                << pg << pgPartition << "SELECT id, v FROM ni ORDER BY id" << how << "1:a,2:ok";
            QTest::addRow("pg: trigger returns no row, %s", how)
                << pg << pgTrigger << "SELECT id, v, w FROM ni ORDER BY id" << how << "1:a:2,2:ok:4";
            QTest::addRow("pg: view, INSTEAD OF trigger inserts nothing, %s", how)
                << pg << pgView << "SELECT id, v FROM niv ORDER BY id" << how << "1:a,2:ok";
            QTest::addRow("sqlite: RAISE(IGNORE), generated column, %s", how)
                << lite << liteIgnore << "SELECT id, v, w FROM ni ORDER BY id" << how << "1:a:2,2:ok:4";
            QTest::addRow("sqlite: UNIQUE ON CONFLICT IGNORE, %s", how)
                << lite << liteConflict << "SELECT id, v FROM ni ORDER BY id" << how << "1:a,2:ok";
        }
    }
    void insertNotStored()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, setup);
        QFETCH(QString, select);
        QFETCH(QString, how);
        QFETCH(QString, stored);
        if (dsn == LiteName)
            QFile::remove(FLiteFile);
        QCOMPARE(Setup(dsn, setup), QString());
        Start(dsn);
        Run(select);
        QCOMPARE(Asked(), QStringList());
        const int fields = Form1->Query1->FieldCount();
        auto line = [&](const QString &id, const QString &v, const QString &separator) {
            return QStringList{id, v}.join(separator) + QString(separator).repeated(fields - 2) + "\r\n";
        };
        // A record stored first: the session's last inserted row is another one.
        QGuiApplication::clipboard()->setText(line("2", "ok", "\t"));
        QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(Form1->Query1->RecordCount(), 2);

        const QString refused = "データベースがこのレコードを追加しませんでした";
        if (how == "paste") {
            QGuiApplication::clipboard()->setText(line("1", "dup", "\t") + line("3", "not reached", "\t"));
            QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
            const QStringList asked = Asked();
            QVERIFY2(asked.size() == 1 && asked[0].startsWith(refused) &&
                         asked[0].endsWith("\r異常のため処理を中断しました。"),
                     qPrintable(asked.join(" / ")));
            QCOMPARE(Form1->StatusText(8), QString("1件貼付"));
        } else if (how == "duplicate") {
            Grid()->setCurrentIndex(Grid()->model()->index(0, 1));
            QTest::keyClick(Grid(), Qt::Key_Insert, Qt::ControlModifier);
            QCOMPARE(Form1->Query1->State(), zarn::dsInsert);
            Down();
            const QStringList asked = Asked();
            QVERIFY2(asked.size() == 1 && asked[0].startsWith(refused), qPrintable(asked.join(" / ")));
            // The duplicate stays for the user, its values as typed.
            QCOMPARE(Form1->Query1->State(), zarn::dsInsert);
            QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("1"));
            QCOMPARE(Form1->Query1->Fields(1)->AsString(), QString("a"));
            QCOMPARE(Grid()->currentIndex().row(), 1);
            QTest::keyClick(Grid(), Qt::Key_Escape);
        } else {
            const QString file = TempDir() + "/refused.csv";
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(line("1", "dup", ",").toLatin1() + line("3", "not reached", ",").toLatin1());
            f.close();
            TPrompt::Instance().QueueFile(file);
            QTest::keyClick(Form1->Memo, Qt::Key_L, Qt::ControlModifier);
            const QStringList asked = Asked();
            QVERIFY2(asked.size() == 1 && asked[0].startsWith("1レコード目で失敗しました\n" + refused),
                     qPrintable(asked.join(" / ")));
        }
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
        // The grid holds the records stored, each once.
        QStringList shown;
        for (Form1->Query1->First(); !Form1->Query1->Eof(); Form1->Query1->Next()) {
            QStringList cells;
            for (int k = 0; k < fields; ++k)
                cells << Form1->Query1->Fields(k)->AsString();
            shown << cells.join(':');
        }
        QCOMPARE(shown.join(','), stored);
        QCOMPARE(Rows(dsn, select), stored);
        // What a trigger did before it took the record back is undone with it.
        if (setup.contains("ni_log"))
            QCOMPARE(Rows(dsn, "SELECT count(*) FROM ni_log"), QString("0"));
        QVERIFY(!Form1->ODBC->InTransaction());
    }

    // A deferred constraint that refuses at commit (a unique key, a foreign key, a constraint
    // trigger) gives the database's own reason, for an edit, a delete and a run's own COMMIT;
    // nothing is changed, and the next edit is stored.
    void refusedAtCommit_data()
    {
        QTest::addColumn<QString>("action"); // "edit" types v of record 2, "delete" deletes record 1, "run"
        QTest::addColumn<QString>("reason");
        QTest::newRow("deferred unique, edit") << "edit" << "dr_v_key";
        QTest::newRow("deferred unique, run") << "run" << "dr_v_key";
        QTest::newRow("deferred foreign key, delete") << "delete" << "drc_pid_fkey";
        QTest::newRow("constraint trigger, edit") << "edit:zz" << "dr refuses zz";
        QTest::newRow("constraint trigger, run") << "run:zz" << "dr refuses zz";
    }
    void refusedAtCommit()
    {
        QFETCH(QString, action);
        QFETCH(QString, reason);
        const QString pg = PgDsn();
        QCOMPARE(Setup(pg, "DROP TABLE IF EXISTS drc|DROP TABLE IF EXISTS dr|"
                  "CREATE TABLE dr (id int PRIMARY KEY, v text UNIQUE DEFERRABLE INITIALLY DEFERRED)|"
                  "CREATE TABLE drc (id int PRIMARY KEY, pid int REFERENCES dr DEFERRABLE INITIALLY DEFERRED)|"
                  "INSERT INTO dr VALUES (1, 'a'), (2, 'b'), (3, 'c')|INSERT INTO drc VALUES (1, 1)|"
                  "CREATE OR REPLACE FUNCTION dr_check() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                  "IF NEW.v = 'zz' THEN RAISE EXCEPTION 'dr refuses %', NEW.v; END IF; RETURN NULL; END$$|"
                  "CREATE CONSTRAINT TRIGGER dr_check AFTER UPDATE ON dr DEFERRABLE INITIALLY DEFERRED "
                  "FOR EACH ROW EXECUTE FUNCTION dr_check()"), QString());
        Start(pg);
        Run("SELECT id, v FROM dr ORDER BY id");
        const QString value = action.contains(':') ? action.section(':', 1) : "a";
        if (action.startsWith("edit")) {
            Type(1, 1, value);
            Down();
        } else if (action == "delete") {
            DeleteRow(0);
        } else {
            TPrompt::Instance().QueueYes();
            Run("UPDATE dr SET v = '" + value + "' WHERE id = 2");
        }
        const QStringList asked = Asked();
        QVERIFY2(!asked.isEmpty() && asked.last().contains(reason) && !asked.last().contains("SQLEndTran"),
                 qPrintable(asked.join(" / ")));
        if (action.startsWith("run"))
            QVERIFY2(asked.last().endsWith("確定できなかったため、更新を取り消しました。"), qPrintable(asked.last()));
        QCOMPARE(Rows(pg, "SELECT id, v FROM dr ORDER BY id"), QString("1:a,2:b,3:c"));
        QVERIFY(!Form1->ODBC->InTransaction());
        if (Form1->Query1->Active()) {
            if (Form1->Query1->State() != zarn::dsBrowse)
                QTest::keyClick(Grid(), Qt::Key_Escape);
        } else {
            Run("SELECT id, v FROM dr ORDER BY id");
        }
        Type(0, 1, "next");
        Down();
        QCOMPARE(Asked(), QStringList());
        Stop();
        QCOMPARE(Rows(pg, "SELECT id, v FROM dr ORDER BY id"), QString("1:next,2:b,3:c"));
    }

    // The statement names exactly the relation the query read (ONLY, a schema, names holding dots,
    // as the database resolves them) and compares values as they were read, whatever the session's
    // float digits: a stale record (its row deleted by another session) changes no other row, and
    // a record read like another one is refused rather than guessed.
    void exactRow_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("before"); // run in the program before the query, "" for none
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("after");  // run in the program after the query
        QTest::addColumn<QString>("other");  // run by another session after the query
        QTest::addColumn<QString>("action"); // "delete" the first record, or "edit" its last column to "z"
        QTest::addColumn<QString>("reason"); // part of the refusal; "" when stored
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        const QString gone = "他のユーザーによって変更または削除されています";
        const QString alike = "特定できません";
        const QString inherit = "DROP TABLE IF EXISTS sr_p CASCADE|CREATE TABLE sr_p (id int, v text)|"
                                "CREATE TABLE sr_c () INHERITS (sr_p)|INSERT INTO sr_p VALUES (1, 'x'), (2, 'y')|"
                                "INSERT INTO sr_c VALUES (1, 'x')";
        const QString both = "SELECT 'p', id, v FROM ONLY sr_p UNION ALL SELECT 'c', id, v FROM sr_c ORDER BY 1";
        const QString schemas = "DROP SCHEMA IF EXISTS sr_s CASCADE|DROP SCHEMA IF EXISTS \"sr_s.t\" CASCADE|"
                                "DROP TABLE IF EXISTS \"sr_s.tt\"|CREATE SCHEMA sr_s|CREATE SCHEMA \"sr_s.t\"|";
        for (const char *action : {"delete", "edit"}) {
            QTest::addRow("FROM ONLY, %s", action)
                << inherit << "" << "SELECT id, v FROM ONLY sr_p ORDER BY id" << ""
                << "DELETE FROM ONLY sr_p WHERE id = 1" << action << gone << both << "c:1:x,p:2:y";
            QTest::addRow("schema.table beside a table named \"schema.table\", %s", action)
                << schemas + "CREATE TABLE sr_s.tt (id int, v text)|INSERT INTO sr_s.tt VALUES (1, 'a'), (1, 'b')|"
                             "CREATE TABLE \"sr_s.tt\" (id int PRIMARY KEY, v text)"
                << "" << "SELECT id, v FROM sr_s.tt ORDER BY v" << "" << "DELETE FROM sr_s.tt WHERE v = 'a'" << action
                << gone << "SELECT id, v FROM sr_s.tt" << "1:b";
            QTest::addRow("table name with a dot beside a schema of that name, %s", action)
                << schemas + "CREATE TABLE sr_s.\"t.x\" (id int, v text)|"
                             "INSERT INTO sr_s.\"t.x\" VALUES (1, 'a'), (1, 'b')|"
                             "CREATE TABLE \"sr_s.t\".x (id int PRIMARY KEY, v text)"
                << "" << "SELECT id, v FROM sr_s.\"t.x\" ORDER BY v" << "" << "DELETE FROM sr_s.\"t.x\" WHERE v = 'a'"
                << action << gone << "SELECT id, v FROM sr_s.\"t.x\"" << "1:b";
        }
        // 0.1 + 0.2 and 0.3 (as float8; as real the next value above 0.3) read alike with fewer float
        // digits.
        for (const char *type : {"float8", "real"}) {
            const QString above = QString(type) == "real" ? "0.30000004" : "0.30000000000000004";
            const QString sum = QString(type) == "real" ? "0.30000004::real" : "0.1::float8 + 0.2::float8";
            for (const char *key : {" PRIMARY KEY", ""}) {
                const QString setup = QString("DROP TABLE IF EXISTS sr_f|CREATE TABLE sr_f (x %1%2)|"
                                              "INSERT INTO sr_f VALUES (%3), (0.3)")
                                          .arg(type, key, sum);
                const QString rows = "SELECT x::text FROM sr_f ORDER BY x";
                const QString tag = QString(type) + (*key ? ", keyed" : ", no key");
                QTest::addRow("%s: read with 0 float digits, delete", qPrintable(tag))
                    << setup << "SET extra_float_digits = 0" << "SELECT x FROM sr_f ORDER BY x DESC" << "" << ""
                    << "delete" << alike << rows << "0.3," + above;
                QTest::addRow("%s: read with 0 float digits, stale, delete", qPrintable(tag))
                    << setup << "SET extra_float_digits = 0" << "SELECT x FROM sr_f ORDER BY x DESC" << ""
                    << "DELETE FROM sr_f WHERE x = " + sum << "delete" << alike << rows << "0.3";
                // Read rounded, the record alone in the result: the rounded value stands for two rows.
                QTest::addRow("%s: read with 0 float digits, alone, delete", qPrintable(tag))
                    << setup << "SET extra_float_digits = 0" << "SELECT x FROM sr_f WHERE x > 0.3" << "" << ""
                    << "delete" << "2件" << rows << "0.3," + above;
                // A value no other row rounds to is found by its rounding.
                QTest::addRow("%s: read with 0 float digits, one of its kind, edit", qPrintable(tag))
                    << setup + "|INSERT INTO sr_f VALUES (" + sum + " + 2)"
                    << "SET extra_float_digits = 0" << "SELECT x FROM sr_f ORDER BY x DESC" << "" << "" << "edit" << ""
                    << rows << "0.3," + above + ",7";
                QTest::addRow("%s: read exactly, 0 float digits later, delete", qPrintable(tag))
                    << setup << "" << "SELECT x FROM sr_f ORDER BY x DESC" << "SET extra_float_digits = 0" << ""
                    << "delete" << "" << rows << "0.3";
                QTest::addRow("%s: read exactly, 0 float digits later, edit", qPrintable(tag))
                    << setup << "" << "SELECT x FROM sr_f ORDER BY x DESC" << "SET extra_float_digits = 0" << ""
                    << "edit" << "" << rows << "0.3,7";
            }
        }
    }
    void exactRow()
    {
        QFETCH(QString, setup);
        QFETCH(QString, before);
        QFETCH(QString, select);
        QFETCH(QString, after);
        QFETCH(QString, other);
        QFETCH(QString, action);
        QFETCH(QString, reason);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        const QString pg = PgDsn();
        QCOMPARE(Setup(pg, setup), QString());
        Start(pg);
        if (!before.isEmpty())
            Run(before);
        Run(select);
        if (!after.isEmpty())
            Run(after);
        QVERIFY(Form1->Query1->Active());
        QCOMPARE(Asked(), QStringList());
        if (!other.isEmpty())
            QCOMPARE(Setup(pg, other), QString());
        if (action == "delete") {
            DeleteRow(0);
            const QStringList asked = Asked();
            QCOMPARE(asked.value(0), QString("レコードを削除しますか?"));
            QVERIFY2(reason.isEmpty() ? asked.size() == 1 : asked.size() == 2 && asked[1].contains(reason),
                     qPrintable(asked.join(" / ")));
        } else {
            Type(0, Form1->Query1->FieldCount() - 1, expected.endsWith(",7") ? "7" : "z");
            Down();
            const QStringList asked = Asked();
            QVERIFY2(reason.isEmpty() ? asked.isEmpty() : asked.size() == 1 && asked[0].contains(reason),
                     qPrintable(asked.join(" / ")));
        }
        QCOMPARE(Rows(pg, check), expected);
        QVERIFY(!Form1->ODBC->InTransaction());
    }

    // Values leave as the grid shows them (a uuid; PostgreSQL's infinite dates and date-times, which
    // the driver gives as dates of its own), through copy, CSV, the spreadsheet and a duplicate,
    // and values at the driver's stand-ins for infinity stay what they are.
    void valuesLeaveAsShown()
    {
        const QString pg = PgDsn();
        QCOMPARE(Setup(pg, "DROP TABLE IF EXISTS sr_v|CREATE TABLE sr_v (id int PRIMARY KEY, u uuid, d date, "
                           "ts timestamp, tz timestamptz)|"
                           "INSERT INTO sr_v VALUES (1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 'infinity', "
                           "'infinity', 'infinity')|"
                           "INSERT INTO sr_v VALUES (2, NULL, '-infinity', '-infinity', '-infinity')|"
                           "INSERT INTO sr_v VALUES (3, NULL, '2024-01-02', '9999-12-31 23:59:59', "
                           "'9999-12-31 23:59:59')"),
                 QString());
        Start(pg);
        Run("SELECT id, u, d, ts, tz FROM sr_v ORDER BY id");
        QCOMPARE(Asked(), QStringList());
        auto shown = [&](int row) {
            QStringList cells;
            for (int k = 0; k < 5; ++k)
                cells << Grid()->model()->index(row, k).data().toString();
            return cells;
        };
        const QString uuid = shown(0)[1];
        QCOMPARE(uuid.toLower(), QString("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"));
        QCOMPARE(shown(0), (QStringList{"1", uuid, "infinity", "infinity", "infinity"}));
        QCOMPARE(shown(1), (QStringList{"2", "", "-infinity", "-infinity", "-infinity"}));
        QCOMPARE(shown(2), (QStringList{"3", "", "2024/01/02", "9999/12/31 23:59:59", "9999/12/31 23:59:59"}));

        // Copy.
        Grid()->setFocus();
        QTest::keyPress(Grid(), Qt::Key_Control);
        QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyRelease(Grid(), Qt::Key_Control);
        const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
        QCOMPARE(lines.value(0), QString("id\tu\td\tts\ttz"));
        QCOMPARE(lines.value(1), "1\t" + uuid + "\tinfinity\tinfinity\tinfinity");
        QCOMPARE(lines.value(2), QString("2\t\t-infinity\t-infinity\t-infinity"));
        QVERIFY2(lines.value(3).startsWith("3\t\t2024/01/02\t9999/12/31 23:59:59\t9999/12/31 23:59:59"),
                 qPrintable(lines.value(3)));

        // CSV.
        const QString csv = TempDir() + "/shown.csv";
        TPrompt::Instance().QueueFile(csv);
        Form1->ChkSelOut->setChecked(false);
        Form1->BtnSaveClick();
        QCOMPARE(Asked(), QStringList{"3件出力しました"});
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList csvLines = QString::fromLatin1(f.readAll()).split("\r\n");
        QCOMPARE(csvLines.value(0), "1," + uuid + ",infinity,infinity,infinity");
        QCOMPARE(csvLines.value(1), QString("2,,-infinity,-infinity,-infinity"));

        // The spreadsheet.
        QString workbook;
        const zarn::TSpreadsheetOpener previous = zarn::SetSpreadsheetOpener([&](const QString &file) {
            workbook = file;
            return true;
        });
        QTimer::singleShot(0, [] {
            if (auto *dialog = qApp->activeModalWidget())
                dialog->findChild<QAbstractButton *>("BtnAll")->click();
        });
        Form1->BtnExcel->click();
        zarn::SetSpreadsheetOpener(previous);
        QVERIFY(!workbook.isEmpty());
        const QList<TXlsxSheetDump> sheets = ReadXlsx(workbook);
        QVERIFY(!sheets.isEmpty());
        // The rows of the record values, from the one whose first value is 1.
        QStringList sheetRows;
        for (int row = 1; row <= 10; ++row) {
            for (int col = 1; col <= 3; ++col) {
                if (sheets[0].Cell(row, col).Value.toString() != "1" || !sheetRows.isEmpty())
                    continue;
                for (int r = row; r < row + 2; ++r) {
                    QStringList cells;
                    for (int k = col; k < col + 5; ++k)
                        cells << sheets[0].Cell(r, k).Value.toString();
                    sheetRows << cells.join('|');
                }
            }
        }
        QCOMPARE(sheetRows, (QStringList{"1|" + uuid + "|infinity|infinity|infinity", "2||-infinity|-infinity|-infinity"}));
        Asked();

        // A duplicate keeps them: -infinity under a new key.
        Grid()->setCurrentIndex(Grid()->model()->index(1, 1));
        QTest::keyClick(Grid(), Qt::Key_Insert, Qt::ControlModifier);
        Type(2, 0, "9");
        Grid()->setCurrentIndex(Grid()->model()->index(0, 0));
        QCoreApplication::processEvents();
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(Rows(pg, "SELECT id, d::text, ts::text, tz::text FROM sr_v WHERE id IN (1, 9) ORDER BY id"),
                 QString("1:infinity:infinity:infinity,9:-infinity:-infinity:-infinity"));
    }

    // A record is stored as typed and the grid shows what is stored: an identity BY DEFAULT keeps
    // a value typed or pasted and takes the database's number when empty or duplicated; a view
    // with DO INSTEAD rules takes changes; a system column (xmin) is not taken for another column;
    // a row an AFTER trigger writes again shows as stored; SQLite's column without a type keeps -0
    // as a text. STEPS: "paste:<lines>", "duplicate:<row>", "type:<row>,<column>,<text>", "leave"
    // (to the next row up, or down from the first), "delete:<row>".
    void storedAsTyped_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown"); // the grid's records afterwards, as Rows gives them
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        const QString pg = PgDsn(), lite = LiteName;
        QTest::newRow("pg identity by default")
            << pg
            << "DROP TABLE IF EXISTS sr_i|CREATE TABLE sr_i (id int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
               "v text)|INSERT INTO sr_i (v) VALUES ('a')"
            << "SELECT id, v FROM sr_i"
            << QStringList{"duplicate:0", "leave", "paste:7\tb", "paste:\tc", "duplicate:0", "type:1,0,9", "leave"}
            << "1:a,9:a,2:a,7:b,3:c"
            << "SELECT id, v FROM sr_i ORDER BY id" << "1:a,2:a,3:c,7:b,9:a";
        const QString rules =
            "DROP VIEW IF EXISTS sr_rv|DROP TABLE IF EXISTS sr_rb|CREATE TABLE sr_rb (id int PRIMARY KEY, v text)|"
            "INSERT INTO sr_rb VALUES (1, 'a'), (2, 'b'), (3, 'c')|CREATE VIEW sr_rv AS SELECT id, v FROM sr_rb|"
            "CREATE RULE sr_rv_ins AS ON INSERT TO sr_rv DO INSTEAD INSERT INTO sr_rb VALUES (NEW.id, NEW.v)|"
            "CREATE RULE sr_rv_upd AS ON UPDATE TO sr_rv DO INSTEAD UPDATE sr_rb SET v = NEW.v WHERE id = OLD.id|"
            "CREATE RULE sr_rv_del AS ON DELETE TO sr_rv DO INSTEAD DELETE FROM sr_rb WHERE id = OLD.id";
        QTest::newRow("pg view with DO INSTEAD rules")
            << pg << rules << "SELECT id, v FROM sr_rv ORDER BY id"
            << QStringList{"type:0,1,z", "leave", "delete:1", "paste:4\td"} << "1:z,3:c,4:d"
            << "SELECT id, v FROM sr_rb ORDER BY id" << "1:z,3:c,4:d";
        QTest::newRow("pg xmin in the list")
            << pg << "DROP TABLE IF EXISTS sr_x|CREATE TABLE sr_x (id int PRIMARY KEY, v text)|"
                     "INSERT INTO sr_x VALUES (1, 'a'), (2, 'b')"
            << "SELECT id, v, xmin FROM sr_x ORDER BY id" << QStringList{"type:0,1,z", "leave", "delete:1"} << ""
            << "SELECT id, v FROM sr_x ORDER BY id" << "1:z";
        const QString pgAfter =
            "DROP TABLE IF EXISTS sr_t|CREATE TABLE sr_t (id int PRIMARY KEY, v text)|"
            "INSERT INTO sr_t VALUES (1, 'a'), (2, 'b')|"
            "CREATE OR REPLACE FUNCTION sr_t_upper() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
            "UPDATE sr_t SET v = upper(v) WHERE id = NEW.id AND v <> upper(v); RETURN NULL; END$$|"
            "CREATE TRIGGER sr_t_upper AFTER INSERT OR UPDATE ON sr_t FOR EACH ROW EXECUTE FUNCTION sr_t_upper()";
        const QString liteAfter =
            "DROP TABLE IF EXISTS sr_t|CREATE TABLE sr_t (id INTEGER PRIMARY KEY, v TEXT)|"
            "INSERT INTO sr_t VALUES (1, 'a'), (2, 'b')|"
            "CREATE TRIGGER sr_t_ins AFTER INSERT ON sr_t BEGIN UPDATE sr_t SET v = upper(v) WHERE id = new.id; END|"
            "CREATE TRIGGER sr_t_upd AFTER UPDATE ON sr_t BEGIN UPDATE sr_t SET v = upper(v) WHERE id = new.id "
            "AND v <> upper(v); END";
        for (const QString &dsn : {pg, lite}) {
            QTest::addRow("%s: AFTER trigger writes the row again", dsn == pg ? "pg" : "sqlite")
                << dsn << (dsn == pg ? pgAfter : liteAfter) << "SELECT id, v FROM sr_t ORDER BY id"
                << QStringList{"type:0,1,z", "leave", "paste:3\tq", "duplicate:1", "type:2,0,4", "leave"}
                << "1:Z,2:b,4:B,3:Q" << "SELECT id, v FROM sr_t ORDER BY id" << "1:Z,2:b,3:Q,4:B";
        }
        QTest::newRow("sqlite column without a type keeps -0 and 07 as texts")
            << lite << "DROP TABLE IF EXISTS sr_u|CREATE TABLE sr_u (id INTEGER PRIMARY KEY, c)|INSERT INTO sr_u VALUES (1, 7)"
            << "SELECT id, c FROM sr_u ORDER BY id" << QStringList{"paste:2\t-0\n3\t07\n4\t-7\n5\t0.5", "type:0,1,-0", "leave"}
            << "1:-0,2:-0,3:07,4:-7,5:0.5" << "SELECT id, typeof(c) || ' ' || c FROM sr_u ORDER BY id"
            << "1:text -0,2:text -0,3:text 07,4:integer -7,5:real 0.5";
    }
    void storedAsTyped()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, setup);
        QFETCH(QString, select);
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        if (dsn == LiteName)
            QFile::remove(FLiteFile);
        QCOMPARE(Setup(dsn, setup), QString());
        Start(dsn);
        Run(select);
        QCOMPARE(Asked(), QStringList());
        for (const QString &step : steps) {
            const QString kind = step.section(':', 0, 0), arg = step.section(':', 1);
            if (kind == "paste") {
                QGuiApplication::clipboard()->setText(arg + "\r\n");
                QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
            } else if (kind == "duplicate") {
                Grid()->setCurrentIndex(Grid()->model()->index(arg.toInt(), 1));
                QTest::keyClick(Grid(), Qt::Key_Insert, Qt::ControlModifier);
                QCOMPARE(Form1->Query1->State(), zarn::dsInsert);
            } else if (kind == "type") {
                const QStringList a = arg.split(',');
                Type(a[0].toInt(), a[1].toInt(), a[2]);
            } else if (kind == "leave") {
                const int row = Grid()->currentIndex().row();
                QTest::keyClick(Grid(), row > 0 ? Qt::Key_Up : Qt::Key_Down);
                QCoreApplication::processEvents();
            } else if (kind == "delete") {
                DeleteRow(arg.toInt());
                QCOMPARE(Asked(), QStringList{"レコードを削除しますか?"});
            }
            QVERIFY2(Asked().isEmpty(), qPrintable(step));
        }
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
        if (!shown.isEmpty()) {
            QStringList rows;
            for (int r = 0; r < Grid()->model()->rowCount(); ++r)
                rows << Grid()->model()->index(r, 0).data().toString() + ':' +
                            Grid()->model()->index(r, 1).data().toString();
            QCOMPARE(rows.join(','), shown);
        }
        QCOMPARE(Rows(dsn, check), expected);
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
