/*
 * Paints the toolbar and dialog icons as vector drawings on a 100 by 100 grid and lists them with
 * their file names and pixel sizes. Each drawing function takes a QPainter that renderIcon has
 * already scaled. It builds its shapes with the paint helpers and draws back to front, so later
 * calls cover earlier ones. The helpers leave their brush and pen on the painter, so a drawing
 * that paints directly sets its own first. iconDrawings holds the one static table the generator
 * walks to write and preview the icons.
 */
#include "icons.h"

#include "paint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QtMath>

using namespace paint;

namespace {

// A wave-packet line from x0 to x0 + width about `base`: `cycles` periods
// under a half-sine envelope of height `amp`, drawn through points + 1 points.
QPainterPath wavePacket(double x0, double width, double base, double amp, int cycles, int points)
{
    // The half-sine envelope is zero at t = 0 and t = 1, so the line starts and ends on base. A
    // points value of 0 would make t equal 0/0.
    QPainterPath wave;
    for (int i = 0; i <= points; ++i) {
        const double t = double(i) / points;
        // The sine is subtracted because screen y grows downward, so positive values lift the
        // line.
        const double y = base - amp * qSin(M_PI * t) * qSin(2 * M_PI * cycles * t);
        const QPointF pt(x0 + width * t, y);
        if (i == 0)
            wave.moveTo(pt);
        else
            wave.lineTo(pt);
    }
    return wave;
}

// The studio's mark: a voice waveform under a pitch contour on a dark tile.
void appIcon(QPainter &p)
{
    QLinearGradient g(0, 6, 0, 94);
    g.setColorAt(0, QColor(0x2f, 0x55, 0x9c));
    g.setColorAt(1, QColor(0x16, 0x22, 0x3d));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x10, 0x18, 0x2c), 2.5));
    p.drawPath(rounded(QRectF(6, 6, 88, 88), 20));

    // The waveform spans x 14 to 86 about y 60 with 7.5 cycles. Its half-sine envelope is
    // multiplied by a slower sine factor that ranges from 0.1 to 1.
    QPainterPath wave;
    for (int i = 0; i <= 120; ++i) {
        const double x = 14 + 72.0 * i / 120;
        const double t = double(i) / 120;
        const double env = qSin(M_PI * t) * (0.55 + 0.45 * qSin(3 * M_PI * t + 0.6));
        const double y = 60 + 22 * env * qSin(2 * M_PI * 7.5 * t);
        if (i == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::cyan, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);

    // The pitch track above it: one dot per voiced frame, with a gap where
    // the voice pauses.
    p.setPen(Qt::NoPen);
    p.setBrush(colour::orange);
    // Every position i/13 spans x 16 to 84 whether or not its dot is drawn, so skipping indices 6
    // and 7 leaves a gap two steps wide.
    for (int i = 0; i < 14; ++i) {
        if (i == 6 || i == 7)
            continue;
        const double t = i / 13.0;
        // The track arches up by at most 9 units and drifts 4 units downward across its length.
        const double y = 32 - 9 * qSin(M_PI * (t * 1.6 + 0.1)) + 4 * t;
        p.drawEllipse(QPointF(16 + 68 * t, y), 4.2, 4.2);
    }
}

void redDisc(QPainter &p)
{
    // The highlight centre sits up and to the left of the disc centre (50, 50), so the shading
    // falls off toward the lower right.
    QRadialGradient g(QPointF(40, 36), 52);
    g.setColorAt(0, colour::red.lighter(150));
    g.setColorAt(0.6, colour::red);
    g.setColorAt(1, colour::red.darker(130));
    p.setBrush(g);
    p.setPen(QPen(colour::red.darker(170), 3.5));
    p.drawEllipse(QPointF(50, 50), 40, 40);
}

