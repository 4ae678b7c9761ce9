/*
 * Test doubles and database helpers for the record operations. TProgressRecorder logs each
 * progress call as a line and can throw at a chosen step; Run builds the lines an uninterrupted
 * run yields. TRecordDb opens two connections to the same database: one for the code under test
 * and one for reading back what is stored.
 */
#include "RecordFixture.h"

#include "TestEnv.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"

using namespace zarn;

namespace ZarnTest {

void TProgressRecorder::Start(const QString &caption, int total)
{
    Calls << QStringLiteral("Start %1 %2").arg(caption).arg(total);
}

void TProgressRecorder::Step(int count)
{
    // Throws before logging, so the interrupted step never appears in Calls; with StopAt 0 only a
    // count of 0 throws.
    if (count == StopAt)
        throw EZarnError(QString::number(count) + QStringLiteral("件目で処理を中断しました"));
    Calls << QStringLiteral("Step %1").arg(count);
}

void TProgressRecorder::End()
{
    Calls << QStringLiteral("End");
}

QStringList TProgressRecorder::Run(const QString &caption, int total, int steps)
{
    QStringList calls{QStringLiteral("Start %1 %2").arg(caption).arg(total)};
    for (int i = 1; i <= steps; ++i)
        calls << QStringLiteral("Step %1").arg(i);
    calls << QStringLiteral("End");
    return calls;
}

void TRecordDb::Open(const QString &name)
{
    Name = name;
    Conn = std::make_unique<TConnection>();
    Check = std::make_unique<TConnection>();
    // Both connections open the same database, with the test login for PostgreSQL.
    for (TConnection *c : {Conn.get(), Check.get()}) {
        if (Pg())
            c->Open(PgDsn(), PgUser(), PgPassword(), false);
        else
            c->Open(SqliteDsn(), QString(), QString(), false);
    }
}

void TRecordDb::Recreate(const QString &table, const QString &columns)
{
    // Dropped first, so an earlier definition of the table does not survive.
    Drop({table});
    Conn->Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns));
}

void TRecordDb::Drop(const QStringList &tables)
{
    for (const QString &t : tables)
        Conn->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + t);
}

std::unique_ptr<TQuery> TRecordDb::Query(const QString &sql) const
{
    auto q = std::make_unique<TQuery>(Conn.get());
    q->SQL() = QStringList{sql};
    q->Open();
    return q;
}

QStringList TRecordDb::Stored(const QString &table, const QString &order) const
{
    // Read through Check, so only rows visible to another session are listed.
    TQuery q(Check.get());
    q.SQL() = QStringList{QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order)};
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList cells;
        for (int k = 0; k < q.FieldCount(); ++k)
            cells << (q.Fields(k)->IsNull() ? QStringLiteral("<null>") : q.Fields(k)->AsString());
        rows << cells.join(u'|');
    }
    return rows;
}

TRecordSelection SelectRecNos(TDataSet *ds, const QList<int> &recNos)
{
    TRecordSelection s;
    for (int r : recNos) {
        // Each record is made current before its bookmark is taken and toggled, in the given
        // order.
        ds->SetRecNo(r);
        s.Toggle(ds, ds->GetBookmark());
    }
    return s;
}

QStringList AskedTexts()
{
    QStringList texts;
    // Taking the asked messages clears them, so the next call sees only newer ones.
    for (const auto &a : TPrompt::Instance().TakeAsked())
        texts << a.Text;
    return texts;
}

} // namespace ZarnTest
