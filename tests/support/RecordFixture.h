#pragma once
// Helpers of the record operation tests: a progress recorder and a pair of connections per
// database (the program's and a second one that sees only stored rows).
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "results/RecordOps.h"

#include <QStringList>
#include <memory>

namespace ZarnTest {

// Records the progress protocol; raises the interruption error at step STOPAT.
class TProgressRecorder : public zarn::TProgress {
public:
    QStringList Calls;
    int StopAt = 0;
    void Start(const QString &caption, int total) override;
    void Step(int count) override;
    void End() override;
    // "Start <caption> <total>", "Step 1" ... "Step <steps>", "End".
    static QStringList Run(const QString &caption, int total, int steps);
};

struct TRecordDb {
    QString Name;
    std::unique_ptr<zarn::TConnection> Conn;
    std::unique_ptr<zarn::TConnection> Check;
    bool Pg() const { return Name == QLatin1String("pg"); }
    QString Blob() const { return Pg() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"); }

    // Connects both connections to "sqlite" or "pg".
    void Open(const QString &name);
    void Exec(const QString &sql) { Conn->Execute(sql); }
    // Drops TABLE when it exists and creates it with COLUMNS.
    void Recreate(const QString &table, const QString &columns);
    void Drop(const QStringList &tables);
    // Opens SQL on the program's connection.
    std::unique_ptr<zarn::TQuery> Query(const QString &sql) const;
    // The stored rows of TABLE, read through the second connection: the fields' texts joined by
    // "|", NULL as "<null>".
    QStringList Stored(const QString &table, const QString &order = QStringLiteral("id")) const;
};

// A selection made by Ctrl+clicks on the records numbered RECNOS (1-based), in that order.
zarn::TRecordSelection SelectRecNos(zarn::TDataSet *ds, const QList<int> &recNos);
// The texts of the message boxes shown since the last call.
QStringList AskedTexts();

} // namespace ZarnTest