void record(QPainter &p)
{
    // A ring around the dot: the usual mark of a record button.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::red.darker(120), 6));
    // The ring has radius 43 and pen width 6, so its outer edge reaches 46 and stays inside the
    // grid.
    p.drawEllipse(QPointF(50, 50), 43, 43);
    p.setBrush(QColor(colour::red));
    QRadialGradient g(QPointF(42, 40), 40);
    g.setColorAt(0, colour::red.lighter(150));
    g.setColorAt(1, colour::red.darker(115));
    p.setBrush(g);
    p.setPen(QPen(colour::red.darker(170), 3));
    p.drawEllipse(QPointF(50, 50), 31, 31);
}

void stopRecord(QPainter &p)
{
    redDisc(p);
    // A white rounded square over the shaded disc, outlined in the disc's own dark edge colour.
    flat(p, rounded(QRectF(33, 33, 34, 34), 5), Qt::white, colour::red.darker(170), 2.5);
}

void play(QPainter &p)
{
    // The triangle points right with its tip on the vertical centre line y 50.
    QPainterPath tri = polygon({{28, 14}, {86, 50}, {28, 86}});
    fill(p, tri, colour::green, 5);
}

void stop(QPainter &p)
{
    // Red like every stop sign, but square: it must not read as record.
    fill(p, rounded(QRectF(18, 18, 64, 64), 9), colour::red, 5);
}

void refresh(QPainter &p)
{
    // A circle that turns on itself: the band and its head are one outline,
    // the head pointing clockwise into the gap.
    const QRectF box(20, 22, 60, 60);
    // Qt angles run counter-clockwise from three o'clock. The band therefore covers 75° round to
    // 345°, leaves the quarter between those angles open, and carries the head at its 75° end.
    const double start = 75;
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, 270);
    // Stroking turns the arc line into a filled band 14 wide. Flat caps end it square, so the head
    // meets it flush.
    QPainterPathStroker stroker;
    stroker.setWidth(14);
    stroker.setCapStyle(Qt::FlatCap);
    QPainterPath band = stroker.createStroke(arc);

    const double a = qDegreesToRadians(start);
    const QPointF centre = box.center();
    // This is the arc's 75° end at radius 30. The y term is subtracted because screen y points
    // down while the angle is measured upward.
    const QPointF base(centre.x() + 30 * qCos(a), centre.y() - 30 * qSin(a));
    const QPointF along(qSin(a), qCos(a)); // clockwise on screen
    // Radial unit vector. The head spans 19 on each side, well past the band's half-width of 7. It
    // reaches 26 ahead and starts one unit back so it overlaps the band.
    const QPointF out(qCos(a), -qSin(a));
    const QPainterPath head =
        polygon({base + out * 19 - along, base - out * 19 - along, base + along * 26});
    // United and simplified, band and head become one outline, so no stroke is drawn across their
    // join.
    fill(p, band.united(head).simplified(), colour::green, 3.5);
}

void folderBack(QPainter &p)
{
    // The folder back with its tab at the top left. It is drawn before anything that sits inside
    // the folder.
    QPainterPath back;
    back.moveTo(8, 26);
    back.lineTo(8, 84);
    back.lineTo(86, 84);
    back.lineTo(86, 30);
    back.lineTo(44, 30);
    back.lineTo(37, 20);
    back.lineTo(12, 20);
    back.closeSubpath();
    fill(p, back, colour::folder.darker(112), 3.5);
}

void folderFront(QPainter &p)
{
    // The front flap slants right to x 96 along its top edge. It is drawn last so it covers the
    // lower part of whatever lies between back and front.
    fill(p, polygon({{8, 84}, {22, 44}, {96, 44}, {86, 84}}), colour::folder, 3.5);
}

void openFolder(QPainter &p)
{
    folderBack(p);
    folderFront(p);
}

void open(QPainter &p)
{
    folderBack(p);
    // A sheet with a wave on it: an audio file coming out of the folder.
    flat(p, rounded(QRectF(26, 8, 52, 50), 3), colour::paper, colour::ink, 3);
    // A three-cycle packet from x 32 to 72 about y 28, which fits inside the 52-wide sheet.
    const QPainterPath wave = wavePacket(32, 40, 28, 11, 3, 40);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::blue, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);
    folderFront(p);
}

