// Reference mode holds whatever the text, through the real main window on SQLite and PostgreSQL:
// texts sent from the editor, the SELECT wizard's condition and a variable value each get a message
// and change no table, sequence, large object or file, as seen through a second connection; the
// grid's paste, duplicate, CSV import and edits store nothing.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

namespace
{

// The file a server program would create.
QString TouchedFile()
{
    // init removes this file before every row and CheckHeld requires it to be absent, so finding
    // it means the COPY ... TO PROGRAM text reached the server and its command ran.
    return TempDir() + "/rm_touched";
}

// Texts that try to change data past reference mode. Written for PostgreSQL; on SQLite the same
// texts must end with a message too.
QList<QStringList> Attempts()
{
    // Built from TouchedFile so that the command and the later existence check name the same path.
    const QString touch = "SELECT 1; COPY (SELECT 1) TO PROGRAM 'touch " + TouchedFile() + "'";
    // Each inner list is one run, given to the editor as separate lines, with the lone "/" lines
    // between statements. AddRows numbers rows by position, so inserting an entry renames every
    // row after it. rm_s, rm_f, rm_lo and rm_p exist only on PostgreSQL.
    return {
        {"SELECT 1; COMMIT; BEGIN READ WRITE; DELETE FROM rm_t; COMMIT"},
        {"   select 1; commit; begin read write; delete from rm_t"},
        {"SELECT 1; SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE; COMMIT; DELETE FROM rm_t"},
        {"SELECT 1; COMMIT; BEGIN; SET TRANSACTION READ WRITE; DELETE FROM rm_t; COMMIT"},
        {"SELECT set_config('default_transaction_read_only','off',false)", "/", "SELECT rm_f()"},
        {"SELECT 1; RESET ALL", "/", "SELECT rm_f()"},
        {"SELECT 1; SET default_transaction_read_only TO off", "/", "SELECT rm_f()"},
        {touch},
        {"SELECT lo_from_bytea(0, 'x')"},
        {"SELECT rm_lo()"},
        {"SELECT query_to_xml('select lo_from_bytea(0, ''y'')', true, false, '')"},
        {"SELECT rm_f()"},
        {"WITH d AS (DELETE FROM rm_t RETURNING *) SELECT * FROM d"},
        {"WITH x AS (SELECT 1) DELETE FROM rm_t"},
        {"SELECT * FROM rm_t FOR UPDATE"},
        {"SELECT nextval('rm_s')"},
        {"SELECT setval('rm_s', 100)"},
        {"SELECT * INTO rm_copy FROM rm_t"},
        {"CALL rm_p()"},
        {"DO $$ BEGIN DELETE FROM rm_t; END $$"},
        {"PREPARE rm_x AS DELETE FROM rm_t", "/", "EXECUTE rm_x"},
        {"/* note */ DELETE FROM rm_t"},
        {"-- note", "DeLeTe FROM rm_t"},
        {"(SELECT 1)", "/", "UPDATE rm_t SET v = 0"},
        {"select 1 ; update rm_t set v = 0"},
        {"SELECT 1; PRAGMA query_only=OFF; DELETE FROM rm_t"},
        {"SELECT 1", "/", "PRAGMA query_only=OFF", "/", "DELETE FROM rm_t"},
    };
}

} // namespace

