// Kept apart from the browser: only this file needs the main window's form.
#include "app/folderwidget.h"
#include "ui_mainwindow.h"

void FolderWidget::setMainWindowUi(Ui::MainWindow *ui)
{
    m_mainUi = ui;
    setPlayAction(ui->actionPlay);
}