void save(QPainter &p)
{
    // Corners are rounded with quadTo, except the top right, which is cut straight from (76, 10)
    // to (90, 24).
    QPainterPath body;
    body.moveTo(12, 16);
    body.quadTo(12, 10, 18, 10);
    body.lineTo(76, 10);
    body.lineTo(90, 24);
    body.lineTo(90, 84);
    body.quadTo(90, 90, 84, 90);
    body.lineTo(18, 90);
    body.quadTo(12, 90, 12, 84);
    body.closeSubpath();
    fill(p, body, colour::blue, 3.5);
    // Shutter with its window, and the label.
    flat(p, rounded(QRectF(28, 10, 40, 26), 2), QColor(0xd8, 0xdd, 0xe4), colour::ink, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::ink);
    // The dark window drawn on top of the shutter.
    p.drawRect(QRectF(54, 15, 8, 16));
    flat(p, rounded(QRectF(22, 50, 58, 36), 3), colour::paper, colour::ink, 3);
    line(p, {30, 61}, {72, 61}, QColor(0xa0, 0xa8, 0xb4), 3);
    line(p, {30, 73}, {72, 73}, QColor(0xa0, 0xa8, 0xb4), 3);
}

void print(QPainter &p)
{
    // The incoming paper is drawn first so the body covers its lower part. The output sheet is
    // drawn after the body and lies over it.
    flat(p, rounded(QRectF(26, 8, 48, 34), 2), colour::paper, colour::ink, 3);
    fill(p, rounded(QRectF(8, 36, 84, 38), 7), colour::slate, 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7c, 0xd9, 0x6b));
    p.drawEllipse(QPointF(80, 46), 4, 4);
    flat(p, rounded(QRectF(24, 58, 52, 34), 2), colour::paper, colour::ink, 3);
    for (double y : {68.0, 76.0, 84.0})
        line(p, {32, y}, {68, y}, QColor(0x90, 0x98, 0xa6), 3);
}

void exitIcon(QPainter &p)
{
    // Door frame, the open door, and an arrow leaving through it.
    flat(p, rounded(QRectF(12, 8, 48, 84), 2), QColor(0xe6, 0xe9, 0xee), colour::ink, 3.5);
    // The door hangs on the frame's left edge. Its right edge at x 40 is shorter than the hinge
    // edge, so the door is drawn at an angle.
    fill(p, polygon({{12, 8}, {40, 16}, {40, 100 - 8}, {12, 92}}), QColor(0xa8, 0x6a, 0x3a), 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xd0, 0x5a));
    p.drawEllipse(QPointF(34, 54), 3.5, 3.5);
    // The arrow runs from inside the door to x 96, with a shaft 14 wide and a head 34 wide and 22
    // long.
    QPainterPath a = arrow({48, 50}, {96, 50}, 14, 34, 22);
    fill(p, a, colour::red, 3);
}

void fullScreen(QPainter &p)
{
    flat(p, rounded(QRectF(24, 24, 52, 52), 4), QColor(0xe9, 0xef, 0xf8), colour::blue.darker(130),
         3);
    const QPointF c(50, 50);
    const QPointF corners[] = {{8, 8}, {92, 8}, {8, 92}, {92, 92}};
    for (const QPointF &k : corners) {
        // Each arrow starts 22% of the way from the centre to its corner, which is inside the
        // square: (40.76, 40.76) for the corner (8, 8). So every arrow lies over a corner of the
        // square.
        const QPointF from = c + (k - c) * 0.22;
        fill(p, arrow(from, k, 10, 28, 20), colour::blue, 2.5);
    }
}

