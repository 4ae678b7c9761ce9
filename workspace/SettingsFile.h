#pragma once
#include <QString>
#include <QStringList>

namespace zarn
{

// The range of MAX_SQL, the same in the settings window, the reader and the writer.
constexpr int MinMaxSql = 100;
constexpr int MaxMaxSql = 2000;

class TIniFile;

// Every value of the main window's sections of "Zarnwick.INI". The member initialisers are the read
// defaults; where the default is the live object's current value, they are the window layout's values
// and the caller passes the live values as CURRENT instead.
struct TSettings {
    // SYSTEM
    QString Odbc;         // the data source box's text
    int DbTimeout = 300;  // result query time-out, seconds, as read
    int IniVersion = 0;   // VERSION as read; always written as 93
    int DefReadOnly = -1; // -1 when absent; written (as 0) only while -1
    // FORM (bounds and MemoH are written only in the normal window state)
    int Top = 100;
    int Left = 100;
    int Width = 800;
    int Height = 600;
    int MemoH = 160;
    bool Maxim = false;
    // EDITOR (read defaults: current)
    int FontSize = 9; // result grid font; the editor's is one point larger
    bool FreeCur = true;
    bool AutoIndent = false;
    int MaxSql = 999; // 100..2000 after reading, the settings window's range
    bool RetMark = true;
    bool DspcMark = true;
    bool TabMark = true;
    int TabIndent = 4; // 2, 4 or 8 after reading
    bool RowNum = false;
    int Scroll = 0;          // 0 none, 1 vertical, 2 horizontal, 3 both
    QStringList KeyWordList; // keyword list 1; replaced only by a non-empty list with VERSION >= 93
    // DATA
    bool FontFixed = false;        // true: give the grid the fixed-pitch font; false: leave the font
    bool FontProportional = false; // FONT_FIXED holds 0: give the grid the default-pitch font
    bool NotOracle = false;        // DB_TYPE other than 0
    // EXCEL
    bool XlColName = true;
    bool XlColType = false;
    bool XlColSize = false;
    bool XlColNum = false;
    bool XlRowNum = false;
    int XlSheetMode = 1;
    QString XlSheetName;
    // MENU
    bool Vars = true;     // the "変数使用" box
    bool AllView = false; // two-row tool bar
    int Option = 0;       // tool bar page in the one-row layout
};

// Section FORM2: the column chooser.
struct TColChooserSettings {
    bool Visible = false;
    int Width = 228;
    int Height = 432;
};

// "Zarnwick.INI" in the program folder EXEDIR (ending with "/").
QString SettingsFilePath(const QString &exeDir);

// Reads the main window's sections. CURRENT gives the values of the keys whose read default is the
// live object's value, and NotOracle and KeyWordList where the file leaves them unchanged. Reading
// never fails.
TSettings ReadSettings(const TIniFile &ini, const TSettings &current = TSettings());
// Writes the main window's sections in the program's order; NORMALSTATE false (maximised or
// minimised) leaves the window bounds and MEMO_H untouched. The file is rewritten once, with every
// key; when that fails it raises EZarnError "<path> に書き込めません" and the file stays as it was.
void WriteSettings(TIniFile &ini, const TSettings &s, bool normalState);

TColChooserSettings ReadColChooserSettings(const TIniFile &ini,
                                           const TColChooserSettings &current = TColChooserSettings());
void WriteColChooserSettings(TIniFile &ini, const TColChooserSettings &s);

} // namespace zarn
