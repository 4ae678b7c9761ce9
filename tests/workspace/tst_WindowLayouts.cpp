// Every window of the program at its default size, with the program's own fonts: no label, button,
// check box, radio button, group title, column title or table cell is cut, and no two of them (nor
// the boxes beside them) overlap; then the windows filled from real databases.
#include "platform/ui/Application.h"
#include "browsers/TableInfoWindow.h"
#include "controls/CtrlGrid.h"
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "results/ColumnChooser.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/AppWindows.h"
#include "workspace/MainWindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace
{

// Builds a label for messages: the widget's object name, or its class name when it has none,
// prefixed by the nearest named ancestor inside the same window whose name doesn't start with
// "qt_". At most one ancestor is added, e.g. "Panel1/QLabel".
QString Name(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            name = p->objectName() + QLatin1Char('/') + name;
            break;
        }
    return name;
}

QString Plain(QString text)
{
    // Drops each ampersand that is not followed by another, so widths are measured on the drawn
    // text: "&File" gives "File", and "A&&B" gives "A&B" because only the second ampersand
    // matches.
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

// Part of a compound control (a combo box's edit, a list's header or scroll bar, a tab bar).
bool Inner(const QWidget *w, const QWidget *window)
{
    // Walks up to, but not including, the window. A combo box, spin box, scroll area (list and
    // table views are scroll areas) or tab bar among the ancestors marks W as a part of that
    // control.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p) ||
            qobject_cast<const QAbstractScrollArea *>(p) || qobject_cast<const QTabBar *>(p))
            return true;
    return false;
}

// Not moved out of sight beyond an edge of one of its parents (a panel shown partly by design).
bool Shown(const QWidget *w, const QWidget *window)
{
    // W's rectangle is tested against each ancestor from its parent up to and including the
    // window. Lying wholly outside any one of them makes W count as out of sight, even if it meets
    // the others.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!QRect(w->mapTo(p, QPoint(0, 0)), w->size()).intersects(p->rect()))
            return false;
        if (p == window)
            break;
    }
    return true;
}

// The one line of TEXT drawn in RECT with the vertical alignment ALIGN: its ink lies inside RECT.
bool InkFits(const QFontMetrics &fm, const QString &text, const QRect &rect, Qt::Alignment align)
{
    // Puts the line where the alignment would: at the top by default, centred by the font's full
    // height, or flush with the bottom. E.g. a 20-pixel rect at y=0 with a 16-pixel font gives a
    // top of 2.
    int top = rect.top();
    if (align & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - fm.height()) / 2;
    else if (align & Qt::AlignBottom)
        top = rect.bottom() + 1 - fm.height();
    // tightBoundingRect is relative to the baseline, so top + ascent moves the ink to its drawn
    // place. Only the vertical extent is compared here, and callers check the width.
    const QRect ink = fm.tightBoundingRect(text).translated(0, top + fm.ascent());
    return ink.top() >= rect.top() && ink.bottom() <= rect.bottom();
}

QRect GroupLabelRect(const QGroupBox *g)
{
    // Fills a group-box style option from G's title, alignment, checkability and flatness, then
    // asks G's style for the label sub-control rectangle in G's coordinates.
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
}