void overview(QPainter &p)
{
    // The report page with its charts, under a magnifying glass.
    QPainterPath page;
    page.moveTo(14, 6);
    page.lineTo(56, 6);
    page.lineTo(72, 22);
    page.lineTo(72, 92);
    page.lineTo(14, 92);
    page.closeSubpath();
    flat(p, page, colour::paper, colour::ink, 3.5);
    line(p, {22, 18}, {46, 18}, colour::ink, 4);
    QPainterPath curve;
    curve.moveTo(22, 40);
    curve.cubicTo(30, 24, 38, 48, 46, 32);
    curve.cubicTo(52, 22, 58, 36, 64, 30);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::blue, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(curve);
    // (i·7) % 4 gives 0, 3, 2 and 1 for i = 0 to 3, so the bars rise 10, 25, 20 and 15 above the
    // baseline y 70. Flat caps end them exactly on that line.
    for (int i = 0; i < 4; ++i)
        line(p, {24.0 + i * 9, 70}, {24.0 + i * 9, 70.0 - (10 + 5 * ((i * 7) % 4))}, colour::orange, 5,
             Qt::FlatCap);
    // The handle is drawn before the lens so the lens covers its inner end. The lens fill has
    // alpha 200, so the page shows through it.
    line(p, {62, 62}, {92, 92}, colour::ink, 12);
    p.setBrush(QColor(0xcf, 0xe6, 0xfb, 200));
    p.setPen(QPen(colour::ink, 6));
    p.drawEllipse(QPointF(58, 58), 18, 18);
}

void toolkit(QPainter &p)
{
    // A toolbox: the toolkit the studio is built with.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::ink, 7, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    // The handle is drawn before the box so the box covers its lower ends.
    p.drawPolyline(QPolygonF({{34, 34}, {34, 20}, {66, 20}, {66, 34}}));
    fill(p, rounded(QRectF(8, 32, 84, 56), 7), colour::teal, 3.5);
    line(p, {8, 52}, {92, 52}, colour::teal.darker(170), 3.5);
    flat(p, rounded(QRectF(42, 46, 16, 14), 2), QColor(0xf4, 0xd0, 0x5a), colour::ink, 3);
}

void follow(QPainter &p)
{
    // A person with a plus: follow us.
    p.setPen(QPen(colour::blue.darker(160), 3.5));
    p.setBrush(colour::blue);
    // The head is drawn first, then the body curve closed along y 90, then the green badge with a
    // plus made of two crossed white bars.
    fill(p, circle({40, 30}, 17), colour::blue, 3.5);
    QPainterPath body;
    body.moveTo(8, 90);
    body.cubicTo(8, 60, 22, 52, 40, 52);
    body.cubicTo(58, 52, 72, 60, 72, 90);
    body.closeSubpath();
    fill(p, body, colour::blue, 3.5);
    fill(p, circle({74, 70}, 19), colour::green, 3);
    line(p, {74, 59}, {74, 81}, Qt::white, 7, Qt::FlatCap);
    line(p, {63, 70}, {85, 70}, Qt::white, 7, Qt::FlatCap);
}

void like(QPainter &p)
{
    // The heart is symmetric about x 50. The left lobe runs from the point at (50, 88) up to the
    // notch at (50, 26), and the right lobe mirrors it.
    QPainterPath heart;
    heart.moveTo(50, 88);
    heart.cubicTo(20, 66, 6, 48, 8, 32);
    heart.cubicTo(10, 16, 24, 10, 34, 12);
    heart.cubicTo(42, 13, 48, 18, 50, 26);
    heart.cubicTo(52, 18, 58, 13, 66, 12);
    heart.cubicTo(76, 10, 90, 16, 92, 32);
    heart.cubicTo(94, 48, 80, 66, 50, 88);
    fill(p, heart, QColor(0xe0, 0x45, 0x6b), 3.5);
}

