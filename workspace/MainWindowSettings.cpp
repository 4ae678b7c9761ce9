// The main window's settings file: its values copied from and to the live objects.
#include "platform/data/Connection.h"
#include "controls/SqlFountain.h"
#include "controls/ZarnDBGrid.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Prompt.h"
#include "results/ColumnChooser.h"
#include "workspace/SettingsFile.h"
#include "workspace/FontSize.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QSplitter>
#include <QToolButton>
#include <cmath>

namespace
{

// The tool bar's page number, held by the page button.
const char *const PageProperty = "Tag";

// What the live objects hold now, in the file's terms.
zarn::TSettings LiveSettings(const TForm1 &f)
{
    // LoadSettings passes this snapshot to ReadSettings together with the file, and SaveSettings
    // passes it to WriteSettings, so both directions use the same field mapping.
    zarn::TSettings s;
    s.Odbc = f.BoxOdbc->currentText();
    s.DbTimeout = f.Query1->CommandTimeout();
    s.IniVersion = f.FSysDat.IniVersion;
    s.DefReadOnly = f.FSysDat.DefReadOnly;
    s.Top = f.y();
    s.Left = f.x();
    s.Width = f.width();
    s.Height = f.height();
    s.MemoH = f.Memo->height();
    s.Maxim = f.isMaximized();
    s.FontSize = zarn::FontPoints(f.DBGrid1->font());
    s.FreeCur = f.Memo->FreeCaret();
    s.AutoIndent = f.Memo->AutoIndent();
    s.MaxSql = f.FSysDat.MaxSql;
    s.RetMark = f.Memo->ReturnMarksVisible();
    s.DspcMark = f.FSysDat.DspcMark;
    s.TabMark = f.FSysDat.TabMark;
    s.TabIndent = f.Memo->TabSpaceCount();
    s.RowNum = f.Memo->LineNumbersVisible();
    const bool vertical = f.Memo->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    const bool horizontal = f.Memo->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    // Scroll packs both bars into one number: 1 stands for the vertical bar and 2 for the
    // horizontal one. For example, both bars shown gives 3 and only the horizontal bar gives 2.
    s.Scroll = (vertical ? 1 : 0) | (horizontal ? 2 : 0);
    s.KeyWordList = zarn::WordListToStrings(f.SqlFountain1->ReserveWordList());
    s.FontFixed = f.DBGrid1->font().fixedPitch();
    s.NotOracle = f.FSysDat.NotOracle;
    s.XlColName = f.FSysDat.XlColName;
    s.XlColType = f.FSysDat.XlColType;
    s.XlColSize = f.FSysDat.XlColSize;
    s.XlColNum = f.FSysDat.XlColNum;
    s.XlRowNum = f.FSysDat.XlRowNum;
    s.XlSheetMode = f.FSysDat.XlSheetMode;
    s.XlSheetName = f.FSysDat.XlSheetName;
    s.Vars = f.chkVals->isChecked();
    // AllView is read back from the page button being disabled, because ApplyToolbarLayout
    // disables that button exactly when all pages are shown.
    s.AllView = !f.BtnOption->isEnabled();
    // The page number lives on the page button under the "Tag" property, the same name the tool
    // bar code uses.
    s.Option = f.BtnOption->property(PageProperty).toInt();
    return s;
}

} // namespace

void TForm1::SetGridFont(const QFont &font)
{
    DBGrid1->setFont(font);
    // Row height follows the font: text height plus 4 pixels, so a 16-pixel font gives 20-pixel
    // rows.
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);
}

void TForm1::FollowQueryTimeout()
{
    // Query1's timeout is the one source: the connection and the other two queries copy it, so all
    // of them run with the same limit.
    const int seconds = Query1->CommandTimeout();
    ODBC->SetCommandTimeout(seconds);
    Query2->SetCommandTimeout(seconds);
    Query3->SetCommandTimeout(seconds);
}

