#pragma once
#include <QList>

class QWidget;

namespace zarn
{

// Creates the program's windows once, in their fixed order, and sets each window reference; the
// main window comes first and owns the others as its secondary windows.
void CreateApplicationWindows();
// Destroys the windows in the reverse order of their creation, the main window last.
void DestroyApplicationWindows();
// The windows in creation order.
QList<QWidget *> ApplicationWindows();

} // namespace zarn
