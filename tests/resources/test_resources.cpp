// The embedded tree as the forms and slots name it: every path present, of
// the right kind and size, stored the right way, and reachable with or
// without the slash after the colon. Nothing here calls Q_INIT_RESOURCE: the
// tree must be there just by linking the library.

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include "engine/vectors.h"
#include "engine/windows.h"
#include "settings/indexmaps.h"

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace {

// One embedded file as the tests expect to find it; a width of 0 means only the format is checked,
// not the pixel size.
struct Entry {
    const char *path; // after ":/"
    int width;
    int height;
    const char *format; // as QImageReader names it
    bool zlib;          // stored compressed
};

// Every entry runs through the three parameterized tests, and the listing test fails on any file
// under :/resources not named here.
const Entry tree[] = {
    {"resources/splahscreen.jpg", 334, 151, "jpeg", false},
    {"resources/icons/app_icon.png", 512, 512, "png", false},
    {"resources/icons/record.png", 512, 512, "png", false},
    {"resources/icons/stop_record.png", 512, 512, "png", false},
    {"resources/icons/play.png", 256, 256, "png", false},
    {"resources/icons/stop.png", 256, 256, "png", false},
    {"resources/icons/refresh.png", 512, 512, "png", false},
    {"resources/icons/open.png", 512, 512, "png", false},
    {"resources/icons/save.png", 512, 512, "png", false},
    {"resources/icons/print.png", 512, 512, "png", false},
    {"resources/icons/exit.png", 512, 512, "png", false},
    {"resources/icons/full_screen.png", 512, 512, "png", false},
    {"resources/icons/overview.png", 512, 512, "png", false},
    {"resources/icons/qt.png", 512, 512, "png", false},
    {"resources/icons/twitter.png", 512, 512, "png", false},
    {"resources/icons/facebook.png", 512, 512, "png", false},
    {"resources/icons/github.png", 512, 512, "png", false},
    {"resources/icons/copy.png", 512, 512, "png", false},
    {"resources/icons/record_tools.png", 512, 512, "png", false},
    {"resources/icons/process_tools.png", 512, 512, "png", false},
    {"resources/icons/chart_tools.png", 512, 512, "png", false},
    {"resources/icons/levels.svg", 512, 512, "svg", false},
    {"resources/icons/left_arrow.png", 225, 225, "png", false},
    {"resources/icons/open_folder.png", 256, 256, "png", false},
    {"resources/icons/android.png", 512, 512, "png", false},
    {"resources/icons/linux.png", 512, 512, "png", false},
    {"resources/icons/mac.png", 512, 512, "png", false},
    {"resources/icons/windows.png", 512, 512, "png", false},
    {"resources/icons/right_arrow.png", 256, 256, "png", false},
    {"resources/icons/trash.png", 225, 225, "png", false},
    {"resources/colormaps/cool_colormap.png", 645, 73, "png", false},
    {"resources/colormaps/cooper_colormap.png", 645, 73, "png", false},
    {"resources/colormaps/gray_colormap.png", 645, 73, "png", false},
    {"resources/colormaps/hot_colormap.png", 645, 73, "png", false},
    {"resources/colormaps/jet_colormap.png", 645, 73, "png", false},
    {"resources/colormaps/spectral_colormap.png", 645, 73, "png", false},
    // The window drawings are scaled into a label, so only their kind is fixed.
    {"resources/windows/bartlet.svg", 0, 0, "svg", true},
    {"resources/windows/blackman.svg", 0, 0, "svg", true},
    {"resources/windows/gauss.svg", 0, 0, "svg", true},
    {"resources/windows/hamming.svg", 0, 0, "svg", true},
    {"resources/windows/hann.svg", 0, 0, "svg", true},
    {"resources/windows/kaiser.svg", 0, 0, "svg", true},
};

// Each instantiated test receives one Entry through GetParam.
class ResourceTree : public ::testing::TestWithParam<Entry> {};

// An unreadable path gives an empty array, which callers treat as missing.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_P(ResourceTree, LoadsAsAPictureOfItsKindAndSize)
{
    const Entry e = GetParam();
    const QString path = QString(":/") + e.path;
    QImageReader reader(path);
    // canRead is asserted first, so a missing path or image plugin fails with the reader's own
    // error text.
    ASSERT_TRUE(reader.canRead()) << e.path << ": " << qPrintable(reader.errorString());
    EXPECT_EQ(reader.format(), QByteArray(e.format)) << e.path;
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << e.path << ": " << qPrintable(reader.errorString());
    if (e.width > 0) {
        EXPECT_EQ(image.width(), e.width) << e.path;
        EXPECT_EQ(image.height(), e.height) << e.path;
    }
    // SVG entries must also load in QSvgRenderer as a valid drawing, not only be recognized by
    // format.
    if (QByteArray(e.format) == "svg") {
        QSvgRenderer svg(path);
        EXPECT_TRUE(svg.isValid()) << e.path;
    }
}

// Checks how each file is stored in the resource data: the window drawings must be zlib-compressed
// and every other file stored as it is.
TEST_P(ResourceTree, StoredCompressedOnlyWhereTheTreeSaysSo)
{
    const Entry e = GetParam();
    QResource resource(QString(":/") + e.path);
    ASSERT_TRUE(resource.isValid()) << e.path;
    EXPECT_EQ(resource.compressionAlgorithm(),
              e.zlib ? QResource::ZlibCompression : QResource::NoCompression)
        << e.path;
}

// Both spellings of the path must give identical bytes and identical decoded images.
TEST_P(ResourceTree, PathWithoutSlashAfterColonNamesTheSameFile)
{
    const Entry e = GetParam();
    const QString withSlash = QString(":/") + e.path;
    const QString withoutSlash = QString(":") + e.path;
    const QByteArray bytes = contents(withSlash);
    ASSERT_FALSE(bytes.isEmpty()) << e.path;
    EXPECT_EQ(contents(withoutSlash), bytes) << e.path;
    const QImage a(withSlash);
    const QImage b(withoutSlash);
    ASSERT_FALSE(b.isNull()) << e.path;
    EXPECT_EQ(a, b) << e.path;
}

INSTANTIATE_TEST_SUITE_P(Entries, ResourceTree, ::testing::ValuesIn(tree),
                         [](const ::testing::TestParamInfo<Entry> &info) {
                             // mid(10) drops "resources/" (ten characters), and slashes and dots
                             // become underscores, so icons/play.png yields icons_play_png; gtest
                             // test names allow only letters, digits and underscores.
                             QString name = QString(info.param.path).mid(10);
                             name.replace('/', '_').replace('.', '_');
                             return name.toStdString();
                         });

TEST(ResourceTreeListing, HoldsExactlyTheListedFiles)
{
    QSet<QString> expected;
    for (const Entry &e : tree)
        expected.insert(QString(":/") + e.path);
    QSet<QString> found;
    // Walks every file below :/resources through all subfolders; the QDir::Files filter leaves out
    // directories.
    QDirIterator it(":/resources", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.insert(it.next());
    // The size check and the two containment loops together make the sets equal, and each loop
    // names the path that differs.
    EXPECT_EQ(found.size(), expected.size());
    for (const QString &path : expected)
        EXPECT_TRUE(found.contains(path)) << "missing " << qPrintable(path);
    for (const QString &path : found)
        EXPECT_TRUE(expected.contains(path)) << "not listed " << qPrintable(path);
}

// The chart dialog previews the gradient the spectrogram is drawn with, so
// each item's strip must show its preset's colours, lowest at the left.
TEST(ColorMapStrips, ShowTheChartGradientLowToHigh)
{
    // The count is fixed at 6, matching the six colormap pictures listed in the tree.
    ASSERT_EQ(colorMapItemCount(), 6);
    for (int i = 0; i < colorMapItemCount(); ++i) {
        const QString path = colorMapPicturePath(i);
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << qPrintable(path);
        QCPColorGradient gradient(colorGradientFromIndex(i));
        const int w = image.width();
        // Five columns from edge to edge, each checked in three rows, so the strip must be one
        // colour down every sampled column.
        for (int x : {0, w / 4, w / 2, 3 * w / 4, w - 1}) {
            // Column x maps to gradient position x / (w - 1): x = 0 gives 0, the lowest colour,
            // and with w = 645 the column 161 gives exactly 0.25.
            const QColor want(gradient.color(double(x) / (w - 1), QCPRange(0, 1)));
            for (int y : {0, image.height() / 2, image.height() - 1}) {
                const QColor got = image.pixelColor(x, y);
                // rgb() ignores alpha, but every colour channel must match exactly.
                EXPECT_EQ(got.rgb(), want.rgb()) << qPrintable(path) << " at " << x << "," << y;
            }
        }
    }
}

// The processing dialog's pictures must show the window the analysis
// applies for each item (the item-to-type mapping), drawn from the engine's
// own coefficients: the curve is an affine image of them.
TEST(WindowPictures, TraceTheWindowTheAnalysisApplies)
{
    ASSERT_EQ(windowItemCount(), 6);
    for (int i = 0; i < windowItemCount(); ++i) {
        const QByteArray pathBytes = windowPicturePath(i).toUtf8();
        // pic.path points into pathBytes, which must outlive it; the UTF-8 bytes can go straight
        // into gtest messages.
        struct {
            const char *path;
            int type;
        } pic = {pathBytes.constData(), windowTypeFromIndex(i)};
        // Only the first polyline is read; the loop stops as soon as it has points.
        QXmlStreamReader xml(contents(pic.path));
        QVector<QPointF> points;
        while (!xml.atEnd() && points.isEmpty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement
                && xml.name() == QLatin1String("polyline")) {
                // The points attribute is a space-separated list of x,y pairs; a pair without
                // exactly one comma fails the test.
                const QStringList pairs =
                    xml.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts);
                for (const QString &pair : pairs) {
                    const QStringList xy = pair.split(',');
                    ASSERT_EQ(xy.size(), 2) << pic.path;
                    points.push_back({xy[0].toDouble(), xy[1].toDouble()});
                }
            }
        }
        ASSERT_FALSE(xml.hasError()) << pic.path << ": " << qPrintable(xml.errorString());
        // More than 100 points are required so the comparison covers the curve's shape; the window
        // is then built with one coefficient per point.
        ASSERT_GT(points.size(), 100) << pic.path;
        const QVector<double> w = createWindow(points.size(), pic.type);
        // Fit y = a + b w through the lowest and highest coefficients; a flat
        // window must give a flat line.
        int lo = 0, hi = 0;
        // Only strict comparisons move lo and hi, so they end at the first smallest and first
        // largest coefficient.
        for (int i = 1; i < w.size(); ++i) {
            if (w[i] < w[lo])
                lo = i;
            if (w[i] > w[hi])
                hi = i;
        }
        const double span = w[hi] - w[lo];
        // The two extreme points fix the line: b is the drawn rise per unit of coefficient and a
        // the offset. For a flat window span is 0, so b is 0 and a is the first point's y, and
        // every point must sit at that height.
        const double b = span > 1e-9 ? (points[hi].y() - points[lo].y()) / span : 0.0;
        const double a = points[lo].y() - b * w[lo];
        if (span > 1e-9) {
            // SVG y grows downward, so drawing larger coefficients higher gives a negative slope.
            EXPECT_LT(b, 0.0) << pic.path << ": larger coefficients must be drawn higher";
        }
        double worst = 0;
        int worstAt = 0;
        bool rising = true;
        for (int i = 0; i < w.size(); ++i) {
            // off is the vertical distance between drawn point i and where coefficient i should
            // fall on the fitted line.
            const double off = qAbs(points[i].y() - (a + b * w[i]));
            if (off > worst) {
                worst = off;
                worstAt = i;
            }
            // x must strictly increase, so repeated or out-of-order points fail even when their
            // heights fit.
            if (i > 0 && points[i].x() <= points[i - 1].x())
                rising = false;
        }
        // The largest miss over all points must stay under 0.02 drawing units, and its index is
        // reported.
        EXPECT_LT(worst, 0.02) << pic.path << ": off the window's curve at point " << worstAt;
        EXPECT_TRUE(rising) << pic.path << ": points must run left to right";
    }
}

} // namespace
