// The main window's tool bar layout and the colouring by database type.
#include "workspace/Unit1.h"

void TForm1::ApplyToolbarLayout(bool allView, int option)
{
    Q_UNUSED(allView);
    Q_UNUSED(option);
}

void TForm1::ApplyDbTypeColoring() {}
