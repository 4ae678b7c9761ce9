// The main window's SQL library and variable list of the current data source.
#include "platform/editor/Editor.h"
#include "workspace/SqlStatements.h"
#include "workspace/Substitute.h"
#include "workspace/Unit1.h"

#include <QComboBox>

// Starts the current data source's library and variable list empty.
void TForm1::LoadSqlLibrary()
{
    FLibDataSource = BoxOdbc->currentText();
    FSqlLibList.clear();
    FValuesList.clear();
    // The newest entry's index; here the cleared library gives -1.
    FCurSqlIndex = int(FSqlLibList.size()) - 1;
    ShowSqlPosition();
}

void TForm1::SaveSqlLibrary() {}

void TForm1::ShowSqlPosition()
{
    // Shows the 1-based number, so index -1 with no entries reads "000/000".
    SetStatusText(7, zarn::LibraryPositionText(FCurSqlIndex + 1, int(FSqlLibList.size())));
}

void TForm1::SubstituteVariables(bool collectOnly, QStringList &lines, const QStringList &editorLines)
{
    zarn::SubstituteVariables(FValuesList, collectOnly, lines, editorLines);
}