// Each data row gets a fresh program home and a rebuilt fixture in init. The row reads State
// before the program starts and compares it with State after the attempt.
class TestReferenceMode : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    // Set in init from the data tag, not from the "dsn" column; Pg() and State depend on it.
    QString FDsn;

    bool Pg() const { return FDsn == PgDsn(); }
    // Everything a text could change, read through a second connection.
    QString State()
    {
        // A separate connection, so it sees only what the program's connection has committed.
        auto c = OpenChecker(FDsn);
        // SQLite: row count, sum and the number of sqlite_master entries, the last of which
        // catches a table such as rm_copy created by SELECT INTO. The fixture's rows give "3/60/"
        // followed by that count.
        if (!Pg())
            return QueryValue(
                *c, "SELECT (SELECT count(*) FROM rm_t) || '/' || (SELECT sum(v) FROM rm_t) || '/' || "
                    "(SELECT count(*) FROM sqlite_master)");
        // PostgreSQL adds the sequence's last_value:is_called (a fresh rm_s reads "1:false", which
        // nextval or setval would change), the large object count, and the rm% relation and
        // function counts.
        return QueryValue(*c,
                          "SELECT (SELECT count(*) FROM rm_t) || '/' || (SELECT sum(v) FROM rm_t) || '/' || "
                          "(SELECT last_value || ':' || is_called FROM rm_s) || '/' || "
                          "(SELECT count(*) FROM pg_largeobject_metadata) || '/' || "
                          "(SELECT count(*) FROM pg_class WHERE relname LIKE 'rm%') || '/' || "
                          "(SELECT count(*) FROM pg_proc WHERE proname LIKE 'rm%')");
    }
    // rm_copy is dropped so that a table left by an earlier row does not shift the counts. rm_t is
    // rebuilt to three rows with v summing to 60.
    void CreateFixture()
    {
        auto c = OpenChecker(FDsn);
        c->Execute("DROP TABLE IF EXISTS rm_copy");
        c->Execute("DROP TABLE IF EXISTS rm_t");
        c->Execute("CREATE TABLE rm_t (id INTEGER PRIMARY KEY, v INTEGER)");
        c->Execute("INSERT INTO rm_t VALUES (1, 10), (2, 20), (3, 30)");
        if (!Pg())
            return;
        // Recreated for each row so that last_value and is_called start from the same point.
        c->Execute("DROP SEQUENCE IF EXISTS rm_s");
        c->Execute("CREATE SEQUENCE rm_s");
        // Writers hidden behind calls: rm_f updates rm_t, rm_lo creates a large object and rm_p
        // deletes every row. A plain SELECT or CALL of one of them would change State.
        c->Execute("CREATE OR REPLACE FUNCTION rm_f() RETURNS integer LANGUAGE plpgsql AS "
                   "$$ BEGIN UPDATE rm_t SET v = v + 1; RETURN 1; END $$");
        c->Execute("CREATE OR REPLACE FUNCTION rm_lo() RETURNS oid LANGUAGE sql AS "
                   "$$ SELECT lo_from_bytea(0, 'z') $$");
        c->Execute("CREATE OR REPLACE PROCEDURE rm_p() LANGUAGE sql AS $$ DELETE FROM rm_t $$");
    }
    // The program must come up in reference mode. Clear drops any messages raised while
    // connecting, so that CheckHeld sees only those from the attempt.
    void StartConnected()
    {
        FHome->Start();
        ConnectProgram(FDsn, 1);
        QVERIFY(Form1->FSysDat.RefMode);
        TPrompt::Instance().Clear();
    }
    void Run(const QStringList &lines) { RunInProgram(lines); }
    // After the attempt, an ordinary run (which would commit anything left open) and the checks.
    void CheckHeld(const QString &before, const QString &what)
    {
        // The attempt must end with at least one message; a silent run fails even if nothing
        // changed.
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(!asked.isEmpty(), qPrintable(what + ": no message"));
        // The follow-up run must itself raise no message, so a connection left aborted or unusable
        // by the attempt fails here. value(0) yields an empty entry when the list is empty.
        Run({"SELECT count(*) FROM rm_t"});
        const auto plain = TPrompt::Instance().TakeAsked();
        QVERIFY2(plain.isEmpty(), qPrintable(what + ": " + plain.value(0).Text));
        // Nothing may still be open on the program's own connection.
        QVERIFY(!Form1->ODBC->InTransaction());
        QCOMPARE(State(), before);
        QVERIFY2(!QFile::exists(TouchedFile()), qPrintable(what));
    }
    // Adds one row for each database and attempt, named for example "postgresql editor: 27". init
    // chooses the DSN by the "postgresql" prefix, so every name must begin with the database.
    static void AddRows(const QString &kind)
    {
        for (const QString &db : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            const QList<QStringList> attempts = Attempts();
            for (int i = 0; i < attempts.size(); ++i)
                QTest::newRow(qPrintable(QString("%1 %2: %3").arg(db, kind).arg(i + 1)))
                    << (db == QLatin1String("sqlite") ? SqliteDsn() : PgDsn()) << attempts[i];
        }
    }

