/*
 * Shows the result grid's columns as a list, ticked for each visible one, and hides or shows a
 * grid column as soon as its tick changes. Each show rebuilds the list from the grid through
 * LoadColumnList, and FLoading stops the ticks set by code from reaching the grid again through
 * itemChanged. Key presses on the list pass through eventFilter to ListColKeyDown, which runs the
 * column-name search kept in FFindText, the jump to a column, or hides the window. The global
 * Form8 is set before FormCreate loads the settings and is cleared by the destructor after
 * FormDestroy saves them.
 */
#include "results/ColumnChooser.h"

#include "controls/ZarnDBGrid.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/sql/SqlText.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/DataSearch.h"
#include "workspace/MainWindow.h"

#include "ui_ColumnChooser.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>

// The live chooser; the destructor clears it only while it still points at the instance being
// destroyed.
TForm8 *Form8 = nullptr;

namespace
{

// The grid's column count and the field name of column K.
int GridColumnCount()
{
    // Zero while the main window or its grid model is missing, so every loop bounded by it runs no
    // times.
    return Form1 && Form1->DBGrid1->model() ? Form1->DBGrid1->model()->columnCount() : 0;
}

QString GridFieldName(int k)
{
    // Reached only for K below a nonzero GridColumnCount, so Form1 and the model exist here;
    // columns past the data set's fields take the header text.
    zarn::TDataSet *data = Form1->DBGrid1->DataSet();
    if (data && k < data->FieldCount())
        return data->Fields(k)->FieldName();
    return Form1->DBGrid1->model()->headerData(k, Qt::Horizontal).toString();
}

// The list's rows: at least 15 pixels high, and as high as a line of the font with a pixel to
// spare above and below, so that the strokes of a kanji keep clear of the row above.
class TChooserRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Example: a 13-pixel line gives qMax(15, 15) = 15, and an 18-pixel line gives 20.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     qMax(15, option.fontMetrics.height() + 2));
    }
};

} // namespace

// A tool window of the main window: it stays above its owner.
TForm8::TForm8(QWidget *parent) : QWidget(parent, Qt::Tool), ui(new Ui::TForm8)
{
    // The settings loader below reaches this window through Form8, as it does later on.
    Form8 = this;
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    BtnAllSel = ui->BtnAllSel;
    BtnAllClr = ui->BtnAllClr;
    ListCol = ui->ListCol;
    StatusBar1 = ui->StatusBar1;
    StatusBar1->setSizeGripEnabled(true);
    BtnAllSel->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    BtnAllClr->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPixelSize(15);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    ListCol->setFont(font);
    ListCol->setItemDelegate(new TChooserRowDelegate(ListCol));
    ListCol->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets eventFilter see the list's key presses before the list acts on them.
    ListCol->installEventFilter(this);
    connect(ListCol, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { zarn::Guarded([&] { ListColClickCheck(item); }); });
    connect(ListCol, &QListWidget::itemDoubleClicked, this,
            [this] { zarn::Guarded([&] { ListColDblClick(); }); });
    connect(BtnAllSel, &QToolButton::clicked, this, [this] { zarn::Guarded([&] { BtnAllSelClick(); }); });
    connect(BtnAllClr, &QToolButton::clicked, this, [this] { zarn::Guarded([&] { BtnAllClrClick(); }); });
    // Runs after the ui is set up, because the settings loader may resize and show this window.
    zarn::Guarded([this] { FormCreate(); });
}

TForm8::~TForm8()
{
    zarn::Guarded([this] { FormDestroy(); });
    delete ui;
    if (Form8 == this)
        Form8 = nullptr;
}

void TForm8::FormCreate()
{
    FFindText.clear();
    if (!Form1)
        return;
    // Size, and placed and shown when it was open at the last exit.
    Form1->LoadColChooserSettings();
    // Visible only when the loader showed the window, and then the main window's column-show
    // command runs too.
    if (isVisible())
        Form1->BtnColShowClick();
}

void TForm8::FormDestroy()
{
    if (Form1 && Form8 == this)
        Form1->SaveColChooserSettings();
}

void TForm8::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Rebuilt on every show, so the list follows grid changes made while the window was hidden.
    zarn::Guarded([this] { LoadColumnList(); });
}

