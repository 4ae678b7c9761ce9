/*
 * Keeps the program's windows in one registry. Creation makes the main window first with no owner,
 * makes every other window owned by it, and records each in a list of guarded pointers.
 * Destruction deletes them in the opposite order and empties the list. ApplicationWindows returns
 * only the windows still alive, in creation order.
 */
#include "workspace/AppWindows.h"

#include "browsers/StoredProgramsWindow.h"
#include "browsers/PlanWindow.h"
#include "browsers/TableInfoWindow.h"
#include "editing/VariablesWindow.h"
#include "editing/SqlViewer.h"
#include "results/ExcelOptionsDialog.h"
#include "results/DataSearchDialog.h"
#include "results/ProgressWindow.h"
#include "results/ColumnChooser.h"
#include "workspace/MainWindow.h"
#include "workspace/LoginDialog.h"
#include "workspace/LibrarySearchDialog.h"
#include "workspace/AboutBox.h"
#include "workspace/SettingsWindow.h"

#include <QPointer>

namespace zarn
{

namespace
{

// A function-local static, built on first use, so it exists before any window is created.
QList<QPointer<QWidget>> &Windows()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

// Stores the new window both in the caller's global pointer and in the registry.
template <typename T> void Create(T *&reference, QWidget *owner)
{
    reference = new T(owner);
    Windows().append(reference);
}

template <typename T> void Destroy(T *&reference)
{
    // Nulling the global pointer leaves no dangling reference; the registry entry is nulled by its
    // QPointer.
    delete reference;
    reference = nullptr;
}

} // namespace

void CreateApplicationWindows()
{
    // Clearing first keeps a second creation from listing windows twice.
    Windows().clear();
    Create(Form1, nullptr);
    Create(Form6, Form1);
    Create(Form2, Form1);
    Create(Form3, Form1);
    Create(Form8, Form1);
    Create(AboutBox, Form1);
    Create(Form5, Form1);
    Create(Form7, Form1);
    Create(Form9, Form1);
    Create(Form10, Form1);
    Create(Form11, Form1);
    Create(Form12, Form1);
    Create(Form13, Form1);
    Create(Form15, Form1);
}

void DestroyApplicationWindows()
{
    Destroy(Form15);
    Destroy(Form13);
    Destroy(Form12);
    Destroy(Form11);
    Destroy(Form10);
    Destroy(Form9);
    Destroy(Form7);
    Destroy(Form5);
    Destroy(AboutBox);
    Destroy(Form8);
    Destroy(Form3);
    Destroy(Form2);
    Destroy(Form6);
    // The main window goes last because deleting it would also delete every window it owns and
    // leave their global pointers dangling.
    Destroy(Form1);
    Windows().clear();
}

QList<QWidget *> ApplicationWindows()
{
    QList<QWidget *> list;
    // Entries whose window is already deleted read as null and are left out.
    for (const QPointer<QWidget> &w : Windows())
        if (w)
            list.append(w);
    return list;
}

} // namespace zarn
