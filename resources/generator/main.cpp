// Draws every picture of the studio's resource tree and writes the tree's
// resource collection. It is built with the project but never run by the
// build: scripts/make-resources runs it and the results are committed.
//
//   resource_generator <resources folder> [--preview <folder>]
//
// --preview also writes contact sheets (icons at toolbar size, the colour
// maps, the window shapes rendered) for looking at the results.

#include "icons.h"
#include "pictures.h"
#include "windowshapes.h"

#include "settings/indexmaps.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

// Pixel sizes of the colour-map strips, the splash, the window drawings and the levels SVG. The
// preview reuses them.
const int colorMapWidth = 645;
const int colorMapHeight = 73;
const int splashWidth = 334;
const int splashHeight = 151;
const int windowWidth = 300;
const int windowHeight = 150;
const int levelsSide = 512;

// Reports on standard error and returns false, so callers can return it directly or fold it into
// ok.
bool fail(const QString &what)
{
    fprintf(stderr, "resource_generator: %s\n", qPrintable(what));
    return false;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A short write counts as a failure, just like an open error. Truncate replaces any existing
    // file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return fail("cannot write " + path);
    return true;
}

bool writeImage(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    // A quality of -1 keeps the format's default; only the splash passes a value.
    if (!image.save(path, format, quality))
        return fail("cannot write " + path);
    return true;
}

// A path relative to the resources folder, exactly as it is written into the collection, plus
// whether it is stored zlib-compressed.
struct Entry {
    QString path;
    bool compressed;
};

// The collection: icons, strips and splash stored as they are (they are
// already compressed pictures), the window drawings zlib-compressed.
QByteArray collection(const QVector<Entry> &entries)
{
    QString qrc;
    QTextStream out(&qrc);
    // Every file goes under the /resources prefix, so icons/play.png is reached as
    // :/resources/icons/play.png.
    out << "<!DOCTYPE RCC>\n"
        << "<!-- Written by resources/generator; rerun scripts/make-resources. -->\n"
        << "<RCC version=\"1.0\">\n"
        << "  <qresource prefix=\"/resources\">\n";
    for (const Entry &e : entries) {
        // A threshold of 0 makes the file compressed whatever the gain. Entries with
        // compression-algorithm none are stored raw.
        if (e.compressed)
            out << "    <file compression-algorithm=\"zlib\" compress=\"9\" threshold=\"0\">";
        else
            out << "    <file compression-algorithm=\"none\">";
        out << e.path << "</file>\n";
    }
    out << "  </qresource>\n"
        << "</RCC>\n";
    return qrc.toUtf8();
}

