// The main window's tool bar: its two layouts and pages, the buttons that open windows, and the
// colouring by database type.
#include "browsers/StoredProgramsWindow.h"
#include "browsers/TableInfoWindow.h"
#include "controls/SqlFountain.h"
#include "editing/VariablesWindow.h"
#include "platform/data/Connection.h"
#include "platform/ui/Errors.h"
#include "platform/ui/WindowPlace.h"
#include "workspace/HelpWindow.h"
#include "workspace/MainWindow.h"
#include "workspace/AboutBox.h"
#include "workspace/SettingsWindow.h"

#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QToolButton>

namespace
{

// This is the same property name that PageProperty uses in the settings code; it holds the tool
// bar page number on BtnOption.
const char *const TagProperty = "Tag";

// Shows a secondary window, or brings it to the front when it is already shown.
void ShowWindow(QWidget *window)
{
    // A null window is ignored, so callers may pass a window that was never created.
    if (!window)
        return;
    // The window is placed only while hidden, so a window already on screen keeps its position and
    // is just raised and activated.
    if (!window->isVisible())
        zarn::PlaceOnScreen(window);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

namespace zarn
{

// For each theme path, and then /usr/share/icons, every existing Tango PNG of the name in the
// 16x16 and 22x22 folders of seven contexts is added to one icon. For example, base
// /usr/share/icons and name document-save try
// /usr/share/icons/Tango/16x16/actions/document-save.png first.
QIcon ThemeGlyph(const QString &name)
{
    QStringList bases = QIcon::themeSearchPaths();
    bases << QStringLiteral("/usr/share/icons");
    for (const QString &base : bases) {
        QIcon icon;
        for (const char *size : {"16x16", "22x22"}) {
            for (const char *context :
                 {"actions", "apps", "categories", "devices", "mimetypes", "places", "status"}) {
                const QString file = QStringLiteral("%1/Tango/%2/%3/%4.png")
                                         .arg(base, QLatin1String(size), QLatin1String(context), name);
                if (QFileInfo::exists(file))
                    icon.addFile(file);
            }
        }
        // The first base with any match wins and later bases are not searched; if no base matches,
        // a null icon is returned.
        if (!icon.isNull())
            return icon;
    }
    return QIcon();
}

} // namespace zarn

void TForm1::CreateToolbarCommands()
{
    // Glyphs from the Tango icon theme, the same on every desktop.
    const struct {
        QToolButton *Button;
        const char *Glyph;
    } glyphs[] = {{BtnConn, "network-wired"},
                  {BtnExec, "media-playback-start"},
                  {BtnOption, "go-next"},
                  {BtnSetting, "preferences-system"},
                  {BtnVer, "dialog-information"},
                  {BtnHelp, "help-browser"},
                  {BtnSave, "document-save"},
                  {BtnLoad, "document-open"},
                  {BtnExcel, "x-office-spreadsheet"},
                  {BtnColShow, "edit-select-all"},
                  {btnValList, "accessories-text-editor"},
                  {BtnTableList, "x-office-document"},
                  {btnTrace, "utilities-system-monitor"},
                  {btnTreePrg, "text-x-script"}};
    for (const auto &g : glyphs) {
        g.Button->setIcon(zarn::ThemeGlyph(QLatin1String(g.Glyph)));
        g.Button->setIconSize(QSize(16, 16));
        // The page button shows only its glyph; every other button shows text beside the glyph.
        g.Button->setToolButtonStyle(g.Button == BtnOption ? Qt::ToolButtonIconOnly
                                                           : Qt::ToolButtonTextBesideIcon);
    }
    // The page button: a glyph wide enough to be seen, and what it does on hovering.
    BtnOption->setToolTip(QStringLiteral("次のボタンを表示"));
    // Page 0 is the starting page, which BtnOptionClick and ApplyToolbarLayout both map to the SQL
    // panel.
    BtnOption->setProperty(TagProperty, 0);
    // Each click runs its member handler inside GuardedData. BtnConn, BtnExec and BtnColShow get
    // glyphs above but are not bound here.
    auto bind = [this](QToolButton *button, void (TForm1::*handler)()) {
        connect(button, &QToolButton::clicked, this,
                [this, handler] { GuardedData([this, handler] { (this->*handler)(); }); });
    };
    bind(BtnOption, &TForm1::BtnOptionClick);
    bind(BtnSetting, &TForm1::BtnSettingClick);
    bind(BtnVer, &TForm1::BtnVerClick);
    bind(BtnHelp, &TForm1::BtnHelpClick);
    bind(BtnTableList, &TForm1::BtnTableListClick);
    bind(btnTreePrg, &TForm1::btnTreePrgClick);
    bind(btnTrace, &TForm1::btnTraceClick);
    bind(btnValList, &TForm1::btnValListClick);
    bind(BtnSave, &TForm1::BtnSaveClick);
    bind(BtnLoad, &TForm1::BtnLoadClick);
    bind(BtnExcel, &TForm1::BtnExcelClick);
}

int TForm1::ToolbarPage() const
{
    return BtnOption->property(TagProperty).toInt();
}

bool TForm1::ToolbarAllView() const
{
    // The all-view layout is encoded only as the page button being disabled, which
    // ApplyToolbarLayout sets.
    return !BtnOption->isEnabled();
}

void TForm1::ApplyToolbarLayout(bool allView, int option)
{
    BtnOption->setEnabled(!allView);
    BtnOption->setVisible(!allView);
    if (allView) {
        // FToolbarHeight is set before FitTopPanel is called. The three panels are then moved to y
        // 24 and laid side by side, 184 pixels apart.
        FToolbarHeight = 47;
        FitTopPanel();
        PnlFile->move(8, 24);
        PnlSQL->move(192, 24);
        PnlTool->move(376, 24);
        // This branch stores no page number, so the page button keeps whatever value it held
        // before.
        for (QFrame *page : {PnlOption, PnlFile, PnlSQL, PnlTool})
            page->setVisible(true);
        return;
    }
    FToolbarHeight = 23;
    FitTopPanel();
    // In the paged layout, every panel takes PnlOption's position, so whichever panel is shown
    // appears in the same place.
    for (QFrame *page : {PnlFile, PnlSQL, PnlTool})
        page->move(PnlOption->pos());
    BtnOption->setProperty(TagProperty, option);
    // Option 0 shows SQL, 1 File, 2 Option, and 3 or more Tool; a negative option shows no panel.
    PnlOption->setVisible(option == 2);
    PnlFile->setVisible(option == 1);
    PnlSQL->setVisible(option == 0);
    PnlTool->setVisible(option >= 3);
}

void TForm1::BtnOptionClick()
{
    int page = ToolbarPage();
    // The page cycles 0, 1, 2, 3 and back to 0; any value outside 0 to 2, including 3 or a
    // negative one, becomes 0. For example, page 2 becomes 3 and shows PnlTool.
    page = page >= 0 && page <= 2 ? page + 1 : 0;
    BtnOption->setProperty(TagProperty, page);
    PnlSQL->setVisible(page == 0);
    PnlFile->setVisible(page == 1);
    PnlOption->setVisible(page == 2);
    PnlTool->setVisible(page == 3);
}

void TForm1::ApplyDbTypeColoring()
{
    zarn::TFountainColor &reserve2 = SqlFountain1->Reserve2();
    zarn::TFountainColor &reserve3 = SqlFountain1->Reserve3();
    // For Oracle, the second reserved-word class is drawn bold fuchsia and the third copies the
    // first class. Otherwise the second loses its colour and style, while the third loses only its
    // colour.
    if (!FSysDat.NotOracle) {
        reserve2.SetColor(zarn::clFuchsia);
        reserve2.SetStyle(zarn::fsBold);
        reserve3.Assign(SqlFountain1->Reserve());
    } else {
        reserve2.SetColor(zarn::clNone);
        reserve2.SetStyle(0);
        reserve3.SetColor(zarn::clNone);
    }
}

void TForm1::BtnSettingClick()
{
    ShowWindow(Form9);
}

void TForm1::BtnVerClick()
{
    ShowWindow(AboutBox);
}

void TForm1::BtnHelpClick()
{
    // The help window is created once, with this window as its parent, and reused on later clicks.
    if (!FHelpWindow)
        FHelpWindow = new THelpWindow(this);
    FHelpWindow->ShowPage(FHelpFile);
}

void TForm1::BtnTableListClick()
{
    if (!Form5)
        return;
    // An already visible table list is activated and focused without being placed or raised again.
    if (Form5->isVisible()) {
        Form5->activateWindow();
        Form5->setFocus(Qt::OtherFocusReason);
    } else {
        ShowWindow(Form5);
    }
}

void TForm1::btnTreePrgClick()
{
    // The tree window opens only while the trace button is enabled and the connection is open;
    // otherwise the click does nothing.
    if (btnTrace->isEnabled() && ODBC->Connected())
        ShowWindow(Form10);
}

void TForm1::btnValListClick()
{
    ShowWindow(Form13);
}
