// The main window's data search and its hooks for the column chooser.
#include "controls/ZarnDBGrid.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Query.h"
#include "platform/ui/Errors.h"
#include "results/DataSearch.h"
#include "results/DataSearchDialog.h"
#include "results/ProgressWindow.h"
#include "results/ColumnChooser.h"
#include "workspace/MainWindow.h"

#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <optional>

namespace
{

// The progress protocol on the progress window as one guarded run, so that a search over all
// records is refused while another long operation runs, and no other starts inside it.
class TRunProgress : public zarn::TProgress
{
public:
    void Start(const QString &caption, int total) override { FRun.emplace(*Form7, caption, total); }
    void Step(int count) override { Form7->StepProgress(count); }
    void End() override { FRun.reset(); }

private:
    std::optional<TForm7::TRun> FRun;
};

void SearchData(TForm1 &form, bool forward)
{
    if (!Form6 || !form.Query1->Active())
        return;
    const zarn::TDataSearchCriteria criteria = Form6->Criteria();
    if (criteria.FindText.isEmpty())
        return;
    TZarnDBGrid *grid = form.DBGrid1;
    const int current = qMax(0, grid->currentIndex().column());
    TRunProgress progress;
    int hit = -1;
    try {
        hit = zarn::SearchData(form.Query1.get(), criteria, current, forward, Form7 ? &progress : nullptr);
    } catch (...) {
        // The record reached stays current.
        grid->FollowDataSet();
        throw;
    }
    grid->FollowDataSet();
    if (hit >= 0)
        form.SelectGridColumn(hit);
}

} // namespace

void TForm1::CreateSearchCommands()
{
    connect(BtnColShow, &QToolButton::clicked, this, [this] { zarn::Guarded([this] { BtnColShowClick(); }); });
    DBGrid1->OnColumnMoved = [this](QObject *sender, int fromIndex, int toIndex) {
        zarn::Guarded([&] { DBGrid1ColumnMoved(sender, fromIndex, toIndex); });
    };
}

void TForm1::FindData()
{
    if (!Form6 || !Query1->Active())
        return;
    if (Form6->exec() != QDialog::Accepted)
        return;
    if (Form6->RdoUp->isChecked())
        SearchDataBackward();
    else
        SearchDataForward();
}

void TForm1::SearchDataForward()
{
    SearchData(*this, true);
}

void TForm1::SearchDataBackward()
{
    SearchData(*this, false);
}

void TForm1::SelectGridColumn(int column)
{
    if (!Query1->Active() || column < 0 || column >= DataSource1->columnCount())
        return;
    DBGrid1->FollowDataSet();
    const int row = Query1->CurrentIndex();
    if (row < 0 || row >= DataSource1->rowCount())
        return;
    DBGrid1->setCurrentIndex(DataSource1->index(row, column));
}

void TForm1::BtnColShowClick()
{
    if (!Form8)
        return;
    if (!Form8->isVisible()) {
        // Positions and sizes are the windows' outer bounds, frames included, as the main window's
        // bounds are. Before its first show the chooser has no frame yet: it is taken to be as the
        // main window's, both being ordinary sizeable windows.
        const QRect main = frameGeometry();
        auto margins = [](const QWidget *w) {
            const QRect f = w->frameGeometry(), g = w->geometry();
            return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                            f.bottom() - g.bottom());
        };
        QMargins frame = margins(Form8);
        if (Form8->frameGeometry() == Form8->geometry())
            frame = margins(this);
        const int cw = Form8->width() + frame.left() + frame.right();
        const int frameHeight = frame.top() + frame.bottom();
        const QRect screenRect = screen() ? screen()->geometry() : QRect();
        const int l = main.left() - screenRect.left();
        const int sw = screenRect.width();
        if (l + main.width() + cw < sw) {
            Form8->move(main.left() + main.width(), main.top());
            Form8->resize(Form8->width(), main.height() - frameHeight);
        } else if (l - cw >= 0) {
            Form8->move(main.left() - cw, main.top());
            Form8->resize(Form8->width(), main.height() - frameHeight);
        } else {
            Form8->move(main.left() + main.width() - cw, main.top() + 30);
        }
    }
    Form8->show();
    Form8->raise();
    Form8->activateWindow();
}

void TForm1::DBGrid1ColumnMoved(QObject *sender, int fromIndex, int toIndex)
{
    Q_UNUSED(sender);
    Q_UNUSED(fromIndex);
    Q_UNUSED(toIndex);
    if (Form8)
        Form8->LoadColumnList();
}
