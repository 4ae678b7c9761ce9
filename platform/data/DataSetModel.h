#pragma once
#include <QAbstractTableModel>
#include <QPointer>

namespace zarn {

class TDataSet;

// Table model over a data set for the result grid: column k shows field k, row r record r. Rows
// arrive on demand as the view scrolls (canFetchMore/fetchMore). Editing a cell edits the record
// through the data set (Edit + SetAsString; the record is posted when the current record moves).
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject *parent = nullptr);

    // The data set shown; null shows nothing.
    void SetDataSet(TDataSet *dataSet);
    TDataSet *DataSet() const { return FDataSet; }
    // Rows fetched per fetchMore.
    int FetchBatch() const { return FFetchBatch; }
    void SetFetchBatch(int rows) { FFetchBatch = rows; }
    // When set, no cell is editable whatever the data set allows (the grid's read-only switch).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole/EditRole: the field's text (empty for NULL).
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Horizontal: the field's display name; vertical: the record number.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Sets the field's text in the record (moving the data set there and starting an edit).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Moves field FROM to position TO in the data set (a grid column move).
    void MoveColumn(int from, int to);

private:
    void Connect();
    void ShowHeldRows();

    QPointer<TDataSet> FDataSet;
    int FFetchBatch = 256;
    bool FReadOnly = false;
    bool FFetchFailed = false;
    bool FMoving = false;
    bool FChanging = false;
    int FHeld = -1;       // rows shown while the data set's controls are held; -1 when not held
    bool FHidden = false; // the change under way is not shown
};

} // namespace zarn
