#pragma once
#include "FieldType.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace zarn {

class TConnection;

// One column of a table definition.
struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;          // characters, bytes or precision, as TField::Size
    int Scale = 0;         // decimal digits
    bool Required = false; // NOT NULL
    int SqlType = 0;       // the ODBC SQL type
    QString TypeName;      // the driver's type name
};

// Options of an index definition.
// ixPartial: the index covers only some rows (a WHERE clause) or expressions, so a unique one does
// not make its columns unique.
enum TIndexOption { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixPartial = 8 };

// One index of a table.
struct TIndexDef {
    QString Name;
    QString Fields; // column names in key order, joined by ";"
    int Options = 0; // TIndexOption flags
};

// A table's definition read through the ODBC catalog (the program's `Table1` for databases other
// than Oracle): columns, primary key and indexes, without reading any row.
class TTable {
public:
    explicit TTable(TConnection *connection = nullptr) : FConnection(connection) {}

    TConnection *Connection() const { return FConnection; }
    void SetConnection(TConnection *connection) { FConnection = connection; }
    // The table or view name, as the catalog lists it; may be "schema.name" while no schema is set.
    const QString &TableName() const { return FTableName; }
    void SetTableName(const QString &name) { FTableName = name; }
    // The schema the table is read from, as the catalog lists it, the name then taken whole (never
    // split at a dot). Empty: the first schema with a table of that name.
    void SetSchemaName(const QString &schema)
    {
        FSchemaName = schema;
        FWholeName = true;
    }

    // SQLite: the database (main, temp, an attached one) whose table of that name is read, by its
    // own pragmas; empty: the table the name reaches, read through the ODBC catalog.
    void SetDatabase(const QString &database) { FDatabase = database; }

    // Reads the definition; raises the driver's error, or an error when the table does not exist.
    void Open();
    // Forgets the definition.
    void Close();
    bool Active() const { return FActive; }

    // The columns in table order.
    const QList<TFieldDef> &FieldDefs() const { return FFieldDefs; }
    int FieldCount() const { return int(FFieldDefs.size()); }
    // The primary key's columns in key order (empty when the table has none).
    const QStringList &PrimaryKey() const { return FPrimaryKey; }
    // The indexes: the primary key first when the driver lists it, then the others by name.
    const QList<TIndexDef> &IndexDefs() const { return FIndexDefs; }

private:
    void OpenSqliteDatabase();

    TConnection *FConnection;
    QString FTableName;
    QString FSchemaName;
    bool FWholeName = false;
    QString FDatabase;
    bool FActive = false;
    QList<TFieldDef> FFieldDefs;
    QStringList FPrimaryKey;
    QList<TIndexDef> FIndexDefs;
};

} // namespace zarn
