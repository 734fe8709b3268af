/*
 * Renders the generated pictures: a colour-map strip as a raster image, a window function's plot
 * and a level-meter mark as SVG text, and the start-up picture with a synthetic spectrogram and
 * waveform. The SVG writers build their markup in a QString through a QTextStream, format every
 * coordinate through num, and return the text as UTF-8 bytes. The strip and the splash band both
 * take their colours from a QCPColorGradient over the range 0 .. 1. The splash shapes its
 * spectrogram and its waveform with the same two-syllable envelope, so the two line up in time.
 */
#include "pictures.h"

#include "icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTextStream>
#include <QtMath>

QImage renderColorMap(QCPColorGradient::GradientPreset preset, int width, int height)
{
    // The chart's own gradient object, so the preview shows exactly the
    // colours (and the level steps) the spectrogram uses.
    QCPColorGradient gradient(preset);
    // Each column gets one colour and every row repeats it. v runs 0 .. 1 from the first column to
    // the last, so at width 256 column 0 takes value 0 and column 255 value 1; a one-column strip
    // takes 0 and never divides by zero.
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const double v = width > 1 ? double(x) / (width - 1) : 0.0;
        const QRgb c = gradient.color(v, QCPRange(0, 1));
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, c);
    }
    return image;
}

namespace {

// Fixed notation with two decimals, so a coordinate never comes out in exponent form: 0.5 gives
// "0.50".
QString num(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

QByteArray windowSvg(const QVector<double> &coefficients, int width, int height)
{
    const double left = 10, right = width - 10, top = 12, bottom = height - 14;
    const double top1 = top + 6; // where 1.0 sits: room above for the peak
    // Coefficients are spread evenly from left to right: at width 200 with five coefficients, i =
    // 2 lands on 10 + 180 * 2 / 4 = 100. A single coefficient sits in the middle, which also keeps
    // n - 1 from being zero.
    auto xAt = [&](int i) {
        const int n = coefficients.size();
        return n > 1 ? left + (right - left) * i / (n - 1) : (left + right) / 2;
    };
    // Maps 0 to the baseline and 1.0 to top1, clamped to 0 .. 1.1 so a peak may rise a little over
    // the 1.0 line. At height 100, bottom is 86 and top1 is 18, so 0.5 lands at 86 - 68 * 0.5 =
    // 52.
    auto yAt = [&](double v) { return bottom - (bottom - top1) * qBound(0.0, v, 1.1); };

    QString points;
    for (int i = 0; i < coefficients.size(); ++i)
        points += num(xAt(i)) + ',' + num(yAt(coefficients[i])) + ' ';
    // Drops the space after the last pair, so the list can be spliced between the baseline corners
    // below.
    points = points.trimmed();

    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << width
        << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
        << "  <rect x=\"0.5\" y=\"0.5\" width=\"" << width - 1 << "\" height=\"" << height - 1
        << "\" rx=\"6\" fill=\"#fbfcfe\" stroke=\"#c2c7cb\"/>\n";
    // Grid at quarters of the length and of the height.
    out << "  <g stroke=\"#e1e5ea\" stroke-width=\"1\">\n";
    // k = 1 .. 3 writes only the inner lines: the vertical ones span top to bottom, and the
    // horizontal ones sit at 0.25, 0.5 and 0.75 of the scale, measured up from the baseline to
    // top1.
    for (int k = 1; k < 4; ++k) {
        const double x = left + (right - left) * k / 4;
        const double y = bottom - (bottom - top1) * k / 4;
        out << "    <line x1=\"" << num(x) << "\" y1=\"" << num(top) << "\" x2=\"" << num(x)
            << "\" y2=\"" << num(bottom) << "\"/>\n";
        out << "    <line x1=\"" << num(left) << "\" y1=\"" << num(y) << "\" x2=\"" << num(right)
            << "\" y2=\"" << num(y) << "\"/>\n";
    }
    out << "  </g>\n";
    // The dashed line marks the value 1.0.
    out << "  <line x1=\"" << num(left) << "\" y1=\"" << num(top1) << "\" x2=\"" << num(right)
        << "\" y2=\"" << num(top1) << "\" stroke=\"#c9d3df\" stroke-dasharray=\"4 3\"/>\n";
    // With no coefficients, only the frame, the grid and the axes are written.
    if (!coefficients.isEmpty()) {
        // The fill closes the curve down to the baseline at both ends, so it shades the area under
        // the window.
        out << "  <polygon fill=\"#2f6fc6\" fill-opacity=\"0.14\" points=\"" << num(left) << ','
            << num(bottom) << ' ' << points << ' ' << num(right) << ',' << num(bottom)
            << "\"/>\n";
        out << "  <polyline fill=\"none\" stroke=\"#2f6fc6\" stroke-width=\"2.5\" "
               "stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\""
            << points << "\"/>\n";
    }
    // The axes come last, so they are drawn over the fill and the curve.
    out << "  <line x1=\"" << num(left) << "\" y1=\"" << num(bottom) << "\" x2=\"" << num(right)
        << "\" y2=\"" << num(bottom) << "\" stroke=\"#3b4452\" stroke-width=\"1.5\"/>\n"
        << "  <line x1=\"" << num(left) << "\" y1=\"" << num(top) << "\" x2=\"" << num(left)
        << "\" y2=\"" << num(bottom) << "\" stroke=\"#3b4452\" stroke-width=\"1.5\"/>\n"
        << "</svg>\n";
    return svg.toUtf8();
}

QByteArray levelsSvg(int side)
{
    QString svg;
    QTextStream out(&svg);
    // The viewBox is fixed at 100 by 100, so every coordinate below is in those units and side
    // only sets the rendered size.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << side
        << "\" height=\"" << side << "\" viewBox=\"0 0 100 100\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"meter\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" "
           "y1=\"92\" x2=\"0\" y2=\"6\">\n"
        << "      <stop offset=\"0\" stop-color=\"#2e9e4f\"/>\n"
        << "      <stop offset=\"0.55\" stop-color=\"#f2c230\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"#d63636\"/>\n"
        << "    </linearGradient>\n"
        << "  </defs>\n";
    // Bars rising left to right, all painted with one gradient so their tops
    // show how loud they are.
    const double heights[] = {26, 40, 56, 72, 86};
    // The gradient is in user space, running from its first stop at y 92 to its last at y 6. It is
    // one gradient laid across all the bars rather than stretched over each one, so a bar's top
    // colour depends on how high the bar reaches.
    out << "  <g fill=\"url(#meter)\" stroke=\"#3b4452\" stroke-width=\"3\" "
           "stroke-linejoin=\"round\">\n";
    for (int i = 0; i < 5; ++i) {
        // The bars start at x 5, 23.5, 42, 60.5 and 79, each 16 wide with gaps of 2.5, so the last
        // ends at 95; all of them stand on y 92.
        const double x = 5 + i * 18.5;
        out << "    <rect x=\"" << num(x) << "\" y=\"" << num(92 - heights[i])
            << "\" width=\"16\" height=\"" << num(heights[i])
            << "\" rx=\"2\" style=\"fill:url(#meter)\"/>\n";
    }
    // The threshold is drawn twice, a wide white stroke first and then the narrower dashed one on
    // top, so the line stays visible over the bars.
    out << "  </g>\n";
    // The threshold being estimated.
    out << "  <line x1=\"3\" y1=\"44\" x2=\"97\" y2=\"44\" stroke=\"#ffffff\" "
           "stroke-width=\"9\" stroke-linecap=\"round\"/>\n"
        << "  <line x1=\"3\" y1=\"44\" x2=\"97\" y2=\"44\" stroke=\"#223357\" "
           "stroke-width=\"5\" stroke-dasharray=\"9 5\" stroke-linecap=\"butt\"/>\n"
        << "</svg>\n";
    return svg.toUtf8();
}

namespace {

// A made-up voiced phrase: three formants gliding over harmonics, with two
// syllables and a pause, in 0 .. 1.
double phrase(double t, double f)
{
    // Two Gaussian bumps in time, centred at t 0.28 and 0.72 with widths 0.16 and 0.17. Between
    // them the sum falls near zero, which makes the pause; at t = 0.28 it is about 1.0.
    const double syllable = qExp(-qPow((t - 0.28) / 0.16, 2)) + 0.9 * qExp(-qPow((t - 0.72) / 0.17, 2));
    // The fundamental drifts between 0.065 and 0.105, in the same 0 .. 1 frequency units as f.
    const double f0 = 0.085 + 0.02 * qSin(2 * M_PI * t * 0.9);
    // This is 1 at every multiple of f0 and 0 halfway between, which draws the harmonic stripes.
    const double harmonic = 0.5 + 0.5 * qCos(2 * M_PI * f / f0);
    const double formants[3] = {0.12 + 0.05 * qSin(2 * M_PI * t), 0.36 - 0.08 * qCos(2 * M_PI * t * 1.3),
                                0.62 + 0.04 * qSin(2 * M_PI * t * 2.1)};
    double envelope = 0;
    // Each formant is a Gaussian of width 0.08 around its moving centre, weighted 1, 0.8 and 0.6
    // from lowest to highest.
    for (int k = 0; k < 3; ++k)
        envelope += (1.0 - 0.2 * k) * qExp(-qPow((f - formants[k]) / 0.08, 2));
    const double tilt = qExp(-1.6 * f);
    // The tilt term leaves a faint floor that fades with frequency. The harmonics scale the
    // formant part between 0.35 and 1 of its size, and the clamp keeps the result a valid gradient
    // position.
    return qBound(0.0, syllable * (0.25 * tilt + envelope * (0.35 + 0.65 * harmonic)), 1.0);
}

} // namespace

QImage renderSplash(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0xfb, 0xfc, 0xfe));
    sky.setColorAt(1, QColor(0xd9, 0xe3, 0xf1));
    p.fillRect(image.rect(), sky);

