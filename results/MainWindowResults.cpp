// The main window's result grid: its display marks, popup commands, status of the current cell,
// wheel, the column lock and the hooks of the record commands.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"
#include "results/ColumnChooser.h"
#include "results/FetchRecords.h"
#include "results/ProgressWindow.h"
#include "workspace/MainWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyle>

namespace
{

// The fixed cells' colour while the column lock is on.
const char *LockedHeaderSheet = "QHeaderView::section { background-color: #FF00FF; }";

} // namespace

void TForm1::CreateResultCommands()
{
    DBGrid1->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers shift) {
        GuardedData([&] { DBGrid1KeyDown(key, shift); });
    };
    // Storing, deleting and moving records from the grid: a lost session goes the one lost-connection way.
    DBGrid1->OnDataWork = [this](const std::function<void()> &work) {
        return GuardedData([&] {
            zarn::TWaitPump alive(KeepAliveWhileWaiting);
            work();
        });
    };
    DBGrid1->OnCellClick = [this](QObject *, int column) {
        GuardedData([&] { DBGrid1CellClick(column); });
    };
    DBGrid1->OnDrawColumnCell = [this](QObject *, QPainter *canvas, const QRect &rect, int dataCol,
                                       const QModelIndex &index, TGridDrawState state) {
        zarn::Guarded([&] { DBGrid1DrawColumnCell(canvas, rect, dataCol, index.row(), int(state)); });
    };
    DBGrid1->OnColEnter = [this](QObject *) { GuardedData([this] { DBGrid1ColEnter(); }); };
    // A step that failed (a pending record that cannot be stored) is not tried again by the grid.
    DBGrid1->OnMouseWheelUp = [this](QObject *, Qt::KeyboardModifiers, const QPoint &, bool &handled) {
        if (!GuardedData([&] { DBGrid1MouseWheelUp(handled); }))
            handled = true;
    };
    DBGrid1->OnMouseWheelDown = [this](QObject *, Qt::KeyboardModifiers, const QPoint &, bool &handled) {
        if (!GuardedData([&] { DBGrid1MouseWheelDown(handled); }))
            handled = true;
    };
    // Ctrl+End reads the rest of the result under the progress window, where STOP ends it.
    DBGrid1->OnFetchAll = [this](QObject *, bool &done) {
        done = !(Form7 && Form7->RefuseWhileBusy()) &&
               GuardedData([this] { zarn::FetchAllRecords(Query1.get(), RecordOpsEnv().Progress); });
    };
    // Long loops move the query record by record: the panel follows once they let events run.
    connect(Query1.get(), &zarn::TDataSet::afterScroll, this, [this] {
        if (FRecordPanelQueued)
            return;
        FRecordPanelQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FRecordPanelQueued = false;
                GuardedData([this] { Query1AfterScroll(); });
            },
            Qt::QueuedConnection);
    });

    // The menu inverts a checkable item's mark itself before its handler runs.
    connect(PopRSpc, &QAction::triggered, this, [this] { GuardedData([this] { PopRSpcClick(); }); });
    connect(PopNULL, &QAction::triggered, this, [this] { GuardedData([this] { PopNULLClick(); }); });
    connect(PopCName, &QAction::triggered, this, [this] { GuardedData([this] { PopCNameClick(); }); });
    connect(PopCData, &QAction::triggered, this, [this] { GuardedData([this] { PopCDataClick(); }); });
    connect(PopWhere, &QAction::triggered, this, [this] { GuardedData([this] { PopWhereClick(); }); });
    connect(PopDatCopy, &QAction::triggered, this, [this] { GuardedData([this] { PopDatCopyClick(); }); });
    connect(ChkLock, &QCheckBox::clicked, this, [this] { GuardedData([this] { ChkLockClick(); }); });
}

// ---- Display marks.

void TForm1::UpdateGridTextMetrics()
{
    const QFontMetrics metrics(DBGrid1->font());
    FSysDat.CharHeight = metrics.height();
    FSysDat.UnderscoreWidth = metrics.horizontalAdvance(QLatin1Char('_'));
    FSysDat.MarkHeight = FSysDat.CharHeight / 6;
}

