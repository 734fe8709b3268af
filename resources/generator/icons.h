#pragma once

#include <QImage>
#include <QString>
#include <QVector>

#include <functional>

class QPainter;

// One toolbar or dialog icon: its file name under icons/, its square size in
// pixels, and the painter that draws it on the 100 x 100 grid.
struct IconSpec {
    QString name;
    int size;
    std::function<void(QPainter &)> draw;
};

const QVector<IconSpec> &iconSpecs();
// Paints an icon on a transparent square of the given side.
QImage renderIcon(const IconSpec &icon, int side);
