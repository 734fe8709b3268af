/*
 * Drawing helpers for the icon painters. Some build paths: rounded rectangles, circles, closed
 * polygons, gears and arrows. The others set the QPainter's brush and pen, then draw. fill shades
 * a base colour over the path's bounding box and outlines it in a darker tone; flat uses a plain
 * brush with a given edge colour; line sets only the pen. Each leaves its brush and pen on the
 * painter.
 */
#include "paint.h"

#include <QLinearGradient>
#include <QPolygonF>
#include <QtMath>

namespace paint {

void fill(QPainter &p, const QPainterPath &path, const QColor &base, double outline)
{
    const QRectF box = path.boundingRect();
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    // The gradient runs from 125% lighter at the top to 108% darker at the bottom. The outline is
    // 160% darker, and an outline of 0 or less draws no edge.
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(1, base.darker(108));
    p.setBrush(g);
    p.setPen(outline > 0 ? QPen(base.darker(160), outline, Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin)
                         : QPen(Qt::NoPen));
    p.drawPath(path);
}

void flat(QPainter &p, const QPainterPath &path, const QColor &base, const QColor &edge,
          double outline)
{
    p.setBrush(base);
    p.setPen(outline > 0 ? QPen(edge, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                         : QPen(Qt::NoPen));
    p.drawPath(path);
}

void line(QPainter &p, const QPointF &a, const QPointF &b, const QColor &c, double width,
          Qt::PenCapStyle cap)
{
    p.setPen(QPen(c, width, Qt::SolidLine, cap, Qt::RoundJoin));
    p.drawLine(a, b);
}

QPainterPath rounded(const QRectF &r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath circle(const QPointF &c, double radius)
{
    QPainterPath path;
    path.addEllipse(c, radius, radius);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QVector<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QPainterPath gear(const QPointF &c, double outer, int teeth)
{
    // Gaps sit at 0.74 of the outer radius. For 8 teeth there are 32 rim points 11.25° apart,
    // offset half a step. Points with i % 4 of 0 or 1 lie outside, 2 or 3 inside.
    const double inner = outer * 0.74;
    QPolygonF rim;
    const int steps = teeth * 4;
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * M_PI * (i + 0.5) / steps;
        // Two points out, two points in: square-ish teeth.
        const double r = (i % 4 < 2) ? outer : inner;
        rim << c + QPointF(r * qCos(a), r * qSin(a));
    }
    QPainterPath path;
    path.addPolygon(rim);
    path.closeSubpath();
    // With odd-even filling, this circle of radius 0.32 × outer becomes a hole.
    path.addEllipse(c, outer * 0.32, outer * 0.32);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

void gearBadge(QPainter &p)
{
    const QPointF c(72, 72);
    // A white halo keeps the gear apart from the picture under it.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(c, 27, 27);
    // The gear's radius of 24 leaves a 3-unit white rim inside the halo of 27.
    fill(p, gear(c, 24, 8), colour::orange, 3);
}

QPainterPath arrow(const QPointF &a, const QPointF &b, double shaft, double head, double headLength)
{
    // a and b must differ, since a zero len would divide u by zero.
    const QPointF d = b - a;
    const double len = qSqrt(d.x() * d.x() + d.y() * d.y());
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    // The neck is headLength back from the tip b: for a (10, 50), b (92, 50) and 40, it is at x
    // 52. The outline runs up one side of the shaft, out to the barb, to the tip, and back down
    // the other side.
    const QPointF neck = b - u * headLength;
    return polygon({a + n * shaft / 2, neck + n * shaft / 2, neck + n * head / 2, b,
                    neck - n * head / 2, neck - n * shaft / 2, a - n * shaft / 2});
}

} // namespace paint