void TForm1::DBGrid1DrawColumnCell(QPainter *canvas, const QRect &rect, int dataCol, int row, int state)
{
    if (!Query1->Active() || dataCol < 0 || dataCol >= Query1->FieldCount())
        return;
    const bool selected = state & gdSelected;
    const int top = rect.top();
    const int height = rect.height();
    // Where the view's own drawing puts the text: the marks line up with it.
    const int textLeft =
        rect.left() + DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGrid1) + 1;
    canvas->setClipRect(rect);
    canvas->setFont(DBGrid1->font());

    if (Query1->CellIsNull(row, dataCol)) {
        if (!FSysDat.ShowNull)
            return;
        canvas->setPen(selected ? DBGrid1->palette().color(QPalette::HighlightedText) : QColor(Qt::blue));
        const QRect box(textLeft, top + (height - FSysDat.CharHeight) / 2, rect.right() - textLeft + 1,
                        FSysDat.CharHeight);
        canvas->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("(NULL)"));
        canvas->setPen(Qt::black);
        return;
    }

    if (!FSysDat.ShowTrailSpace)
        return;
    // Every character column, long text included; a fixed-length one only where the database
    // keeps its values as stored: padded to the length, its marks would say nothing.
    const zarn::TFieldType type = Query1->Fields(dataCol)->DataType();
    if (!zarn::FieldTypeTraits(type).Text ||
        (type == zarn::ftFixedChar && (!ODBC->Connected() || ODBC->Traits().PadsFixedLength())))
        return;
    const QString text = Query1->CellText(row, dataCol);
    if (text.isEmpty() || text.back() != QLatin1Char(' '))
        return;
    qsizetype visible = text.size();
    while (visible > 0 && text.at(visible - 1) == QLatin1Char(' '))
        --visible;
    const qsizetype spaces = text.size() - visible;
    const int width = visible ? canvas->fontMetrics().horizontalAdvance(text.left(visible)) : 0;

    canvas->setPen(selected ? DBGrid1->palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    const int mark = FSysDat.MarkHeight;
    const int underscore = FSysDat.UnderscoreWidth;
    int x = textLeft - 2 + width;
    const int y = top + FSysDat.CharHeight + (height - FSysDat.CharHeight) / 2 - 2;
    for (qsizetype i = 0; i < spaces && x <= rect.right(); ++i) {
        x += 2;
        canvas->drawLine(x, y, x, y - mark);
        canvas->drawLine(x, y, x + underscore, y);
        canvas->drawLine(x + underscore, y, x + underscore, y - mark);
        x += underscore;
    }
}

void TForm1::PopRSpcClick()
{
    FSysDat.ShowTrailSpace = PopRSpc->isChecked();
    DBGrid1->viewport()->update();
}

void TForm1::PopNULLClick()
{
    FSysDat.ShowNull = PopNULL->isChecked();
    DBGrid1->viewport()->update();
}

// ---- Popup commands into the SQL editor.

namespace
{

// The grid's selected field of Query1's current record, or null.
const zarn::TField *CurrentField(TForm1 &form)
{
    if (!form.Query1->Active() || form.Query1->FieldCount() == 0)
        return nullptr;
    const int column = form.DBGrid1->currentIndex().isValid() ? form.DBGrid1->currentIndex().column() : 0;
    return column < form.Query1->FieldCount() ? form.Query1->Fields(column) : nullptr;
}

} // namespace

void TForm1::PopCNameClick()
{
    if (const zarn::TField *field = CurrentField(*this))
        Memo->ReplaceSelection(zarn::OneLineText(field->DisplayName()));
}

void TForm1::PopCDataClick()
{
    if (const zarn::TField *field = CurrentField(*this))
        Memo->ReplaceSelection(zarn::OneLineText(field->AsString()));
}

void TForm1::PopWhereClick()
{
    const zarn::TField *field = CurrentField(*this);
    if (!field)
        return;
    // A comment line for the user to edit; the value is not quoted for SQL. A line break in the
    // name or the value would end the comment and leave the rest as a statement line: it becomes a
    // blank.
    const QString text = zarn::OneLineText(QStringLiteral("--") + field->DisplayName() +
                                           QStringLiteral(" = '") + field->AsString() + QLatin1Char('\''));
    const int row = Memo->CaretRow();
    if (row + 1 < Memo->LineCount())
        Memo->InsertLine(row + 1, text);
    else
        Memo->AddLine(text);
}

