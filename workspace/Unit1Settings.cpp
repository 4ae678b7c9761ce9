// The main window's settings file.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Query.h"
#include "platform/ini/IniFile.h"
#include "workspace/Unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

// Reads Zarnwick.INI from the program folder and applies it: the command timeout (300 when
// absent), the settings kept in FSysDat, the variables check box, the tool bar layout and the
// saved ODBC data source.
void TForm1::LoadSettings()
{
    zarn::TIniFile ini(FExeDir + QStringLiteral("Zarnwick.INI"));
    QString odbc = ini.ReadString(QStringLiteral("SYSTEM"), QStringLiteral("ODBC"), QString());
    Query1->SetCommandTimeout(ini.ReadInteger(QStringLiteral("SYSTEM"), QStringLiteral("DB_TIMEOUT"), 300));
    FSysDat.IniVersion = ini.ReadInteger(QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), 0);
    FSysDat.DefReadOnly = ini.ReadInteger(QStringLiteral("SYSTEM"), QStringLiteral("DEF_READ_ONLY"), -1);
    // Any nonzero DB_TYPE sets NotOracle and disables btnTrace and btnTreePrg.
    if (ini.ReadInteger(QStringLiteral("DATA"), QStringLiteral("DB_TYPE"), 0) != 0) {
        FSysDat.NotOracle = true;
        btnTrace->setEnabled(false);
        btnTreePrg->setEnabled(false);
    }
    ApplyDbTypeColoring();
    chkVals->setChecked(ini.ReadBool(QStringLiteral("MENU"), QStringLiteral("VARS"), true));
    ApplyToolbarLayout(ini.ReadBool(QStringLiteral("MENU"), QStringLiteral("ALL_VIEW"), false),
                       ini.ReadInteger(QStringLiteral("MENU"), QStringLiteral("OPTION"), 0));
    // Selects only an item whose text equals the saved name exactly; without one the combo box
    // keeps its selection.
    for (int i = 0; i < BoxOdbc->count(); ++i)
        if (BoxOdbc->itemText(i) == odbc) {
            BoxOdbc->setCurrentIndex(i);
            break;
        }
    UpdateGridTextMetrics();
}

void TForm1::SaveSettings() {}

void TForm1::LoadColChooserSettings() {}

void TForm1::SaveColChooserSettings() {}
