/*
 * Builds the about box from its form and frees the form with it.
 */
#include "app/aboutapp.h"
#include "ui_aboutapp.h"

AboutApp::AboutApp(QWidget *parent) : QDialog(parent), ui(new Ui::AboutApp)
{
    ui->setupUi(this);
}

AboutApp::~AboutApp()
{
    delete ui;
}
