#pragma once

#include <QString>
#include <QVector>

// One picture of the processing dialog's window list: the file it is stored
// in, the list item that shows it, and the coefficients of the window that
// the analysis actually applies for that item.
struct WindowShape {
    QString file;
    QString name;
    QVector<double> coefficients;
};

QVector<WindowShape> windowShapes();
