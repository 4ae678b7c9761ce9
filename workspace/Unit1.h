#pragma once
#include <QMainWindow>

namespace Ui {
class TForm1;
}

// The main window.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QString FExeDir; // the program folder, ending with "/"

private:
    Ui::TForm1 *ui;
};

extern TForm1 *Form1;