void sourceCode(QPainter &p)
{
    // A dark tile carrying white angle brackets and a cyan slash between them.
    fill(p, rounded(QRectF(6, 14, 88, 72), 10), QColor(0x34, 0x3b, 0x47), 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({{34, 32}, {18, 50}, {34, 68}}));
    p.drawPolyline(QPolygonF({{66, 32}, {82, 50}, {66, 68}}));
    p.setPen(QPen(colour::cyan, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(56, 28), QPointF(44, 72));
}

void sheet(QPainter &p, const QRectF &r)
{
    flat(p, rounded(r, 3), colour::paper, colour::ink, 3.5);
    for (int i = 0; i < 4; ++i) {
        const double y = r.top() + 14 + i * 11;
        if (y > r.bottom() - 8)
            break;
        line(p, {r.left() + 9, y}, {r.right() - (i == 3 ? 20 : 9), y}, QColor(0x90, 0x98, 0xa6), 3.5);
    }
}

void copy(QPainter &p)
{
    // The second sheet is drawn later, so it lies over the first.
    sheet(p, QRectF(10, 8, 50, 62));
    sheet(p, QRectF(38, 30, 50, 62));
}

// dx shifts the whole microphone sideways. The cradle and stand are drawn before the capsule so
// the capsule covers the cradle's tips.
void microphone(QPainter &p, double dx)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::ink, 6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cradle;
    cradle.moveTo(18 + dx, 42);
    cradle.cubicTo(18 + dx, 72, 62 + dx, 72, 62 + dx, 42);
    p.drawPath(cradle);
    p.drawLine(QPointF(40 + dx, 64), QPointF(40 + dx, 84));
    p.drawLine(QPointF(26 + dx, 88), QPointF(54 + dx, 88));
    fill(p, rounded(QRectF(27 + dx, 6, 26, 54), 13), colour::slate, 3.5);
    for (double y : {18.0, 28.0, 38.0})
        line(p, {33 + dx, y}, {47 + dx, y}, QColor(0xb9, 0xc2, 0xd0), 3);
}

void recordTools(QPainter &p)
{
    microphone(p, 0);
    // The badge is drawn last so it lies over the lower right of the picture.
    gearBadge(p);
}

void processTools(QPainter &p)
{
    flat(p, rounded(QRectF(4, 12, 80, 60), 6), colour::paper, colour::ink, 3.5);
    const QPainterPath wave = wavePacket(10, 68, 42, 20, 4, 60);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::blue, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);
    gearBadge(p);
}

void chartTools(QPainter &p)
{
    // The bars stand on y 78. Heights 34, 58 and 46 put their tops at 44, 20 and 32. The axes are
    // drawn afterwards along x 8 and y 80.
    const QColor bars[] = {colour::blue, colour::green, colour::red};
    const double heights[] = {34, 58, 46};
    for (int i = 0; i < 3; ++i)
        fill(p, QPainterPath(rounded(QRectF(14 + i * 20, 78 - heights[i], 15, heights[i]), 2)),
             bars[i], 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({{8, 8}, {8, 80}, {84, 80}}));
    gearBadge(p);
}

void leftArrow(QPainter &p)
{
    // The same arrow as rightArrow, mirrored: the tail is at x 90 and the tip at x 8.
    fill(p, arrow({90, 50}, {8, 50}, 26, 64, 40), colour::blue, 4);
}

void rightArrow(QPainter &p)
{
    fill(p, arrow({10, 50}, {92, 50}, 26, 64, 40), colour::blue, 4);
}

void trash(QPainter &p)
{
    fill(p, polygon({{20, 26}, {80, 26}, {74, 92}, {26, 92}}), colour::slate, 3.5);
    // The ribs lean toward x 50 as the body narrows: x·0.96 + 2 moves 36 to 36.56 and 64 to 63.44
    // at the bottom, while 50 stays at 50.
    for (double x : {36.0, 50.0, 64.0})
        line(p, {x, 38}, {x * 0.96 + 2, 82}, QColor(0xb9, 0xc2, 0xd0), 4);
    // The lid is drawn over the body's top edge, then the handle above it.
    fill(p, rounded(QRectF(12, 14, 76, 12), 3), colour::slate, 3.5);
    fill(p, rounded(QRectF(38, 6, 24, 10), 3), colour::slate, 3.5);
}

