/*
 * Sets up a top-level window from its designer form and deletes the form with the window.
 */
#include "editing/Unit15.h"

#include "ui_Unit15.h"

TForm15 *Form15 = nullptr;

TForm15::TForm15(QWidget *parent) : QWidget(parent, Qt::Window), ui(new Ui::TForm15)
{
    ui->setupUi(this);
}

TForm15::~TForm15() { delete ui; }
