/*
 * Builds the column chooser as a top-level window; the destructor frees its form.
 */
#include "results/Unit8.h"

#include "ui_Unit8.h"

TForm8 *Form8 = nullptr;

TForm8::TForm8(QWidget *parent) : QWidget(parent, Qt::Window), ui(new Ui::TForm8)
{
    ui->setupUi(this);
}

TForm8::~TForm8() { delete ui; }
