#include "windowshapes.h"

#include "engine/vectors.h"
#include "engine/windows.h"

namespace {

// 30 ms at 8000 Hz: the frame length of the first-run settings.
const int frameLength = 240;

} // namespace

QVector<WindowShape> windowShapes()
{
    // Each item's picture shows the window the main window maps that item
    // onto, so the preview never promises a shape the frames do not get.
    struct Item {
        const char *file;
        const char *name;
        WindowType type;
    };
    const Item items[] = {
        {"hamming.svg", "Hamming", Hamming},
        {"hann.svg", "Hann", HannAlt},
        {"bartlet.svg", "Bartlet", Blackman},
        {"blackman.svg", "Blackman", BlackmanHarris},
        {"kaiser.svg", "Kaiser", Flat},
        {"gauss.svg", "Gauss", Gauss},
    };
    QVector<WindowShape> shapes;
    for (const Item &item : items) {
        const int n = frameLength;
        const int type = item.type;
        shapes.push_back({item.file, item.name, createWindow(n, type)});
    }
    return shapes;
}