void TForm1::LoadSettings()
{
    // The ini file exists only inside the lambda, so it is closed before any widget is changed.
    const zarn::TSettings s = [this] {
        const zarn::TIniFile ini(zarn::SettingsFilePath(FExeDir));
        return zarn::ReadSettings(ini, LiveSettings(*this));
    }();

    // Query1 must be set first, because FollowQueryTimeout copies its value to the others.
    Query1->SetCommandTimeout(s.DbTimeout);
    FollowQueryTimeout();
    FSysDat.IniVersion = s.IniVersion;
    FSysDat.DefReadOnly = s.DefReadOnly;

    // Maximized and minimized states are cleared before move and resize, so the saved geometry
    // applies to the normal window; maximizing is put back afterwards only if Maxim is set.
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    move(s.Left, s.Top);
    resize(s.Width, s.Height);
    // The grid takes what the editor pane leaves.
    Splitter1->setSizes({qMax(0, s.Height - s.MemoH), s.MemoH});
    // The editor has this height also when the window is closed before it was ever laid out.
    Memo->resize(Memo->width(), s.MemoH);
    if (s.Maxim)
        setWindowState(windowState() | Qt::WindowMaximized);

    // The editor font is one point larger than the grid font. For example, a saved FontSize of 9
    // gives a 9-point grid and a 10-point editor.
    SetGridFont(zarn::WithFontPoints(DBGrid1->font(), s.FontSize));
    Memo->SetEditorFont(zarn::WithFontPoints(Memo->font(), s.FontSize + 1));
    Memo->SetFreeCaret(s.FreeCur);
    Memo->SetAutoIndent(s.AutoIndent);
    FSysDat.MaxSql = s.MaxSql;
    Memo->SetReturnMarksVisible(s.RetMark);
    FSysDat.DspcMark = s.DspcMark;
    FSysDat.TabMark = s.TabMark;
    Memo->SetTabSpaceCount(s.TabIndent);
    Memo->SetLineNumbersVisible(s.RowNum);
    // The horizontal flag (bit 2) is passed first and the vertical flag (bit 1) second, matching
    // how LiveSettings packs them.
    Memo->SetScrollBarsVisible((s.Scroll & 2) != 0, (s.Scroll & 1) != 0);
    // The reserved words are reassigned only when their string form differs from the current list.
    if (s.KeyWordList != zarn::WordListToStrings(SqlFountain1->ReserveWordList()))
        zarn::AssignWordList(SqlFountain1->ReserveWordList(), s.KeyWordList);

    // FontFixed wins over FontProportional; when neither is set, the grid keeps the family it
    // already had and only the size set above changes.
    if (s.FontFixed) {
        QFont font = DBGrid1->font();
        font.setFamily(QStringLiteral("ＭＳ ゴシック"));
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
        SetGridFont(font);
    } else if (s.FontProportional) {
        QFont font = DBGrid1->font();
        font.setFamily(QStringLiteral("ＭＳ Ｐゴシック"));
        font.setFixedPitch(false);
        font.setStyleHint(QFont::AnyStyle);
        SetGridFont(font);
    }
    FSysDat.NotOracle = s.NotOracle;
    // Only a true NotOracle disables the trace and tree buttons; a false value does not enable
    // them again here.
    if (s.NotOracle) {
        btnTrace->setEnabled(false);
        btnTreePrg->setEnabled(false);
    }
    // This runs after FSysDat.NotOracle is stored, because ApplyDbTypeColoring chooses its colours
    // from that flag.
    ApplyDbTypeColoring();

    FSysDat.XlColName = s.XlColName;
    FSysDat.XlColType = s.XlColType;
    FSysDat.XlColSize = s.XlColSize;
    FSysDat.XlColNum = s.XlColNum;
    FSysDat.XlRowNum = s.XlRowNum;
    FSysDat.XlSheetMode = s.XlSheetMode;
    FSysDat.XlSheetName = s.XlSheetName;

    chkVals->setChecked(s.Vars);
    // ApplyToolbarLayout also stores the page number on the page button in the paged layout, which
    // is where LiveSettings reads it back.
    ApplyToolbarLayout(s.AllView, s.Option);

    // The data source is matched by exact text; if the saved name is not in the list, the current
    // selection stays.
    for (int i = 0; i < BoxOdbc->count(); ++i)
        if (BoxOdbc->itemText(i) == s.Odbc) {
            BoxOdbc->setCurrentIndex(i);
            break;
        }
    UpdateGridTextMetrics();
}

void TForm1::SaveSettings()
{
    zarn::TIniFile ini(zarn::SettingsFilePath(FExeDir));
    // The window counts as normal only when it is neither maximized nor minimized; WriteSettings
    // receives this along with the snapshot.
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    zarn::WriteSettings(ini, LiveSettings(*this), normal);
    // A non-empty ReplacedMessage from the ini file is shown to the user as a warning.
    if (!ini.ReplacedMessage().isEmpty())
        zarn::TPrompt::Instance().Warning(QStringLiteral("Zarnwick"), ini.ReplacedMessage());
}

void TForm1::LoadColChooserSettings()
{
    // Without a column chooser window, nothing is read from the file.
    if (!Form8)
        return;
    // The chooser's present size goes to ReadColChooserSettings together with the file.
    zarn::TColChooserSettings current;
    current.Width = Form8->width();
    current.Height = Form8->height();
    const zarn::TColChooserSettings s = [&] {
        const zarn::TIniFile ini(zarn::SettingsFilePath(FExeDir));
        return zarn::ReadColChooserSettings(ini, current);
    }();
    Form8->resize(s.Width, s.Height);
    // The column chooser button places the chooser beside the main window and shows it.
    if (s.Visible)
        BtnColShow->click();
}

void TForm1::SaveColChooserSettings()
{
    zarn::TColChooserSettings s;
    // Visibility comes from FColChooserWasVisible, not from the window's present state. Without
    // Form8, the width and height stay as a default-constructed TColChooserSettings has them.
    s.Visible = FColChooserWasVisible;
    if (Form8) {
        s.Width = Form8->width();
        s.Height = Form8->height();
    }
    zarn::TIniFile ini(zarn::SettingsFilePath(FExeDir));
    zarn::WriteColChooserSettings(ini, s);
}
