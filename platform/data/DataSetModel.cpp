#include "DataSetModel.h"
#include "Waiting.h"

#include "DataSet.h"
#include "platform/ui/Errors.h"

namespace zarn {

TDataSetModel::TDataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void TDataSetModel::SetDataSet(TDataSet *dataSet)
{
    beginResetModel();
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    FDataSet = dataSet;
    FFetchFailed = false;
    if (FDataSet)
        Connect();
    endResetModel();
}

void TDataSetModel::Connect()
{
    TDataSet *d = FDataSet;
    // While the data set's controls are held, records added after the rows shown wait and reach
    // the view in one insertion when the hold ends: a view pays for each insertion it sees.
    connect(d, &TDataSet::recordsAboutToBeInserted, this,
            [this](int first, int count) {
                if (FHeld >= 0 && first >= FHeld) {
                    FHidden = true;
                    return;
                }
                ShowHeldRows();
                FChanging = true;
                beginInsertRows(QModelIndex(), first, first + count - 1);
            });
    connect(d, &TDataSet::recordsInserted, this, [this](int, int) {
        if (FHidden) {
            FHidden = false;
            return;
        }
        endInsertRows();
        FChanging = false;
        if (FHeld >= 0)
            FHeld = FDataSet->LoadedCount();
    });
    connect(d, &TDataSet::recordsAboutToBeRemoved, this, [this](int first, int count) {
        if (FHeld >= 0 && first >= FHeld) {
            FHidden = true;
            return;
        }
        ShowHeldRows();
        beginRemoveRows(QModelIndex(), first, first + count - 1);
    });
    connect(d, &TDataSet::recordsRemoved, this, [this](int, int) {
        if (FHidden) {
            FHidden = false;
            return;
        }
        endRemoveRows();
        if (FHeld >= 0)
            FHeld = FDataSet->LoadedCount();
    });
    connect(d, &TDataSet::controlsEnabled, this, [this](bool enabled) {
        if (enabled) {
            ShowHeldRows();
            FHeld = -1;
        } else if (FDataSet && FDataSet->Active()) {
            FHeld = FDataSet->LoadedCount();
        }
    });
    connect(d, &TDataSet::recordChanged, this, [this](int row) {
        if (row < 0 || row >= rowCount())
            return; // a record not shown (yet)
        int cols = columnCount();
        if (cols > 0)
            emit dataChanged(index(row, 0), index(row, cols - 1));
        emit headerDataChanged(Qt::Vertical, row, row);
    });
    connect(d, &TDataSet::fieldAboutToMove, this, [this](int from, int to) {
        FMoving = beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
        if (!FMoving)
            beginResetModel();
    });
    connect(d, &TDataSet::fieldMoved, this, [this](int, int) {
        if (FMoving)
            endMoveColumns();
        else
            endResetModel();
        FMoving = false;
    });
    connect(d, &TDataSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(d, &TDataSet::reset, this, [this] {
        FFetchFailed = false;
        if (FHeld >= 0)
            FHeld = FDataSet->Active() ? FDataSet->LoadedCount() : 0;
        endResetModel();
    });
    // Only the current record changes state (the pending record is always the current one): a
    // whole-range notice would cost each appended record a pass over every row.
    connect(d, &TDataSet::stateChanged, this, [this] {
        const int row = FDataSet ? FDataSet->CurrentIndex() : -1;
        if (row >= 0 && row < rowCount())
            emit headerDataChanged(Qt::Vertical, row, row);
    });
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !FDataSet || !FDataSet->Active())
        return 0;
    return FHeld >= 0 ? FHeld : FDataSet->LoadedCount();
}

void TDataSetModel::ShowHeldRows()
{
    if (FHeld < 0 || !FDataSet || !FDataSet->Active())
        return;
    const int count = FDataSet->LoadedCount();
    if (count <= FHeld)
        return;
    FChanging = true;
    beginInsertRows(QModelIndex(), FHeld, count - 1);
    FHeld = count;
    endInsertRows();
    FChanging = false;
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !FDataSet)
        return 0;
    return FDataSet->FieldCount();
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !FDataSet || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FDataSet->CellText(index.row(), index.column());
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !FDataSet)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? FDataSet->Fields(section)->DisplayName() : QVariant();
    return section + 1;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && FDataSet && !FReadOnly && FDataSet->CanModifyField(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !FDataSet || FReadOnly)
        return false;
    try {
        // Found by its bookmark: leaving an unchanged new record drops it, which moves the rows
        // below it.
        if (!FDataSet->IsPendingRow(index.row()) && FDataSet->CurrentIndex() != index.row())
            FDataSet->GotoBookmark(FDataSet->BookmarkAt(index.row()));
        FDataSet->Edit();
        FDataSet->Fields(index.column())->SetAsString(value.toString());
        return true;
    } catch (...) {
        HandleException();
        return false;
    }
}

bool TDataSetModel::canFetchMore(const QModelIndex &parent) const
{
    // Not while rows are going in: a slot of rowsInserted may ask for more.
    // Nor while the window's events run during a wait on the database, which holds the connection.
    return !parent.isValid() && FDataSet && FDataSet->Active() && !FDataSet->AllFetched() && !FFetchFailed &&
           !FChanging && !TWaitPump::Pumping();
}

void TDataSetModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        FDataSet->FetchMore(FFetchBatch);
    } catch (...) {
        FFetchFailed = true; // one error box, not one per scroll step
        HandleException();
    }
}

void TDataSetModel::MoveColumn(int from, int to)
{
    if (FDataSet)
        FDataSet->MoveField(from, to);
}

} // namespace zarn