    // Spectrogram band along the foot, in the chart's default gradient.
    const QRect band(0, height - 46, width, 46);
    QImage gram(band.size(), QImage::Format_RGB32);
    QCPColorGradient gradient(QCPColorGradient::gpSpectrum);
    // A fixed seed makes the noise, and so the picture, come out the same on every run.
    QRandomGenerator noise(20261216);
    for (int x = 0; x < gram.width(); ++x) {
        // t runs 0 .. 1 over the band's columns and f runs from 1 at the top row to 0 at the
        // bottom, so low frequencies lie at the foot.
        const double t = double(x) / (gram.width() - 1);
        for (int y = 0; y < gram.height(); ++y) {
            const double f = 1.0 - double(y) / (gram.height() - 1);
            const double v = qBound(0.0, phrase(t, f) + 0.04 * noise.generateDouble(), 1.0);
            // The power 0.7 lifts quiet values before colouring: 0.1 becomes about 0.2.
            gram.setPixel(x, y, gradient.color(qPow(v, 0.7), QCPRange(0, 1)));
        }
    }
    p.drawImage(band.topLeft(), gram);
    p.setPen(QPen(QColor(0x22, 0x33, 0x57), 2));
    p.drawLine(band.topLeft(), band.topRight());

    // The waveform of the same phrase just above it.
    QPainterPath wave;
    // The waveform's centre line sits 13 px above the band.
    const double mid = band.top() - 13;
    // x runs up to width inclusive, so the path reaches the right edge.
    for (int x = 0; x <= width; ++x) {
        const double t = double(x) / width;
        // The same two-syllable envelope as phrase, so the waveform's loud parts sit over the
        // spectrogram's.
        const double env = qExp(-qPow((t - 0.28) / 0.16, 2)) + 0.9 * qExp(-qPow((t - 0.72) / 0.17, 2));
        // There are 46 cycles across the width, swelling between 0.7 and 1 of their size 7 times,
        // reaching up to 10 px either side of mid.
        const double y = mid - 10 * env * qSin(2 * M_PI * 46 * t) * (0.7 + 0.3 * qSin(2 * M_PI * 7 * t));
        if (x == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    p.setPen(QPen(QColor(0x2f, 0x6f, 0xc6), 1.3));
    p.drawPath(wave);

    // Mark and name, right of the corner the message uses.
    const IconDrawing &mark = iconDrawings().first();
    // iconDrawings() must not be empty. The first icon is rendered at 192 px and drawn into a 48
    // px square 12 px from the right edge.
    p.drawImage(QRect(width - 60, 20, 48, 48), renderIcon(mark, 192));
    QFont title("DejaVu Sans");
    title.setPixelSize(25);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x22, 0x33, 0x57));
    // Both texts are right-aligned in a box that ends at width - 68, 8 px left of the mark, which
    // leaves the top-left corner light.
    p.drawText(QRect(10, 28, width - 78, 32), Qt::AlignRight | Qt::AlignVCenter, "Quelvo Studio");
    QFont tagline("DejaVu Sans");
    tagline.setPixelSize(11);
    p.setFont(tagline);
    p.setPen(QColor(0x4a, 0x55, 0x68));
    p.drawText(QRect(10, 58, width - 78, 16), Qt::AlignRight | Qt::AlignVCenter,
               "Speech analysis studio");
    // Ends the painting before the image is returned.
    p.end();
    return image;
}