void TForm8::LoadColumnList()
{
    // Without this, each setCheckState below would reach ListColClickCheck and hide or show a grid
    // column.
    FLoading = true;
    ListCol->clear();
    const int count = GridColumnCount();
    for (int i = 0; i < count; ++i) {
        // Example: grid column 4 named NAME reads "005  NAME".
        auto *item = new QListWidgetItem(QString::asprintf("%03d", i + 1) + QStringLiteral("  ") + GridFieldName(i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Form1->DBGrid1->isColumnHidden(i) ? Qt::Unchecked : Qt::Checked);
        ListCol->addItem(item);
    }
    FLoading = false;
}

void TForm8::ListColClickCheck(QListWidgetItem *item)
{
    if (FLoading || !item || !Form1)
        return;
    // The row is the grid column, as LoadColumnList builds it; the range check covers a grid that
    // has shrunk since.
    const int i = ListCol->row(item);
    if (i >= 0 && i < GridColumnCount())
        Form1->DBGrid1->setColumnHidden(i, item->checkState() != Qt::Checked);
}

void TForm8::ShowAll(bool visible)
{
    if (!Form1)
        return;
    FLoading = true;
    // qMin covers a list and a grid that differ in length.
    const int count = qMin(ListCol->count(), GridColumnCount());
    for (int i = 0; i < count; ++i) {
        ListCol->item(i)->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
        Form1->DBGrid1->setColumnHidden(i, !visible);
    }
    FLoading = false;
}

void TForm8::BtnAllSelClick()
{
    ShowAll(true);
}

void TForm8::BtnAllClrClick()
{
    ShowAll(false);
}

int TForm8::CurrentEntry() const
{
    // The list puts its cursor on the first entry when it takes the focus; only a chosen (selected)
    // entry counts as current.
    QListWidgetItem *item = ListCol->currentItem();
    // -1 when nothing is selected, so FindNextColumn starts at entry 0 and FindPrevColumn finds
    // nothing.
    return item && item->isSelected() ? ListCol->row(item) : -1;
}

void TForm8::ListColDblClick()
{
    const int i = CurrentEntry();
    // A double-click or Enter on an unticked, hidden column does nothing.
    if (i < 0 || !Form1 || ListCol->item(i)->checkState() != Qt::Checked)
        return;
    Form1->SelectGridColumn(i);
}

void TForm8::ListColKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    // Without the keypad flag, keypad Enter matches the NoModifier case.
    shift &= ~Qt::KeypadModifier;
    if (shift == Qt::ControlModifier && key == Qt::Key_F)
        FindColumn();
    else if (shift == Qt::NoModifier && key == Qt::Key_F3)
        FindNextColumn();
    else if (shift == Qt::ShiftModifier && key == Qt::Key_F3)
        FindPrevColumn();
    else if (shift == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter))
        ListColDblClick();
    else if (shift == Qt::NoModifier && key == Qt::Key_Escape)
        hide();
    else
        return;
    // Zero tells eventFilter that the key was handled; an unmatched key returns earlier and keeps
    // its value.
    key = 0;
}

bool TForm8::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListCol && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        int key = keyEvent->key();
        zarn::Guarded([&] { ListColKeyDown(key, keyEvent->modifiers()); });
        // True keeps the handled key from the list.
        if (key == 0)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm8::FindColumn()
{
    // The dialog opens with the last search text; Cancel leaves FFindText unchanged.
    QString answer = FFindText;
    if (!zarn::TPrompt::Instance().InputQuery(QStringLiteral("列名検索ダイアログ"),
                                              QStringLiteral("検索する列名を入力してください。(一部分可)"), answer))
        return;
    FFindText = zarn::TrimControls(answer);
    FindNextColumn();
}

void TForm8::MakeCurrent(int index)
{
    ListCol->setCurrentRow(index);
    // The entry before the hit stands at the top, so the hit shows with one line of context.
    ListCol->scrollToItem(ListCol->item(qMax(0, index - 1)), QAbstractItemView::PositionAtTop);
}

void TForm8::FindNextColumn()
{
    const QString pattern = zarn::AnsiUpperCase(FFindText);
    if (pattern.isEmpty())
        return;
    // Searches only below the current entry, with no wrap to the top.
    for (int i = CurrentEntry() + 1; i < ListCol->count(); ++i)
        if (zarn::AnsiUpperCase(ListCol->item(i)->text()).contains(pattern)) {
            MakeCurrent(i);
            return;
        }
}

void TForm8::FindPrevColumn()
{
    const QString pattern = zarn::AnsiUpperCase(FFindText);
    if (pattern.isEmpty())
        return;
    const int current = CurrentEntry();
    for (int i = current - 1; i >= 0; --i)
        if (zarn::AnsiUpperCase(ListCol->item(i)->text()).contains(pattern)) {
            MakeCurrent(i);
            return;
        }
}
