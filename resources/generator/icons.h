#pragma once

#include <QImage>
#include <QString>
#include <QVector>

#include <functional>

class QPainter;

// One toolbar or dialog icon: its file name under icons/, its square size in
// pixels, and the painter that draws it on the 100 x 100 grid.
struct IconDrawing {
    QString name;
    int size;
    std::function<void(QPainter &)> draw;
};

const QVector<IconDrawing> &iconDrawings();
// Paints an icon on a transparent square of the given side.
QImage renderIcon(const IconDrawing &icon, int side);
