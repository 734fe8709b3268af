// Report, print and chart export.
#include "app/mainwindow.h"

#include <QPrinter>

void MainWindow::print()
{
}

void MainWindow::overView()
{
}

void MainWindow::preview(QPrinter *printer)
{
    Q_UNUSED(printer);
}
