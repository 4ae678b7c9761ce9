/*
 * Holds a result's rows in memory, read in batches from the subclass's DoFetch into FRecords, with
 * a cursor (FCurrent, FBof, FEof) that the navigation methods move and that EnsureLoaded and
 * FetchMore extend on demand. Each TField reads its storage column of the current row through
 * ValueOf, which answers from the edit buffer when that row is pending. Edit and Insert open a
 * TEditBuffer, the field setters fill it through SetFieldBytes, and Post builds a record from it
 * and passes it to DoPostInsert or DoPostUpdate, while Cancel discards it. Every change to
 * FRecords is bracketed by signals so that attached views stay in step, and DisableControls holds
 * back afterScroll until the matching EnableControls.
 */
#include "DataSet.h"

#include "FieldStorage.h"
#include "Record.h"
#include "platform/ui/Errors.h"
#include <algorithm>

namespace zarn {

namespace {
// Rows read per round when opening and when EnsureLoaded needs more; Last, RecordCount and Append
// read 4096 at a time instead.
const int FetchBatch = 256;
}

// The pending record: its values by storage column, and where it stands.
struct TDataSet::TEditBuffer {
    // Indexed by storage column (a field's FColumn), not display order; Changed marks columns set
    // since Edit or Insert, and Inserted marks the blank record Insert added, which Cancel removes
    // again.
    std::vector<QByteArray> Values;
    std::vector<char> Nulls;
    std::vector<char> Changed;
    int Row = -1;
    bool Inserted = false;
};

// ---- TField ----

int TField::Index() const
{
    // Position in FFields, the display order that MoveField changes, not the storage column; a
    // field missing from FFields gets FFields' size.
    const auto &f = FDataSet->FFields;
    return int(std::find(f.begin(), f.end(), this) - f.begin());
}

bool TField::IsNull() const
{
    qsizetype len;
    bool null;
    FDataSet->ValueOf(FDataSet->FCurrent, FColumn, len, null);
    return null;
}

bool TField::StoredText(const char *&data, qsizetype &len) const
{
    // Hands out the stored bytes only for types whose formatting keeps them unchanged; DATA points
    // into the record or the edit buffer.
    if (!fieldtext::FormatKeepsBytes(FDataType))
        return false;
    bool null;
    data = FDataSet->ValueOf(FDataSet->FCurrent, FColumn, len, null);
    return !null;
}

QString TField::AsString() const
{
    qsizetype len;
    bool null;
    const char *p = FDataSet->ValueOf(FDataSet->FCurrent, FColumn, len, null);
    return null ? QString() : fieldtext::Format(FDataType, p, len);
}

bool TField::StoredExact(const char *&data, qsizetype &len) const
{
    // Gives the stored bytes only when the data set has no separate exact value for the column
    // (ExactValue false); otherwise the caller must use ExactText.
    if (IsNull())
        return false;
    QByteArray exact;
    if (FDataSet->ExactValue(FColumn, exact))
        return false;
    bool null;
    data = FDataSet->ValueOf(FDataSet->FCurrent, FColumn, len, null);
    return !null;
}

QString TField::ExactText() const
{
    if (IsNull())
        return QString();
    // The exact value, when there is one, wins over the stored one.
    QByteArray exact;
    if (FDataSet->ExactValue(FColumn, exact))
        return fieldtext::Format(FDataType, exact.constData(), exact.size());
    return AsString();
}

QString TField::WholeText() const
{
    // Falls back from the whole value to the exact value, then to the stored text.
    QByteArray whole;
    if (!IsNull() && FDataSet->WholeValue(FColumn, whole))
        return fieldtext::Format(FDataType, whole.constData(), whole.size());
    return ExactText();
}

QDateTime TField::AsDateTime() const
{
    qsizetype len;
    bool null;
    const char *p = FDataSet->ValueOf(FDataSet->FCurrent, FColumn, len, null);
    if (null)
        return {};
    QDateTime dt = fieldtext::ToDateTime(FDataType, p, len);
    if (!dt.isValid())
        throw EZarnError(QStringLiteral("項目「%1」の値「%2」は日付時刻ではありません。")
                             .arg(FFieldName, fieldtext::Format(FDataType, p, len)));
    return dt;
}

QVariant TField::Value() const
{
    qsizetype len;
    bool null;
    const char *p = FDataSet->ValueOf(FDataSet->FCurrent, FColumn, len, null);
    return null ? QVariant() : fieldtext::ToVariant(FDataType, p, len);
}

qint64 TField::AsInteger() const
{
    qsizetype len;
    bool null;
    const char *p = FDataSet->ValueOf(FDataSet->FCurrent, FColumn, len, null);
    if (null)
        return 0;
    bool ok = false;
    // Null reads as 0; the trimmed text is tried as an integer, then as a double truncated toward
    // zero, so " 12.9 " gives 12 and "abc" raises.
    QByteArray b = QByteArray(p, len).trimmed();
    qint64 v = b.toLongLong(&ok);
    if (!ok) {
        double d = b.toDouble(&ok);
        if (ok)
            v = qint64(d);
    }
    if (!ok)
        throw EZarnError(QStringLiteral("項目「%1」の値「%2」は整数ではありません。")
                             .arg(FFieldName, QString::fromUtf8(b)));
    return v;
}

void TField::SetAsString(const QString &text)
{
    QByteArray stored;
    // Integer-type fields flagged FInteger64 are parsed as ftLargeint; a false result from Parse
    // stores null.
    const bool integer = FieldTypeTraits(FDataType).Integer;
    bool present =
        fieldtext::Parse(FInteger64 && integer ? ftLargeint : FDataType, FSize, FFieldName, text, stored);
    FDataSet->SetFieldBytes(FColumn, !present, stored);
}

void TField::SetValue(const QVariant &value)
{
    if (value.isNull()) {
        Clear();
        return;
    }
    // Byte arrays go into binary fields raw; a fixed-size field that is not long rejects more than
    // FSize bytes, e.g. 5 bytes for FSize 4.
    if (value.typeId() == QMetaType::QByteArray && IsBinaryFieldType(FDataType)) {
        QByteArray b = value.toByteArray();
        if (FSize > 0 && !IsLongFieldType(FDataType) && b.size() > FSize)
            throw EZarnError(QStringLiteral("項目「%1」の値が長すぎます（%2バイトを超えています）。").arg(FFieldName).arg(FSize));
        FDataSet->SetFieldBytes(FColumn, false, b);
        return;
    }
    QString text;
    // Other values become text in a fixed form that SetAsString parses; a double keeps 17
    // significant digits so that it survives the round trip.
    switch (value.typeId()) {
    case QMetaType::QDate:
        text = value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
        break;
    case QMetaType::QTime:
        text = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        break;
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
        break;
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case QMetaType::Double:
        text = QString::number(value.toDouble(), 'g', 17);
        break;
    default:
        text = value.toString();
    }
    SetAsString(text);
}

// Like every setter, raises through SetFieldBytes unless a record is being edited.
void TField::Clear() { FDataSet->SetFieldBytes(FColumn, true, QByteArray()); }

// ---- TDataSet ----

TDataSet::TDataSet(QObject *parent) : QObject(parent), FPool(std::make_unique<TRecordPool>()) {}

TDataSet::~TDataSet()
{
    // FFields holds the same pointers as FColumns, so only FColumns is deleted, and each field
    // exactly once.
    FEdit.reset();
    for (TRecord *r : FRecords)
        TRecord::Destroy(r);
    for (TField *f : FColumns)
        delete f;
}

void TDataSet::Close() { ClearData(); }

void TDataSet::ClearData()
{
    // Reset signals go out only when something was open, so closing a closed set emits nothing.
    bool wasActive = FState != dsInactive || !FColumns.empty();
    if (wasActive)
        emit aboutToReset();
    FEdit.reset();
    for (TRecord *r : FRecords)
        TRecord::Destroy(r);
    FRecords.clear();
    FRecords.shrink_to_fit();
    FPool->Clear();
    for (TField *f : FColumns)
        delete f;
    FColumns.clear();
    FFields.clear();
    FCurrent = -1;
    FBof = FEof = true;
    // All-fetched keeps FetchMore and EnsureLoaded from calling DoFetch until OpenFinished clears
    // it.
    FAllFetched = true;
    FModified = false;
    FState = dsInactive;
    if (wasActive) {
        emit reset();
        emit stateChanged();
    }
}

TField *TDataSet::AddField(int column)
{
    // FColumns, in storage order, owns the field; FFields holds the same pointer in display order.
    TField *f = new TField(this, column);
    FColumns.push_back(f);
    FFields.push_back(f);
    return f;
}

void TDataSet::OpenFinished()
{
    // The first batch is read before the rows are shown; on failure the rows read are destroyed,
    // the set returns to inactive, and reset is still emitted to balance aboutToReset.
    emit aboutToReset();
    FState = dsBrowse;
    FAllFetched = false;
    FCurrent = -1;
    std::vector<TRecord *> got;
    try {
        // DoFetch returns false once the source has no more rows.
        if (!DoFetch(FetchBatch, got))
            FAllFetched = true;
    } catch (...) {
        for (TRecord *r : got)
            TRecord::Destroy(r);
        FState = dsInactive;
        emit reset();
        throw;
    }
    FRecords = std::move(got);
    FCurrent = FRecords.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecords.empty();
    emit reset();
    emit stateChanged();
    DoAfterScroll();
}

int TDataSet::FetchMore(int count)
{
    // Returns the number of rows appended: 0 when inactive, all fetched or COUNT is not positive.
    if (FAllFetched || FState == dsInactive || count <= 0)
        return 0;
    std::vector<TRecord *> got;
    bool more;
    auto keep = [&] {
        if (got.empty())
            return 0;
        int first = int(FRecords.size());
        int n = int(got.size());
        emit recordsAboutToBeInserted(first, n);
        FRecords.insert(FRecords.end(), got.begin(), got.end());
        emit recordsInserted(first, n);
        return n;
    };
    try {
        more = DoFetch(count, got);
    } catch (...) {
        // All-fetched stays false here, so a later call asks DoFetch again.
        keep(); // the rows read before the failure stay
        throw;
    }
    if (!more)
        FAllFetched = true;
    return keep();
}

bool TDataSet::EnsureLoaded(int index)
{
    // Each round reads at least a batch, or enough to reach INDEX: with 100 loaded and INDEX 1000
    // it asks for max(256, 901) = 901. A negative INDEX reads nothing and returns false.
    while (index >= int(FRecords.size()) && !FAllFetched)
        FetchMore(std::max(FetchBatch, index + 1 - int(FRecords.size())));
    return index >= 0 && index < int(FRecords.size());
}

void TDataSet::DoAfterScroll()
{
    // While controls are disabled, afterScroll is sent once later by EnableControls; the
    // OnAfterScroll callback runs on every scroll regardless.
    if (FControlsDisabled > 0)
        FScrollHeld = true;
    else
        emit afterScroll();
    if (OnAfterScroll)
        OnAfterScroll(this);
}

void TDataSet::DisableControls()
{
    // Calls nest; only the first disable and the last enable emit controlsEnabled.
    if (FControlsDisabled++ == 0)
        emit controlsEnabled(false);
}

void TDataSet::EnableControls()
{
    // An enable without a matching disable is ignored.
    if (FControlsDisabled == 0 || --FControlsDisabled > 0)
        return;
    emit controlsEnabled(true);
    if (!FScrollHeld)
        return;
    FScrollHeld = false;
    emit afterScroll();
}

void TDataSet::CheckActive() const
{
    if (FState == dsInactive)
        throw EZarnError(QStringLiteral("データセットが開かれていません。"));
}

void TDataSet::CheckBrowse()
{
    CheckActive();
    // Moving the cursor ends a pending edit: posted when modified, otherwise cancelled; if Post
    // raises, the cursor does not move.
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

const TRecord *TDataSet::CurrentRecord() const
{
    return FCurrent >= 0 && FCurrent < int(FRecords.size()) ? FRecords[size_t(FCurrent)] : nullptr;
}

const char *TDataSet::ValueOf(int row, int column, qsizetype &len, bool &null) const
{
    len = 0;
    null = true;
    // The pending row is read from the edit buffer, so views show unposted values; a row outside
    // FRecords reads as null with no data.
    if (FEdit && row == FEdit->Row) {
        null = FEdit->Nulls[size_t(column)];
        const QByteArray &v = FEdit->Values[size_t(column)];
        len = v.size();
        return v.constData();
    }
    if (row < 0 || row >= int(FRecords.size()))
        return nullptr;
    const TRecord *r = FRecords[size_t(row)];
    null = r->IsNull(column);
    return r->Value(column, len);
}

void TDataSet::First()
{
    CheckBrowse();
    EnsureLoaded(0);
    FCurrent = FRecords.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecords.empty();
    DoAfterScroll();
}

void TDataSet::Next()
{
    CheckBrowse();
    // At the last row, or with no current row, FEof is set and FCurrent stays where it is; FBof is
    // set only for an empty set.
    if (FCurrent >= 0 && EnsureLoaded(FCurrent + 1)) {
        ++FCurrent;
        FBof = FEof = false;
    } else {
        FEof = true;
        FBof = FRecords.empty();
    }
    DoAfterScroll();
}

void TDataSet::Prior()
{
    CheckBrowse();
    // At the first row FCurrent stays at 0 and FBof is set.
    if (FCurrent > 0) {
        --FCurrent;
        FBof = FEof = false;
    } else {
        FBof = true;
        FEof = FRecords.empty();
    }
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowse();
    // Reads every remaining row so that the last one is known.
    while (!FAllFetched)
        FetchMore(4096);
    FCurrent = int(FRecords.size()) - 1;
    FEof = true;
    FBof = FRecords.empty();
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowse();
    int moved = 0;
    // Returns the signed count actually moved: from index 2 of 5 loaded rows, MoveBy(5) moves 2,
    // returns 2 and sets FEof.
    if (distance > 0) {
        FBof = false;
        FEof = false;
        while (moved < distance) {
            if (FCurrent >= 0 && EnsureLoaded(FCurrent + 1)) {
                ++FCurrent;
                ++moved;
            } else {
                FEof = true;
                break;
            }
        }
    } else if (distance < 0) {
        FBof = false;
        FEof = false;
        while (moved < -distance) {
            if (FCurrent > 0) {
                --FCurrent;
                ++moved;
            } else {
                FBof = true;
                break;
            }
        }
        moved = -moved;
    }
    // An empty set is at both ends.
    if (FRecords.empty())
        FBof = FEof = true;
    DoAfterScroll();
    return moved;
}

bool TDataSet::IsEmpty()
{
    if (FState == dsInactive)
        return true;
    EnsureLoaded(0);
    return FRecords.empty();
}

// One-based; 0 when inactive, and also when there is no current row (FCurrent -1).
int TDataSet::RecNo() const { return FState == dsInactive ? 0 : FCurrent + 1; }

void TDataSet::SetRecNo(int recNo)
{
    CheckBrowse();
    // Reads rows up to RECNO first; 0, a negative number or a number past the last row raises.
    if (!EnsureLoaded(recNo - 1))
        throw EZarnError(QStringLiteral("レコード %1 はありません。").arg(recNo));
    FCurrent = recNo - 1;
    FBof = FEof = false;
    DoAfterScroll();
}

int TDataSet::RecordCount()
{
    if (FState == dsInactive)
        return 0;
    while (!FAllFetched)
        FetchMore(4096);
    return int(FRecords.size());
}

TBookmark TDataSet::GetBookmark() const
{
    // A bookmark holds the record's Id, which stays with the record through inserts, deletes and
    // Post, and its row as a search hint.
    const TRecord *r = CurrentRecord();
    if (!r)
        return {};
    TBookmark b;
    b.Id = r->Id;
    b.Hint = FCurrent;
    return b;
}

TBookmark TDataSet::BookmarkAt(int row) const
{
    if (row < 0 || row >= int(FRecords.size()))
        return {};
    TBookmark b;
    b.Id = FRecords[size_t(row)]->Id;
    b.Hint = row;
    return b;
}

int TDataSet::IndexOfBookmark(const TBookmark &bookmark) const
{
    if (bookmark.IsNull() || FRecords.empty())
        return -1;
    const int n = int(FRecords.size());
    const quint32 id = quint32(bookmark.Id);
    // Searches outward from the clamped hint (h, h+1, h-1, h+2, …), so a record moved from 5 to 3
    // is found at d = 2; a miss scans every row. The hint is updated so that the next lookup
    // starts there.
    int h = std::clamp(bookmark.Hint, 0, n - 1);
    // Records move only by inserts and deletes elsewhere: search outward from where it was.
    for (int d = 0; h - d >= 0 || h + d < n; ++d) {
        if (h + d < n && FRecords[size_t(h + d)]->Id == id) {
            bookmark.Hint = h + d;
            return h + d;
        }
        // D nonzero keeps row h from being checked twice.
        if (d && h - d >= 0 && FRecords[size_t(h - d)]->Id == id) {
            bookmark.Hint = h - d;
            return h - d;
        }
    }
    return -1;
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark) const { return IndexOfBookmark(bookmark) >= 0; }

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckBrowse();
    int i = IndexOfBookmark(bookmark);
    if (i < 0)
        throw EZarnError(QStringLiteral("ブックマークのレコードが見つかりません。"));
    FCurrent = i;
    FBof = FEof = false;
    DoAfterScroll();
}

TField *TDataSet::FindField(const QString &name) const
{
    // Case-insensitive; the first match in display order wins.
    for (TField *f : FFields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *f = FindField(name);
    if (!f)
        throw EZarnError(QStringLiteral("項目「%1」が見つかりません。").arg(name));
    return f;
}

void TDataSet::MoveField(int from, int to)
{
    // Only the display order changes; an index out of range, or FROM equal to TO, is ignored
    // without signals.
    int n = int(FFields.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    emit fieldAboutToMove(from, to);
    TField *f = FFields[size_t(from)];
    FFields.erase(FFields.begin() + from);
    FFields.insert(FFields.begin() + to, f);
    emit fieldMoved(from, to);
}

bool TDataSet::CellIsNull(int row, int field) const
{
    qsizetype len;
    bool null;
    // FIELD is a display index and is not range-checked.
    ValueOf(row, FFields[size_t(field)]->FColumn, len, null);
    return null;
}

QString TDataSet::CellText(int row, int field) const
{
    qsizetype len;
    bool null;
    const TField *f = FFields[size_t(field)];
    const char *p = ValueOf(row, f->FColumn, len, null);
    return null ? QString() : fieldtext::Format(f->FDataType, p, len);
}

// ---- editing ----

QString TDataSet::ModifyRefusal() const { return QStringLiteral("この結果は更新できません。"); }

bool TDataSet::FieldChanged(int column) const { return FEdit && FEdit->Changed[size_t(column)]; }

bool TDataSet::PendingValue(int column) const
{
    // In an inserted record every column counts as pending; in an edited one only the columns set
    // since Edit.
    return FEdit && FEdit->Row == FCurrent && (FEdit->Inserted || FEdit->Changed[size_t(column)]);
}

bool TDataSet::IsPendingRow(int row) const { return FEdit && FEdit->Row == row; }

void TDataSet::SetFieldBytes(int column, bool null, const QByteArray &bytes)
{
    if (!FEdit)
        throw EZarnError(QStringLiteral("レコードが編集中ではありません。"));
    // Null stores an empty array; FModified decides whether Post writes anything.
    FEdit->Values[size_t(column)] = null ? QByteArray() : bytes;
    FEdit->Nulls[size_t(column)] = null;
    FEdit->Changed[size_t(column)] = 1;
    FModified = true;
    emit recordChanged(FEdit->Row);
}

void TDataSet::Edit()
{
    CheckActive();
    // Calling Edit during an edit or an insert keeps the pending buffer.
    if (FState == dsEdit || FState == dsInsert)
        return;
    QString refusal = ModifyRefusal();
    if (!refusal.isEmpty())
        throw EZarnError(refusal);
    // With no current record (an empty set), Edit starts an insert instead.
    if (!CurrentRecord()) {
        Insert();
        return;
    }
    // The buffer starts as a copy of every column of the current record.
    auto edit = std::make_unique<TEditBuffer>();
    const TRecord *r = CurrentRecord();
    int n = int(FColumns.size());
    edit->Values.resize(size_t(n));
    edit->Nulls.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        edit->Nulls[size_t(i)] = r->IsNull(i);
        if (!r->IsNull(i))
            edit->Values[size_t(i)] = r->Bytes(i);
    }
    edit->Changed.assign(size_t(n), 0);
    edit->Row = FCurrent;
    FEdit = std::move(edit);
    FModified = false;
    FState = dsEdit;
    emit stateChanged();
}

void TDataSet::Insert()
{
    CheckBrowse();
    QString refusal = ModifyRefusal();
    if (!refusal.isEmpty())
        throw EZarnError(refusal);
    // The new record goes before the current one, or at the end when there is none; if rows remain
    // unread, it goes at 0 once row 0 can be loaded.
    int pos = FCurrent < 0 ? int(FRecords.size()) : FCurrent;
    if (FCurrent < 0 && !FAllFetched && EnsureLoaded(0))
        pos = 0;
    int n = int(FColumns.size());
    // A blank record with a fresh Id and every column null (the builder supplies no value).
    TRecord *blank = TRecord::Build(quint32(FNextId++), n, [](int, const char *&, qsizetype &) { return false; });
    emit recordsAboutToBeInserted(pos, 1);
    FRecords.insert(FRecords.begin() + pos, blank);
    auto edit = std::make_unique<TEditBuffer>();
    edit->Values.resize(size_t(n));
    edit->Nulls.assign(size_t(n), 1);
    edit->Changed.assign(size_t(n), 0);
    edit->Row = pos;
    edit->Inserted = true;
    FEdit = std::move(edit);
    FCurrent = pos;
    FBof = FEof = false;
    FModified = false;
    FState = dsInsert;
    emit recordsInserted(pos, 1);
    emit stateChanged();
    DoAfterScroll();
}

void TDataSet::Append()
{
    CheckBrowse();
    QString refusal = ModifyRefusal();
    if (!refusal.isEmpty())
        throw EZarnError(refusal);
    while (!FAllFetched)
        FetchMore(4096);
    FCurrent = -1; // Insert places the record at the end
    Insert();
}

void TDataSet::Post()
{
    if (!FEdit || (FState != dsEdit && FState != dsInsert))
        throw EZarnError(QStringLiteral("レコードが編集中ではありません。"));
    const int row = FEdit->Row;
    TRecord *old = FRecords[size_t(row)];
    // An edit that changed nothing ends without calling DoPostUpdate.
    if (FState == dsEdit && !FModified) {
        FEdit.reset();
        FState = dsBrowse;
        emit stateChanged();
        return;
    }
    const TEditBuffer &e = *FEdit;
    // The new record keeps the old Id, so bookmarks to it stay valid.
    TRecord *values = TRecord::Build(old->Id, int(FColumns.size()), [&e](int i, const char *&p, qsizetype &len) {
        if (e.Nulls[size_t(i)])
            return false;
        p = e.Values[size_t(i)].constData();
        len = e.Values[size_t(i)].size();
        return true;
    });
    try {
        if (FState == dsInsert) {
            // A record returned by DoPostInsert or DoPostUpdate (the values as stored) replaces
            // the one built here; null keeps the built one. If either raises, the edit buffer and
            // state stay as they were, so the edit can be corrected or cancelled.
            if (TRecord *stored = DoPostInsert(*values)) {
                TRecord::Destroy(values);
                values = stored;
            }
        } else if (TRecord *stored = DoPostUpdate(*old, *values)) {
            TRecord::Destroy(values);
            values = stored;
        }
    } catch (...) {
        TRecord::Destroy(values);
        throw;
    }
    // The old record is destroyed only after the post succeeded.
    FRecords[size_t(row)] = values;
    TRecord::Destroy(old);
    FEdit.reset();
    FModified = false;
    FState = dsBrowse;
    emit recordChanged(row);
    emit stateChanged();
}

void TDataSet::Cancel()
{
    if (!FEdit)
        return;
    const int row = FEdit->Row;
    const bool inserted = FEdit->Inserted;
    FEdit.reset();
    FModified = false;
    FState = dsBrowse;
    // Cancelling an insert removes the blank record and leaves the cursor at the same index, or on
    // the last row; an empty set gets -1.
    if (inserted) {
        emit recordsAboutToBeRemoved(row, 1);
        TRecord::Destroy(FRecords[size_t(row)]);
        FRecords.erase(FRecords.begin() + row);
        emit recordsRemoved(row, 1);
        FCurrent = std::min(row, int(FRecords.size()) - 1);
        FBof = FRecords.empty();
        FEof = FRecords.empty();
        emit stateChanged();
        DoAfterScroll();
    } else {
        emit recordChanged(row);
        emit stateChanged();
    }
}

void TDataSet::Delete()
{
    CheckActive();
    // During an insert, Delete only discards the pending record.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FState == dsEdit)
        Cancel();
    QString refusal = ModifyRefusal();
    if (!refusal.isEmpty())
        throw EZarnError(refusal);
    const TRecord *r = CurrentRecord();
    if (!r)
        throw EZarnError(QStringLiteral("削除するレコードがありません。"));
    // DoDelete runs first; if it raises, the record stays in FRecords.
    DoDelete(*r);
    int row = FCurrent;
    emit recordsAboutToBeRemoved(row, 1);
    TRecord::Destroy(FRecords[size_t(row)]);
    FRecords.erase(FRecords.begin() + row);
    emit recordsRemoved(row, 1);
    // Reads the row that moved up into ROW, so that the cursor lands on the next record rather
    // than on the last one loaded.
    EnsureLoaded(row);
    FCurrent = std::min(row, int(FRecords.size()) - 1);
    FBof = FRecords.empty();
    FEof = FRecords.empty();
    DoAfterScroll();
}

bool TDataSet::CanModifyField(int field) const
{
    return field >= 0 && field < FieldCount() && CanModify() && ColumnWritable(FFields[size_t(field)]->FColumn);
}

bool TDataSet::NumberedByDatabase(int field) const
{
    return field >= 0 && field < FieldCount() && ColumnNumbered(FFields[size_t(field)]->FColumn);
}

// The base class reads no rows and refuses every change with ModifyRefusal's message.
bool TDataSet::DoFetch(int, std::vector<TRecord *> &) { return false; }
TRecord *TDataSet::DoPostInsert(const TRecord &)
{
    throw EZarnError(ModifyRefusal());
}
TRecord *TDataSet::DoPostUpdate(const TRecord &, const TRecord &) { throw EZarnError(ModifyRefusal()); }
void TDataSet::DoDelete(const TRecord &) { throw EZarnError(ModifyRefusal()); }

} // namespace zarn