// What is wrong with the visible controls of WINDOW as it is now.
QStringList Problems(QWidget *window)
{
    QStringList out;
    // Controls collected here are checked, after the loop, for lying inside their parents and for
    // overlapping each other.
    QList<QWidget *> items;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Widgets of another top-level window, such as an owned dialog, and widgets hidden
        // relative to this window are skipped.
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        // Column titles.
        if (auto *h = qobject_cast<QHeaderView *>(w); h && h->orientation() == Qt::Horizontal) {
            // A visible section needs its title's advance plus the style's header margin on both
            // sides; e.g. a 50-pixel title with a margin of 4 needs 58.
            const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            for (int i = 0; i < h->count(); ++i) {
                if (h->isSectionHidden(i))
                    continue;
                const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
                const int need = h->fontMetrics().horizontalAdvance(text) + 2 * margin;
                if (!text.isEmpty() && h->sectionSize(i) < need)
                    out << QString("%1 column title \"%2\" cut: %3 wide, needs %4")
                               .arg(Name(h->parentWidget()), text)
                               .arg(h->sectionSize(i))
                               .arg(need);
            }
        }
        // Cells: each shows its one line of text whole, unless its column is as wide as a result
        // column may be made (300 pixels) and the value longer still.
        if (auto *v = qobject_cast<QTableView *>(w); v && v->model()) {
            const QAbstractItemModel *m = v->model();
            // Only the first 60 rows are examined. Rows scrolled out of the viewport are skipped
            // by the intersects test below.
            for (int r = 0; r < qMin(m->rowCount(), 60); ++r)
                for (int c = 0; c < m->columnCount(); ++c) {
                    const QModelIndex index = m->index(r, c);
                    const QString text = m->data(index).toString();
                    const QRect cell = v->visualRect(index);
                    if (v->isColumnHidden(c) || text.isEmpty() || text.contains(QLatin1Char('\n')) ||
                        !cell.intersects(v->viewport()->rect()) || v->columnWidth(c) >= 300)
                        continue;
                    // The view's size hint for the index is compared with the cell's visual width.
                    const int need = v->sizeHintForIndex(index).width();
                    if (need > cell.width())
                        out << QString("%1 cell %2,%3 \"%4\" cut: %5 wide, needs %6")
                                   .arg(Name(v))
                                   .arg(r)
                                   .arg(c)
                                   .arg(text)
                                   .arg(cell.width())
                                   .arg(need);
                }
        }
        // The header and cell checks come before this skip because a header is itself a part of
        // its view, which is a scroll area, and would never reach them afterwards.
        if (Inner(w, window) || !Shown(w, window))
            continue;
        // A status bar keeps its own height; the window's spare height goes elsewhere.
        if (auto *bar = qobject_cast<QStatusBar *>(w); bar && bar->height() > bar->sizeHint().height() + 2)
            out << QString("%1 %2 high, needs %3")
                       .arg(Name(bar))
                       .arg(bar->height())
                       .arg(bar->sizeHint().height());
        const QFontMetrics fm = w->fontMetrics();
        const QString name = Name(w);
        // Every label is kept for the overlap checks. Only a plain single line is measured: empty,
        // word-wrapped, multi-line and rich-text labels skip the text checks.
        if (auto *l = qobject_cast<QLabel *>(w)) {
            items << w;
            const QString text = Plain(l->text());
            if (text.isEmpty() || l->wordWrap() || text.contains(QLatin1Char('\n')) ||
                Qt::mightBeRichText(text))
                continue;
            // contentsRect leaves out the frame, and the label's own margin is taken off all four
            // sides.
            const QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            if (fm.horizontalAdvance(text) > r.width())
                out << QString("%1 \"%2\" cut: %3 wide, needs %4")
                           .arg(name, text)
                           .arg(r.width())
                           .arg(fm.horizontalAdvance(text));
            if (!InkFits(fm, text, r, l->alignment()))
                out << QString("%1 \"%2\" cut: %3 high").arg(name, text).arg(r.height());
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            items << w;
            const QString text = Plain(b->text());
            if (text.isEmpty())
                continue;
            int need = 0;
            if (auto *t = qobject_cast<QToolButton *>(w)) {
                // Glyph and caption with two pixels to spare on each side.
                need = fm.horizontalAdvance(text) + 4;
                // Only an icon beside the text adds width: its width plus a 4-pixel gap.
                if (!t->icon().isNull() && t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                    need += t->iconSize().width() + 4;
                if (!InkFits(fm, text, t->rect(), Qt::AlignVCenter))
                    out << QString("%1 \"%2\" cut: %3 high").arg(name, text).arg(b->height());
            } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
                // A check box or radio button is judged by its own size hint. Its height only has
                // to reach the smaller of that hint and the font height, so a box shorter than its
                // hint passes while a line still fits.
                need = b->sizeHint().width();
                if (b->height() < qMin(b->sizeHint().height(), fm.height()))
                    out << QString("%1 \"%2\" cut: %3 high").arg(name, text).arg(b->height());
            } else {
                const QStyle *s = b->style();
                // A push button needs the text advance plus the style's button margin and twice
                // its frame width, plus the icon width and a 4-pixel gap when there is an icon.
                need = fm.horizontalAdvance(text) + s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                       2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
                if (!b->icon().isNull())
                    need += b->iconSize().width() + 4;
                if (!InkFits(fm, text, b->rect(), Qt::AlignVCenter))
                    out << QString("%1 \"%2\" cut: %3 high").arg(name, text).arg(b->height());
            }
            if (need > b->width())
                out << QString("%1 \"%2\" cut: %3 wide, needs %4").arg(name, text).arg(b->width()).arg(need);
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            items << w;
            const QRect label = GroupLabelRect(g);
            // The title is cut when its rectangle leaves the group box or is narrower than the
            // title's bounding width.
            if (!g->title().isEmpty() &&
                (!g->rect().contains(label) || label.width() < fm.boundingRect(Plain(g->title())).width()))
                out << QString("%1 title \"%2\" cut: %3,%4 %5x%6 in %7x%8")
                           .arg(name, g->title())
                           .arg(label.x())
                           .arg(label.y())
                           .arg(label.width())
                           .arg(label.height())
                           .arg(g->width())
                           .arg(g->height());
            // Only direct children are checked, since deeper widgets sit inside them. Each visible
            // child must stay clear of the title and inside the box inset by one pixel.
            for (QWidget *c : g->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (!c->isVisibleTo(window))
                    continue;
                if (!g->title().isEmpty() && c->geometry().intersects(label))
                    out << QString("%1 lies over the title of %2 (%3,%4 %5x%6)")
                               .arg(Name(c), name)
                               .arg(label.x())
                               .arg(label.y())
                               .arg(label.width())
                               .arg(label.height());
                if (!g->rect().adjusted(1, 1, -1, -1).contains(c->geometry()))
                    out << QString("%1 lies over the frame of %2").arg(Name(c), name);
            }
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            items << w;
            // The program's own text in a box shows whole, not scrolled.
            const int need = fm.horizontalAdvance(e->text()) + 8;
            if (!e->text().isEmpty() && need > e->width())
                out << QString("%1 \"%2\" scrolled: %3 wide, needs %4")
                           .arg(name, e->text())
                           .arg(e->width())
                           .arg(need);
        } else if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) {
            // Combo and spin boxes are not measured; they only take part in the containment and
            // overlap checks.
            items << w;
        }
    }
    // Inside every parent up to the window, and apart from each other.
    for (QWidget *w : items) {
        // Each control is mapped into each ancestor up to the window. The first ancestor that does
        // not wholly hold it is reported and the walk stops, so a control gives at most one such
        // message.
        for (QWidget *p = w->parentWidget(); p && p != window->parentWidget(); p = p->parentWidget()) {
            const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
            if (!p->rect().contains(r)) {
                out << QString("%1 cut at the edge of %2").arg(Name(w), Name(p));
                break;
            }
            if (p == window)
                break;
        }
    }
    // Each unordered pair is compared once, in window coordinates. A pair where one contains the
    // other, such as a group box and its control, is skipped.
    for (int i = 0; i < items.size(); ++i)
        for (int j = i + 1; j < items.size(); ++j) {
            QWidget *a = items[i];
            QWidget *b = items[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect ra(a->mapTo(window, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(window, QPoint(0, 0)), b->size());
            const QRect both = ra.intersected(rb);
            // Neighbouring tool buttons share their edge pixel.
            if (both.width() > 1 && both.height() > 1)
                out << QString("%1 and %2 overlap").arg(Name(a), Name(b));
        }
    return out;
}

// The problems of WINDOW with each page of each of its tab widgets shown.
QStringList AllPages(QWidget *window)
{
    // The window is checked as it stands, then again with each page of each tab widget made
    // current.
    QStringList out = Problems(window);
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Processing events lets the new page be shown and laid out before it is measured.
            QCoreApplication::processEvents();
            out << Problems(window);
        }
        // The page that was current is restored, and repeated messages from the pages checked
        // twice are merged below.
        tabs->setCurrentIndex(current);
    }
    out.removeDuplicates();
    return out;
}

} // namespace