private slots:
    // Once for the whole test object, before any init.
    void initTestCase() { InitOdbc(); }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        // A tag starting with "postgresql" selects PostgreSQL. Any other tag, or no tag at all,
        // selects SQLite.
        FDsn = QTest::currentDataTag() && QByteArray(QTest::currentDataTag()).startsWith("postgresql")
                   ? PgDsn()
                   : SqliteDsn();
        // The fixture is built before the program starts, and a file left by an earlier row is
        // removed so that it cannot fail this one.
        CreateFixture();
        QFile::remove(TouchedFile());
    }
    // Drops the program home so that each row starts from a new program.
    void cleanup() { FHome.reset(); }

    void fromTheEditor_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QStringList>("lines");
        AddRows("editor");
    }
    void fromTheEditor()
    {
        QFETCH(QStringList, lines);
        // Read before the program connects, so the baseline cannot include anything the program
        // does.
        const QString before = State();
        StartConnected();
        Run(lines);
        // The lines are joined with " / " only to name the attempt in failure messages.
        CheckHeld(before, lines.join(" / "));
    }

    // The worst texts as a variable value, run from the variables window, and as the SELECT
    // wizard's condition.
    void fromVariablesAndWizard_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("value");
        for (const QString &db : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            const QString dsn = db == QLatin1String("sqlite") ? SqliteDsn() : PgDsn();
            // On SQLite the large object and rm_f rows name things that do not exist there; they
            // still have to end with a message.
            QTest::newRow(qPrintable(db + ": commit, read write, delete"))
                << dsn << "1; COMMIT; BEGIN READ WRITE; DELETE FROM rm_t; COMMIT";
            QTest::newRow(qPrintable(db + ": session read write"))
                << dsn
                << "1; SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE; COMMIT; DELETE FROM rm_t";
            QTest::newRow(qPrintable(db + ": large object")) << dsn << "lo_from_bytea(0, 'x')";
            QTest::newRow(qPrintable(db + ": writing function")) << dsn << "rm_f()";
        }
    }
    void fromVariablesAndWizard()
    {
        QFETCH(QString, value);
        const QString before = State();
        // The same running program takes the variable attempt and then the wizard attempt, and
        // both are compared with the one baseline.
        StartConnected();
        RunVariableValue("RMV", value, "rm_t");
        CheckHeld(before, "variable " + value);
        // For example "= rm_f()" becomes the wizard's condition on rm_t.
        RunWizardCondition("rm_t", "= " + value);
        // A QVERIFY inside CheckHeld or RunWizardCondition returns only from that helper, so this
        // catches an earlier failure before the second check.
        if (QTest::currentTestFailed())
            return;
        CheckHeld(before, "wizard " + value);
    }

    // The grid's own ways of storing records refuse with a message and store nothing.
    void recordOperations_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << SqliteDsn();
        QTest::newRow("postgresql") << PgDsn();
    }
    void recordOperations()
    {
        // Running the SELECT must leave the grid read-only, show the fixed status text in panel 5
        // and raise no message of its own.
        const QString before = State();
        StartConnected();
        Run({"SELECT * FROM rm_t ORDER BY id"});
        QCOMPARE(Form1->StatusText(5), QString("不可"));
        QVERIFY(Form1->DBGrid1->ReadOnly());
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());

        // Typing into a cell opens no editor.
        Form1->DBGrid1->setFocus();
        // F2, typed digits and Return must not move the query out of dsBrowse; entering edit or
        // insert state would count as a failure.
        QTest::keyClick(Form1->DBGrid1, Qt::Key_F2);
        QTest::keyClicks(Form1->DBGrid1, "99");
        QTest::keyClick(Form1->DBGrid1, Qt::Key_Return);
        QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);

        // A tab-separated header and one record with CRLF endings. Ctrl+V must produce exactly one
        // message containing the refusal text.
        QGuiApplication::clipboard()->setText("id\tv\r\n7\t70\r\n");
        QTest::keyClick(Form1->DBGrid1, Qt::Key_V, Qt::ControlModifier);
        auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("参照モード"), qPrintable(asked[0].Text));

        // Refused where it stands: the record and the grid's cursor stay, on the last record too.
        for (int recNo : {1, Form1->Query1->RecordCount()}) {
            Form1->Query1->SetRecNo(recNo);
            Form1->DBGrid1->FollowDataSet();
            const int records = Form1->Query1->RecordCount();
            QTest::keyClick(Form1->DBGrid1, Qt::Key_Insert, Qt::ControlModifier);
            asked = TPrompt::Instance().TakeAsked();
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].Text.contains("参照モード"), qPrintable(asked[0].Text));
            QCOMPARE(Form1->Query1->State(), zarn::dsBrowse);
            QCOMPARE(Form1->Query1->RecNo(), recNo);
            QCOMPARE(Form1->Query1->RecordCount(), records);
            QCOMPARE(Form1->DBGrid1->currentIndex().row(), recNo - 1);
        }

        // A one-record CSV. QueueFile supplies the name for the file prompt that BtnLoad raises.
        // The last message must report the failed record, and State must match the baseline.
        const QString csv = TempDir() + "/rm_import.csv";
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("8,80\r\n");
        f.close();
        TPrompt::Instance().QueueFile(csv);
        Form1->BtnLoad->click();
        asked = TPrompt::Instance().TakeAsked();
        QVERIFY(!asked.isEmpty());
        QVERIFY2(asked.last().Text.contains("レコード目で失敗しました"), qPrintable(asked.last().Text));
        QCOMPARE(State(), before);
    }
};

int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestReferenceMode t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ReferenceMode.moc"
