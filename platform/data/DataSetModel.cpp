#include "DataSetModel.h"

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
    connect(d, &TDataSet::recordsAboutToBeInserted, this,
            [this](int first, int count) {
                FChanging = true;
                beginInsertRows(QModelIndex(), first, first + count - 1);
            });
    connect(d, &TDataSet::recordsInserted, this, [this](int, int) {
        endInsertRows();
        FChanging = false;
    });
    connect(d, &TDataSet::recordsAboutToBeRemoved, this,
            [this](int first, int count) { beginRemoveRows(QModelIndex(), first, first + count - 1); });
    connect(d, &TDataSet::recordsRemoved, this, [this](int, int) { endRemoveRows(); });
    connect(d, &TDataSet::recordChanged, this, [this](int row) {
        int cols = columnCount();
        if (cols > 0 && row >= 0 && row < rowCount())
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
        endResetModel();
    });
    connect(d, &TDataSet::stateChanged, this, [this] {
        if (rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    });
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !FDataSet || !FDataSet->Active())
        return 0;
    return FDataSet->LoadedCount();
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
    if (index.isValid() && FDataSet && !FReadOnly && FDataSet->CanModify())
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
    return !parent.isValid() && FDataSet && FDataSet->Active() && !FDataSet->AllFetched() && !FFetchFailed &&
           !FChanging;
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
