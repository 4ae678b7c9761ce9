/*
 * Sets up the main window from its designer form and records the program folder.
 */
#include "workspace/Unit1.h"

#include "platform/ui/Application.h"
#include "ui_Unit1.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QMainWindow(parent), ui(new Ui::TForm1)
{
    ui->setupUi(this);
    FExeDir = zarn::ProgramFolder();
}

TForm1::~TForm1() { delete ui; }
