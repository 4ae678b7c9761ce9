#pragma once
#include <QStringList>
#include <QWidget>

namespace zarn
{
class TEditor;
}

namespace Ui
{
class TForm15;
}

// The SQL viewer: shows a text of SQL read-only, coloured by the main window's colouring scheme and
// in the main SQL editor's look; the text can be selected and copied, not changed.
class TForm15 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm15(QWidget *parent = nullptr);
    ~TForm15() override;

    zarn::TEditor *EditorSQL;

    // Replaces the text shown as a whole.
    void SetSqlLines(const QStringList &lines);

    // Takes the main SQL editor's font, colours, caret options, tab width and line-end marks.
    void FormShow();
    // Ctrl+A selects all, Ctrl+C copies; other keys are left to the read-only editor.
    void EditorSQLKeyDown(zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift);

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TForm15 *ui;
};

extern TForm15 *Form15;
