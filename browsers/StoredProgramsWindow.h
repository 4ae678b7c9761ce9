#pragma once
#include <QString>
#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zarn
{
class TEditor;
}

namespace Ui
{
class TForm10;
}

// The stored programs window: the connected user's packages, package bodies, functions, procedures
// and triggers with their validity and last definition time, the source of one of them in an
// editor, and recompiling. Every query goes through the main window's dictionary query Query3.
class TForm10 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);
    ~TForm10() override;

    // ---- Components.
    QFrame *PnlTool;
    QToolButton *btnStoreList;
    QToolButton *btnSoruce;
    QSplitter *Splitter1;
    QTreeWidget *ListStore; // columns: name, invalid mark, type, last definition time
    zarn::TEditor *EditorSQL;
    QStatusBar *Status;
    QMenu *PopupStore;
    QAction *PopSource, *PopComp;

    // ---- Commands; without an open connection they do nothing.
    void btnStoreListClick(); // fills the program list
    void btnSoruceClick();    // the selected program's source into the editor
    void PopSourceClick();
    void ListStoreDblClick();
    void PopCompClick(); // recompiles the selected program, then fills the list again

    // ---- Look, keys, wheel and caret.
    void FormShow(); // takes the main SQL editor's font, colours and caret options
    void EditorSQLKeyDown(zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift);
    void ListStoreKeyDown(int &key, Qt::KeyboardModifiers shift);
    void EditorSQLMouseWheelDown(zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos);
    void EditorSQLMouseWheelUp(zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos);
    void EditorSQLCaretMoved(zarn::TEditor *sender);

    // ---- Searching the source and the list.
    void FindNextText();
    void FindPrevText();
    void FindNextStored();
    void FindPrevStored();
    const QString &TextFind() const { return FTextFind; }
    const QString &StoredFind() const { return FStoredFind; }

    // Status bar panels numbered from 0.
    QString StatusText(int panel) const;
    // The selected list item, or null.
    QTreeWidgetItem *SelectedItem() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void SelectStored(int index);

    Ui::TForm10 *ui;
    QLabel *FPanels[3];
    QString FTextFind;
    QString FStoredFind;
};

extern TForm10 *Form10;
