/*
 * Maps the main window's settings and the column chooser's size to sections and keys of the
 * settings file through TIniFile, in both directions. The readers start from the caller's CURRENT
 * values. Each key then falls back either to a fresh struct's initialisers or to CURRENT's value,
 * and values limited to a fixed set are clamped or snapped. The writers put all their keys between
 * BeginUpdate and EndUpdate as one batch.
 */
#include "workspace/SettingsFile.h"

#include "platform/ini/IniFile.h"

#include <algorithm>

namespace zarn
{

namespace
{
// Section names shared by the readers and the writers, so a key is read from the same section it
// is written to.
const QString SYSTEM = QStringLiteral("SYSTEM");
const QString FORM = QStringLiteral("FORM");
const QString EDITOR = QStringLiteral("EDITOR");
const QString DATA = QStringLiteral("DATA");
const QString EXCEL = QStringLiteral("EXCEL");
const QString MENU = QStringLiteral("MENU");
const QString FORM2 = QStringLiteral("FORM2");
// Written as VERSION on every save, whatever IniVersion was read; ReadSettings takes the keyword
// list only from files with at least this version.
constexpr int CurrentVersion = 93;
} // namespace

// Plain concatenation: EXEDIR must already end with a separator, or the file name is glued to the
// folder's last component.
QString SettingsFilePath(const QString &exeDir)
{
    return exeDir + QStringLiteral("Zarnwick.INI");
}

TSettings ReadSettings(const TIniFile &ini, const TSettings &current)
{
    // Defaults for the keys that fall back to the fixed initialisers rather than to CURRENT.
    const TSettings d; // fixed read defaults
    TSettings s = current;
    // ODBC falls back to an empty string, not to CURRENT's data source.
    s.Odbc = ini.ReadString(SYSTEM, "ODBC", QString());
    s.DbTimeout = ini.ReadInteger(SYSTEM, "DB_TIMEOUT", d.DbTimeout);
    s.IniVersion = ini.ReadInteger(SYSTEM, "VERSION", d.IniVersion);
    s.DefReadOnly = ini.ReadInteger(SYSTEM, "DEF_READ_ONLY", d.DefReadOnly);

    s.Top = ini.ReadInteger(FORM, "TOP", d.Top);
    s.Left = ini.ReadInteger(FORM, "LEFT", d.Left);
    s.Width = ini.ReadInteger(FORM, "WIDTH", d.Width);
    s.Height = ini.ReadInteger(FORM, "HEIGHT", d.Height);
    s.MemoH = ini.ReadInteger(FORM, "MEMO_H", d.MemoH);
    s.Maxim = ini.ReadBool(FORM, "MAXIM", d.Maxim);

    s.FontSize = ini.ReadInteger(EDITOR, "FONT_SIZE", current.FontSize);
    s.FreeCur = ini.ReadBool(EDITOR, "FREE_CUR", current.FreeCur);
    s.AutoIndent = ini.ReadBool(EDITOR, "AUTO_INDENT", current.AutoIndent);
    // Out-of-range values are pulled to the nearest bound: 50 reads as 100, 5000 as 2000.
    s.MaxSql = std::clamp(ini.ReadInteger(EDITOR, "MAX_SQL", current.MaxSql), MinMaxSql, MaxMaxSql);
    s.RetMark = ini.ReadBool(EDITOR, "RET_MARK", current.RetMark);
    s.DspcMark = ini.ReadBool(EDITOR, "DSPC_MARK", current.DspcMark);
    s.TabMark = ini.ReadBool(EDITOR, "TAB_MARK", current.TabMark);
    const int tab = ini.ReadInteger(EDITOR, "TAB_INDENT", current.TabIndent);
    // Any other width snaps to 4, so 3 or 0 in the file reads as 4.
    s.TabIndent = tab == 2 || tab == 8 ? tab : 4;
    s.RowNum = ini.ReadBool(EDITOR, "ROW_NUM", current.RowNum);
    const int scroll = ini.ReadInteger(EDITOR, "SCROLL", d.Scroll);
    // Values outside 1 to 3 read as 0, no scroll bars.
    s.Scroll = scroll >= 1 && scroll <= 3 ? scroll : 0;
    // Files older than this version keep CURRENT's list, and so does an empty value.
    if (s.IniVersion >= CurrentVersion) {
        const QString words = ini.ReadText(EDITOR, "KEY_WORD_LIST", QString());
        if (!words.isEmpty())
            s.KeyWordList = FromCommaText(words);
    }

    s.FontFixed = ini.ReadBool(DATA, "FONT_FIXED", d.FontFixed);
    // An unticked fixed-pitch font comes back as unticked; without the key the layout's font stays.
    s.FontProportional = ini.ReadInteger(DATA, "FONT_FIXED", -1) == 0;
    // Only ever set here: 0 or a missing key leaves CURRENT's NotOracle as it was.
    if (ini.ReadInteger(DATA, "DB_TYPE", 0) != 0)
        s.NotOracle = true;

    s.XlColName = ini.ReadBool(EXCEL, "COL_NAME", d.XlColName);
    s.XlColType = ini.ReadBool(EXCEL, "COL_TYPE", d.XlColType);
    s.XlColSize = ini.ReadBool(EXCEL, "COL_SIZE", d.XlColSize);
    s.XlColNum = ini.ReadBool(EXCEL, "COL_NUM", d.XlColNum);
    s.XlRowNum = ini.ReadBool(EXCEL, "ROW_NUM", d.XlRowNum);
    s.XlSheetMode = ini.ReadInteger(EXCEL, "SHEET_MODE", d.XlSheetMode);
    s.XlSheetName = ini.ReadString(EXCEL, "SHEET_NAME", d.XlSheetName);

    s.Vars = ini.ReadBool(MENU, "VARS", d.Vars);
    s.AllView = ini.ReadBool(MENU, "ALL_VIEW", d.AllView);
    s.Option = ini.ReadInteger(MENU, "OPTION", d.Option);
    return s;
}

void WriteSettings(TIniFile &ini, const TSettings &s, bool normalState)
{
    ini.BeginUpdate();
    ini.WriteString(SYSTEM, "ODBC", s.Odbc);
    ini.WriteInteger(SYSTEM, "DB_TIMEOUT", s.DbTimeout);
    ini.WriteInteger(SYSTEM, "VERSION", CurrentVersion);
    if (s.DefReadOnly == -1)
        ini.WriteInteger(SYSTEM, "DEF_READ_ONLY", 0);

    // Bounds and MEMO_H are written only in the normal state, so the file keeps the last
    // normal-state values; MAXIM is written either way.
    if (normalState) {
        ini.WriteInteger(FORM, "TOP", s.Top);
        ini.WriteInteger(FORM, "LEFT", s.Left);
        ini.WriteInteger(FORM, "WIDTH", s.Width);
        ini.WriteInteger(FORM, "HEIGHT", s.Height);
        ini.WriteInteger(FORM, "MEMO_H", s.MemoH);
    }
    ini.WriteBool(FORM, "MAXIM", s.Maxim);

    ini.WriteInteger(EDITOR, "FONT_SIZE", s.FontSize);
    ini.WriteBool(EDITOR, "FREE_CUR", s.FreeCur);
    ini.WriteBool(EDITOR, "AUTO_INDENT", s.AutoIndent);
    // Clamped on the way out as on the way in, so the file never holds a MAX_SQL outside 100 to
    // 2000.
    ini.WriteInteger(EDITOR, "MAX_SQL", std::clamp(s.MaxSql, MinMaxSql, MaxMaxSql));
    ini.WriteBool(EDITOR, "RET_MARK", s.RetMark);
    ini.WriteBool(EDITOR, "DSPC_MARK", s.DspcMark);
    ini.WriteBool(EDITOR, "TAB_MARK", s.TabMark);
    ini.WriteInteger(EDITOR, "TAB_INDENT", s.TabIndent);
    ini.WriteString(EDITOR, "KEY_WORD_LIST", ToCommaText(s.KeyWordList));

    ini.WriteBool(DATA, "FONT_FIXED", s.FontFixed);
    ini.WriteInteger(DATA, "DB_TYPE", s.NotOracle ? 1 : 0);

    ini.WriteBool(EDITOR, "ROW_NUM", s.RowNum);
    ini.WriteInteger(EDITOR, "SCROLL", s.Scroll);

    ini.WriteBool(EXCEL, "COL_NAME", s.XlColName);
    ini.WriteBool(EXCEL, "COL_TYPE", s.XlColType);
    ini.WriteBool(EXCEL, "COL_SIZE", s.XlColSize);
    ini.WriteBool(EXCEL, "COL_NUM", s.XlColNum);
    ini.WriteBool(EXCEL, "ROW_NUM", s.XlRowNum);
    ini.WriteInteger(EXCEL, "SHEET_MODE", s.XlSheetMode);
    ini.WriteString(EXCEL, "SHEET_NAME", s.XlSheetName);

    ini.WriteBool(MENU, "ALL_VIEW", s.AllView);
    ini.WriteInteger(MENU, "OPTION", s.Option);
    ini.WriteBool(MENU, "VARS", s.Vars);
    ini.EndUpdate();
}

TColChooserSettings ReadColChooserSettings(const TIniFile &ini, const TColChooserSettings &current)
{
    // Starts from the initialisers, not from CURRENT: VISIBLE falls back to false whatever CURRENT
    // says, while the size falls back to CURRENT's.
    TColChooserSettings s;
    s.Visible = ini.ReadBool(FORM2, "VISIBLE", false);
    s.Width = ini.ReadInteger(FORM2, "WIDTH", current.Width);
    s.Height = ini.ReadInteger(FORM2, "HEIGHT", current.Height);
    return s;
}

void WriteColChooserSettings(TIniFile &ini, const TColChooserSettings &s)
{
    ini.BeginUpdate();
    ini.WriteBool(FORM2, "VISIBLE", s.Visible);
    ini.WriteInteger(FORM2, "WIDTH", s.Width);
    ini.WriteInteger(FORM2, "HEIGHT", s.Height);
    ini.EndUpdate();
}

} // namespace zarn
