// The main window's editing tools: favourites menu and files dropped on the editor.
#include "workspace/Unit1.h"

void TForm1::BuildFavoritesMenu() {}

bool TForm1::AppMessage(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    Q_UNUSED(event);
    return false;
}
