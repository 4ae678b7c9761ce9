#include "DataSet.h"

#include "Record.h"
#include "platform/ui/Errors.h"

namespace zarn {

int TField::Index() const { return 0; }
void TField::SetIndex(int) {}
bool TField::IsNull() const { return true; }
QString TField::AsString() const { return {}; }
QDateTime TField::AsDateTime() const { return {}; }
QVariant TField::Value() const { return {}; }
qint64 TField::AsInteger() const { return 0; }
void TField::SetAsString(const QString &) {}
void TField::SetValue(const QVariant &) {}
void TField::Clear() {}

TDataSet::TDataSet(QObject *parent) : QObject(parent) {}
TDataSet::~TDataSet() { ClearData(); }
void TDataSet::Close() { ClearData(); }
void TDataSet::First() {}
void TDataSet::Next() {}
void TDataSet::Prior() {}
void TDataSet::Last() {}
int TDataSet::MoveBy(int) { return 0; }
bool TDataSet::IsEmpty() { return true; }
int TDataSet::RecNo() const { return 0; }
void TDataSet::SetRecNo(int) {}
int TDataSet::RecordCount() { return 0; }
int TDataSet::FetchMore(int) { return 0; }
TBookmark TDataSet::GetBookmark() const { return {}; }
void TDataSet::GotoBookmark(const TBookmark &) {}
bool TDataSet::BookmarkValid(const TBookmark &) const { return false; }
int TDataSet::IndexOfBookmark(const TBookmark &) const { return -1; }
TField *TDataSet::FindField(const QString &) const { return nullptr; }
TField *TDataSet::FieldByName(const QString &) const { throw EZarnError(QStringLiteral("未実装")); }
void TDataSet::MoveField(int, int) {}
bool TDataSet::CellIsNull(int, int) const { return true; }
QString TDataSet::CellText(int, int) const { return {}; }
QVariant TDataSet::CellValue(int, int) const { return {}; }
void TDataSet::Edit() {}
void TDataSet::Insert() {}
void TDataSet::Append() {}
void TDataSet::Post() {}
void TDataSet::Cancel() {}
void TDataSet::Delete() {}
bool TDataSet::IsPendingRow(int) const { return false; }
bool TDataSet::DoFetch(int, std::vector<TRecord *> &) { return false; }
void TDataSet::DoPostInsert(const TRecord &) {}
void TDataSet::DoPostUpdate(const TRecord &, const TRecord &) {}
void TDataSet::DoDelete(const TRecord &) {}
TField *TDataSet::AddField(int) { return nullptr; }
void TDataSet::OpenFinished() {}
void TDataSet::ClearData()
{
    for (TRecord *r : FRecords)
        TRecord::Destroy(r);
    FRecords.clear();
    for (TField *f : FColumns)
        delete f;
    FColumns.clear();
    FFields.clear();
}

} // namespace zarn
