/*
 * Creates the window as a separate top-level window and fills it through setupUi; the destructor
 * deletes ui.
 */
#include "browsers/Unit10.h"

#include "ui_Unit10.h"

TForm10 *Form10 = nullptr;

TForm10::TForm10(QWidget *parent) : QWidget(parent, Qt::Window), ui(new Ui::TForm10)
{
    ui->setupUi(this);
}

TForm10::~TForm10() { delete ui; }