void sheetOfIcons(const QString &path, int side, const QColor &background)
{
    const auto &icons = iconDrawings();
    // Each cell adds a 6-pixel margin on every side of the icon.
    const int cell = side + 12;
    const int columns = 10;
    // One extra cell holds the levels SVG, and the count is rounded up to whole rows: 28 icons
    // plus one in 10 columns gives 3 rows.
    const int rows = (icons.size() + 1 + columns - 1) / columns;
    QImage sheet(columns * cell, rows * cell, QImage::Format_RGB32);
    sheet.fill(background);
    QPainter p(&sheet);
    for (int i = 0; i <= icons.size(); ++i) {
        const QPoint at((i % columns) * cell + 6, (i / columns) * cell + 6);
        if (i < icons.size()) {
            // Scaled down from the stored picture, as a toolbar does.
            const QImage full = renderIcon(icons[i], icons[i].size);
            p.drawImage(at, full.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            // The last cell renders the SVG straight at cell size instead of scaling a bitmap.
            QSvgRenderer svg(levelsSvg(levelsSide));
            svg.render(&p, QRectF(at, QSizeF(side, side)));
        }
    }
    p.end();
    // Preview images ignore save failures, unlike the resource files.
    sheet.save(path);
}

void preview(const QString &dir)
{
    QDir().mkpath(dir);
    sheetOfIcons(dir + "/icons30.png", 30, QColor(0xef, 0xf0, 0xf1));
    sheetOfIcons(dir + "/icons30_dark.png", 30, QColor(0x35, 0x38, 0x3d));
    sheetOfIcons(dir + "/icons64.png", 64, Qt::white);
    sheetOfIcons(dir + "/icons128.png", 128, Qt::white);

    const int count = colorMapItemCount();
    // Strips are drawn at half size, one per row, with 6 pixels between rows. For 645 by 73,
    // integer division gives 322 by 36 in rows 42 high.
    QImage maps(colorMapWidth / 2, count * (colorMapHeight / 2 + 6), QImage::Format_RGB32);
    maps.fill(Qt::white);
    QPainter m(&maps);
    for (int i = 0; i < count; ++i)
        m.drawImage(QRect(0, i * (colorMapHeight / 2 + 6), colorMapWidth / 2, colorMapHeight / 2),
                    renderColorMap(colorMapItem(i).preset, colorMapWidth, colorMapHeight));
    m.end();
    maps.save(dir + "/colormaps.png");

    const auto shapes = windowShapes();
    // Two columns with a 30-pixel gutter and three rows 10 apart. Shape i goes to column i % 2 and
    // row i / 2.
    QImage windows(2 * windowWidth + 30, 3 * (windowHeight + 10), QImage::Format_RGB32);
    windows.fill(Qt::white);
    QPainter w(&windows);
    for (int i = 0; i < shapes.size(); ++i) {
        QSvgRenderer svg(windowSvg(shapes[i].coefficients, windowWidth, windowHeight));
        svg.render(&w, QRectF((i % 2) * (windowWidth + 30), (i / 2) * (windowHeight + 10),
                              windowWidth, windowHeight));
        // The shape's name is written 20 pixels right of and 28 pixels below its cell's top-left
        // corner.
        w.drawText(QPointF((i % 2) * (windowWidth + 30) + 20, (i / 2) * (windowHeight + 10) + 28),
                   shapes[i].name);
    }
    w.end();
    windows.save(dir + "/windows.png");

    // The splash as the start-up shows it, message included, at twice the size.
    QImage splash = renderSplash(splashWidth, splashHeight);
    QPainter s(&splash);
    s.setPen(Qt::black);
    // The message is drawn top-left, inset 5 pixels.
    s.drawText(splash.rect().adjusted(5, 5, -5, -5), Qt::AlignLeft, "Loading libraries...");
    s.end();
    splash.scaled(splash.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .save(dir + "/splash.png");
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the application start without a display. A platform already set
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program. Only the folder alone, or the folder followed by --preview and a
    // second folder, is accepted; anything else exits with 2.
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--preview")) {
        fprintf(stderr, "usage: resource_generator <resources folder> [--preview <folder>]\n");
        return 2;
    }
    const QDir root(args[1]);
    // The subfolders are made before any file is written. mkpath also succeeds when a folder
    // already exists.
    for (const char *sub : {"icons", "colormaps", "windows"})
        if (!root.mkpath(sub)) {
            fail(QString("cannot make ") + sub);
            return 1;
        }

    QVector<Entry> entries;
    // Each write's result is folded into ok with &=. A failure does not stop the later writes; it
    // only makes the exit status 1.
    bool ok = true;

    ok &= writeImage(renderSplash(splashWidth, splashHeight), root.filePath("splahscreen.jpg"),
                     "JPG", 92);
    entries.push_back({"splahscreen.jpg", false});

    for (const IconDrawing &icon : iconDrawings()) {
        // Each icon is written at its own table size, and its entry is icons/ followed by its
        // name.
        ok &= writeImage(renderIcon(icon, icon.size), root.filePath("icons/" + icon.name), "PNG");
        entries.push_back({"icons/" + icon.name, false});
    }
    ok &= writeFile(root.filePath("icons/levels.svg"), levelsSvg(levelsSide));
    entries.push_back({"icons/levels.svg", false});

    // The strips the chart dialog shows, one per item, each in the
    // spectrogram's own gradient for that item.
    for (int i = 0; i < colorMapItemCount(); ++i) {
        const ColorMapItem &map = colorMapItem(i);
        // The strip's file name comes from the item's Latin-1 picture string.
        const QString name = QString::fromLatin1(map.picture);
        ok &= writeImage(renderColorMap(map.preset, colorMapWidth, colorMapHeight),
                         root.filePath("colormaps/" + name), "PNG");
        entries.push_back({"colormaps/" + name, false});
    }

    for (const WindowShape &shape : windowShapes()) {
        ok &= writeFile(root.filePath("windows/" + shape.file),
                        windowSvg(shape.coefficients, windowWidth, windowHeight));
        // The window drawings are the only entries marked for compression.
        entries.push_back({"windows/" + shape.file, true});
    }

    // The collection is written last, so it lists every entry pushed above, whether or not that
    // file's write succeeded.
    ok &= writeFile(root.filePath("resources.qrc"), collection(entries));

    // The preview runs after the resource files and has no effect on the exit status.
    if (args.size() == 4)
        preview(args[3]);
    return ok ? 0 : 1;
}
