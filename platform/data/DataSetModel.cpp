#include "DataSetModel.h"

#include "DataSet.h"

namespace zarn {

TDataSetModel::TDataSetModel(QObject *parent) : QAbstractTableModel(parent) {}
void TDataSetModel::SetDataSet(TDataSet *dataSet)
{
    beginResetModel();
    FDataSet = dataSet;
    endResetModel();
}
int TDataSetModel::rowCount(const QModelIndex &) const { return 0; }
int TDataSetModel::columnCount(const QModelIndex &) const { return 0; }
QVariant TDataSetModel::data(const QModelIndex &, int) const { return {}; }
QVariant TDataSetModel::headerData(int, Qt::Orientation, int) const { return {}; }
Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const { return QAbstractTableModel::flags(index); }
bool TDataSetModel::setData(const QModelIndex &, const QVariant &, int) { return false; }
bool TDataSetModel::canFetchMore(const QModelIndex &) const { return false; }
void TDataSetModel::fetchMore(const QModelIndex &) {}
void TDataSetModel::MoveColumn(int, int) {}
void TDataSetModel::Connect() {}

} // namespace zarn
