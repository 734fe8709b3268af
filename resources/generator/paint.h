#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// Drawing helpers shared by the icon painters. Every icon is drawn on a
// 100 x 100 grid that the caller scales to the picture's size, so strokes
// here are in grid units (a 4-unit line is about 1.2 px at 30 px).
namespace paint {

// The studio's colours.
namespace colour {
const QColor red(0xd6, 0x36, 0x36);
const QColor green(0x2e, 0x9e, 0x4f);
const QColor blue(0x2f, 0x6f, 0xc6);
const QColor navy(0x22, 0x33, 0x57);
const QColor slate(0x4a, 0x55, 0x68);
const QColor folder(0xf2, 0xb2, 0x33);
const QColor orange(0xf0, 0x8a, 0x24);
const QColor paper(0xfd, 0xfd, 0xfb);
const QColor ink(0x3b, 0x44, 0x52);
const QColor teal(0x1f, 0x8a, 0x86);
const QColor cyan(0x5c, 0xd6, 0xf0);
}

// Fills with a top-lit vertical gradient of the base colour and outlines in a
// darker shade of it.
void fill(QPainter &p, const QPainterPath &path, const QColor &base, double outline = 3.5);
// Same without gradient, for flat parts such as paper.
void flat(QPainter &p, const QPainterPath &path, const QColor &base, const QColor &edge,
          double outline = 3.5);
void line(QPainter &p, const QPointF &a, const QPointF &b, const QColor &c, double width,
          Qt::PenCapStyle cap = Qt::RoundCap);
QPainterPath rounded(const QRectF &r, double radius);
QPainterPath circle(const QPointF &c, double radius);
QPainterPath polygon(std::initializer_list<QPointF> points);
// A cog wheel with its hole, centred on c.
QPainterPath gear(const QPointF &c, double outer, int teeth = 8);
// A gear badge in the lower right corner, the mark of the settings icons.
void gearBadge(QPainter &p);
// An arrow from a to b with a solid head, drawn as one filled outline.
QPainterPath arrow(const QPointF &a, const QPointF &b, double shaft, double head, double headLength);

} // namespace paint