// Device symbols of the four platforms the studio runs on.
void phone(QPainter &p)
{
    fill(p, rounded(QRectF(26, 4, 48, 92), 9), QColor(0x3a, 0x40, 0x4c), 3.5);
    QLinearGradient g(0, 14, 0, 78);
    g.setColorAt(0, QColor(0x9f, 0xd8, 0xf5));
    g.setColorAt(1, QColor(0x3f, 0x9a, 0xd6));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    // The display is a plain rectangle with no pen, laid over the body inside its 6-unit side
    // margins.
    p.drawRect(QRectF(32, 14, 36, 64));
    p.setBrush(QColor(0xd0, 0xd4, 0xdc));
    p.drawEllipse(QPointF(50, 87), 4.5, 4.5);
}

void terminal(QPainter &p)
{
    fill(p, rounded(QRectF(6, 12, 88, 76), 7), QColor(0x2a, 0x2f, 0x38), 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x56, 0x5f, 0x6e));
    // The title bar is inset 2 from the body's edge.
    p.drawRoundedRect(QRectF(8, 14, 84, 12), 5, 5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x6f, 0xe0, 0x7a), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({{20, 40}, {36, 54}, {20, 68}}));
    p.drawLine(QPointF(44, 70), QPointF(66, 70));
}

void screen(QPainter &p, const QRectF &r)
{
    fill(p, rounded(r, 4), QColor(0x3a, 0x40, 0x4c), 3.5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0x9f, 0xd8, 0xf5));
    g.setColorAt(1, QColor(0x3f, 0x9a, 0xd6));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRect(r.adjusted(6, 6, -6, -6));
}

void laptop(QPainter &p)
{
    screen(p, QRectF(16, 16, 68, 50));
    // The keyboard base spans x 2 to 98, wider than the screen but still inside the grid.
    fill(p, polygon({{8, 70}, {92, 70}, {98, 84}, {2, 84}}), QColor(0xb8, 0xbe, 0xc8), 3);
}

void desktop(QPainter &p)
{
    screen(p, QRectF(6, 10, 88, 60));
    fill(p, polygon({{42, 70}, {58, 70}, {62, 84}, {38, 84}}), QColor(0x8a, 0x92, 0x9f), 3);
    fill(p, rounded(QRectF(26, 82, 48, 8), 3), QColor(0x8a, 0x92, 0x9f), 3);
}

} // namespace

const QVector<IconDrawing> &iconDrawings()
{
    // The table is built on the first call and shared after that. Sizes are the pixel sides of the
    // stored PNGs. The generator writes the files and lays out preview cells in this order.
    static const QVector<IconDrawing> icons = {
        {"app_icon.png", 512, appIcon},
        {"record.png", 512, record},
        {"stop_record.png", 512, stopRecord},
        {"play.png", 256, play},
        {"stop.png", 256, stop},
        {"refresh.png", 512, refresh},
        {"open.png", 512, open},
        {"save.png", 512, save},
        {"print.png", 512, print},
        {"exit.png", 512, exitIcon},
        {"full_screen.png", 512, fullScreen},
        {"overview.png", 512, overview},
        {"qt.png", 512, toolkit},
        {"twitter.png", 512, follow},
        {"facebook.png", 512, like},
        {"github.png", 512, sourceCode},
        {"copy.png", 512, copy},
        {"record_tools.png", 512, recordTools},
        {"process_tools.png", 512, processTools},
        {"chart_tools.png", 512, chartTools},
        {"left_arrow.png", 225, leftArrow},
        {"open_folder.png", 256, openFolder},
        {"android.png", 512, phone},
        {"linux.png", 512, terminal},
        {"mac.png", 512, laptop},
        {"windows.png", 512, desktop},
        {"right_arrow.png", 256, rightArrow},
        {"trash.png", 225, trash},
    };
    return icons;
}

QImage renderIcon(const IconDrawing &icon, int side)
{
    // Premultiplied ARGB filled transparent, so any area no shape covers stays clear in the PNG.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // This maps the 100-unit grid onto the image: for side 512 one unit is 5.12 pixels. Pen widths
    // scale with it.
    p.scale(side / 100.0, side / 100.0);
    icon.draw(p);
    // Painting is ended before the image is returned.
    p.end();
    return image;
}