// ---- Status of the current cell, wheel.

void TForm1::DBGrid1ColEnter()
{
    Query1AfterScroll();
}

void TForm1::Query1AfterScroll()
{
    // An empty result keeps "0/0".
    if (!Query1->Active() || Query1->CurrentIndex() < 0)
        return;
    const int column = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column() : 0;
    SetStatusText(1, QString::number(Query1->RecNo()) + QLatin1Char('/') + QString::number(column + 1));
}

void TForm1::DBGrid1MouseWheelUp(bool &handled)
{
    Q_UNUSED(handled);
    if (Query1->Active() && !Query1->Bof()) {
        Query1->Prior();
        DBGrid1->FollowDataSet();
        DBGrid1->viewport()->update();
    }
}

void TForm1::DBGrid1MouseWheelDown(bool &handled)
{
    Q_UNUSED(handled);
    if (Query1->Active() && !Query1->Eof()) {
        Query1->Next();
        DBGrid1->FollowDataSet();
        DBGrid1->viewport()->update();
    }
}

// ---- Column lock.

void TForm1::ChkLockClick()
{
    QPalette caption = ChkLock->palette();
    if (ChkLock->isChecked()) {
        DBGrid1->horizontalHeader()->setStyleSheet(QString::fromLatin1(LockedHeaderSheet));
        DBGrid1->verticalHeader()->setStyleSheet(QString::fromLatin1(LockedHeaderSheet));
        caption.setColor(QPalette::WindowText, clFuchsia);
        ChkLock->setPalette(caption);
        return;
    }
    const int columns = DataSource1->columnCount();
    for (int c = 0; c < columns; ++c)
        DBGrid1->showColumn(c);
    DBGrid1->horizontalHeader()->setStyleSheet(QString());
    DBGrid1->verticalHeader()->setStyleSheet(QString());
    ChkLock->setPalette(QPalette());
    if (Form8)
        Form8->LoadColumnList();
    FColInfList.clear();
}

void TForm1::CaptureColumnLock()
{
    if (!ChkLock->isChecked())
        return;
    FColInfList.clear();
    if (!ODBC->Connected())
        return;
    QStringList names;
    const int columns = Query1->Active() ? Query1->FieldCount() : 0;
    for (int c = 0; c < columns; ++c) {
        const QString &name = Query1->Fields(c)->FieldName();
        if (DBGrid1->isColumnHidden(c) || name.isEmpty())
            continue;
        FColInfList.append(TColInf{DBGrid1->columnWidth(c), name});
        names.append(name);
    }
    SetStatusText(8, QStringLiteral("列固定:") + names.join(QLatin1Char(',')));
}

void TForm1::RestoreColumnLock()
{
    if (FColInfList.isEmpty() || !ODBC->Connected() || !Query1->Active())
        return;
    // Fields move with their columns; widths and visibility are set once at the end, so the grid
    // lays itself out once.
    const int columns = Query1->FieldCount();
    QList<int> widths;
    QList<bool> shown;
    for (int c = 0; c < columns; ++c) {
        widths.append(DBGrid1->columnWidth(c));
        shown.append(!DBGrid1->isColumnHidden(c));
    }
    DBGrid1->setUpdatesEnabled(false);
    int place = 0;
    for (const TColInf &locked : std::as_const(FColInfList)) {
        for (int c = place; c < columns; ++c) {
            if (Query1->Fields(c)->FieldName() != locked.FieldName)
                continue;
            widths[c] = locked.Width;
            shown[c] = true;
            if (c != place) {
                DataSource1->MoveColumn(c, place);
                widths.move(c, place);
                shown.move(c, place);
            }
            ++place;
        }
    }
    for (int c = place; c < columns; ++c)
        shown[c] = false;
    for (int c = 0; c < columns; ++c) {
        if (shown[c])
            DBGrid1->showColumn(c);
        DBGrid1->setColumnWidth(c, widths[c]);
        if (!shown[c])
            DBGrid1->hideColumn(c);
    }
    DBGrid1->setUpdatesEnabled(true);
}
