/*
 * Creates the window as a separate top-level window and fills it through setupUi; the destructor
 * deletes ui.
 */
#include "browsers/Unit12.h"

#include "ui_Unit12.h"

TForm12 *Form12 = nullptr;

TForm12::TForm12(QWidget *parent) : QWidget(parent, Qt::Window), ui(new Ui::TForm12)
{
    ui->setupUi(this);
}

TForm12::~TForm12() { delete ui; }