// The test slots run in the order declared. The program home made in initTestCase serves every
// test and is stopped and deleted in cleanupTestCase.
class TestWindowLayouts : public QObject
{
    Q_OBJECT

    ZarnTest::TProgramHome *FHome = nullptr;

    QWidget *Window(const QString &className) const
    {
        // Returns the first live window whose meta-object class name matches, or null when none
        // does.
        for (QWidget *w : zarn::ApplicationWindows())
            if (QString::fromLatin1(w->metaObject()->className()) == className)
                return w;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        ZarnTest::InitOdbc();
        // Started once, before the first test.
        FHome = new ZarnTest::TProgramHome;
        FHome->Start();
    }
    void cleanupTestCase()
    {
        FHome->Stop();
        delete FHome;
    }

    void everyWindow_data()
    {
        QTest::addColumn<QString>("window");
        // One row per window registered at this point, named after its class; an empty registry
        // gives no rows.
        for (QWidget *w : zarn::ApplicationWindows()) {
            const QByteArray name = w->metaObject()->className();
            QTest::newRow(name.constData()) << QString::fromLatin1(name);
        }
    }
    void everyWindow()
    {
        QFETCH(QString, window);
        QWidget *w = Window(window);
        QVERIFY(w);
        // Waiting for exposure settles the window's sizes before measuring. The window is hidden
        // before the verdict, so a failure still leaves it hidden.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QStringList problems = AllPages(w);
        w->hide();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Faces the windows take later: the variables window's extraction tool and the Excel dialog's
    // date sheet name.
    void otherStates()
    {
        QWidget *vars = Window(QStringLiteral("TForm13"));
        vars->show();
        QVERIFY(QTest::qWaitForWindowExposed(vars));
        // The tool button is clicked once to change the window's state for measuring and once more
        // to restore it.
        vars->findChild<QToolButton *>(QStringLiteral("btnTool"))->click();
        QCoreApplication::processEvents();
        QStringList problems = Problems(vars);
        vars->findChild<QToolButton *>(QStringLiteral("btnTool"))->click();
        vars->hide();
        QWidget *excel = Window(QStringLiteral("TForm3"));
        excel->show();
        QVERIFY(QTest::qWaitForWindowExposed(excel));
        // RdoShtDate is selected for measuring, and RdoShtNone is selected again before hiding.
        excel->findChild<QRadioButton *>(QStringLiteral("RdoShtDate"))->click();
        QCoreApplication::processEvents();
        problems << Problems(excel);
        excel->findChild<QRadioButton *>(QStringLiteral("RdoShtNone"))->click();
        excel->hide();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The main window's other faces: the forced banner and the two-row tool bar.
    void mainWindowStates()
    {
        TForm1 *main = Form1;
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // The banner is measured first, then the layout switched by ApplyToolbarLayout(true, 0) is
        // measured, and ApplyToolbarLayout(false, 0) switches back before hiding.
        main->SetBanner(QStringLiteral("接続待ち(強制参照モード)"), Qt::blue);
        QStringList problems = Problems(main);
        main->ApplyToolbarLayout(true, 0);
        QCoreApplication::processEvents();
        problems << Problems(main);
        main->ApplyToolbarLayout(false, 0);
        main->hide();
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The windows holding what the databases give: the result grid's date-time and long text
    // columns, the column chooser's rows and the table information window's type names.
    void filledWindows_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        QTest::newRow("postgresql") << ZarnTest::PgDsn();
    }
    void filledWindows()
    {
        QFETCH(QString, dsn);
        const bool pg = dsn == ZarnTest::PgDsn();
        {
            // The checker connection is scoped to this block, which makes and fills the table
            // before the program connects.
            auto c = ZarnTest::OpenChecker(dsn);
            c->Execute("DROP TABLE IF EXISTS wl_t");
            // Only the PostgreSQL table gives the second time column TIMESTAMP(0); otherwise both
            // are plain TIMESTAMP.
            c->Execute(pg ? "CREATE TABLE wl_t (id INTEGER PRIMARY KEY, made TIMESTAMP, at TIMESTAMP(0), "
                            "note TEXT, tag TEXT, code VARCHAR(10), fixed CHAR(4))"
                          : "CREATE TABLE wl_t (id INTEGER PRIMARY KEY, made TIMESTAMP, at TIMESTAMP, "
                            "note TEXT, tag TEXT, code VARCHAR(10), fixed CHAR(4))");
            // Row 1 has fractional seconds and non-ASCII text; row 2 has a 120-character run of
            // 'x' for the long text column.
            c->Execute("INSERT INTO wl_t VALUES (1, '2024-12-31 23:59:58.123456', '2024-01-02 03:04:05', "
                       "'部署ごとの月次売上を集計するメモ', '営業部', 'ABCDEFGHIJ', 'ab')");
            c->Execute("INSERT INTO wl_t VALUES (2, '2024-12-31 23:59:58', '2024-01-02 03:04:05', '" +
                       QString(120, QLatin1Char('x')) + "', 'short', 'x', 'cd')");
        }
        TForm1 *main = Form1;
        // The window is widened to 1400 pixels before showing.
        main->resize(1400, 600);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        ZarnTest::ConnectProgram(dsn, 0);
        ZarnTest::RunInProgram({"SELECT id, made, at, note, tag, code, fixed FROM wl_t ORDER BY id"});
        QCoreApplication::processEvents();
        // Both inserted rows must be read before the grid is measured.
        QCOMPARE(main->Query1->RecordCount(), 2);
        QStringList problems = Problems(main);
        // A long text column is as wide as its longest value read, up to the 300 pixels.
        QCOMPARE(main->DBGrid1->columnWidth(3), 300);
        // The tag column's values are short, so it stays under 100 pixels.
        QVERIFY2(main->DBGrid1->columnWidth(4) < 100, qPrintable(QString::number(main->DBGrid1->columnWidth(4))));

        main->BtnColShow->click();
        QVERIFY(QTest::qWaitForWindowExposed(Form8));
        // Seven items, one for each selected column.
        QCOMPARE(Form8->ListCol->count(), 7);
        // Rows as high as a line of the font and a pixel above and below (at least 15).
        for (int i = 0; i < Form8->ListCol->count(); ++i)
            QCOMPARE(Form8->ListCol->visualItemRect(Form8->ListCol->item(i)).height(),
                     qMax(15, Form8->ListCol->fontMetrics().height() + 2));
        problems << Problems(Form8);
        Form8->hide();

        main->FSysDat.NotOracle = true;
        main->BtnTableList->click();
        QVERIFY(QTest::qWaitForWindowExposed(Form5));
        // If BtnUser is checkable, the click then checks it from a known off state.
        Form5->BtnUser->setChecked(false);
        Form5->BtnUser->click();
        // Exactly one item must match the table name.
        const QList<QListWidgetItem *> found = Form5->ListTable->findItems("wl_t", Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        Form5->ListTable->setCurrentItem(found.first());
        Form5->BtnTableDef->click();
        QCoreApplication::processEvents();
        QStringList types;
        // Row 0 is skipped; column 3 of each later row gives a type name.
        for (int r = 1; r < Form5->GridCols->RowCount(); ++r)
            types << Form5->GridCols->Cells(3, r);
        // Only the PostgreSQL run requires WideString among the types.
        if (pg)
            QVERIFY2(types.contains("WideString"), qPrintable(types.join(' ')));
        problems << Problems(Form5);
        Form5->hide();
        // BtnConn is clicked before the main window is hidden, and the collected messages from all
        // three windows are merged and checked at once.
        main->BtnConn->click();
        main->hide();
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char **argv)
{
    // The locale is set before the application object exists and the fonts after it, so every
    // measurement uses the program's own fonts.
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestWindowLayouts t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_WindowLayouts.moc"
