/*
 * Sets up the about box from its designer form, freed on destruction.
 */
#include "workspace/Unit4.h"

#include "ui_Unit4.h"

TAboutBox *AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent), ui(new Ui::TAboutBox)
{
    ui->setupUi(this);
}

TAboutBox::~TAboutBox() { delete ui; }
