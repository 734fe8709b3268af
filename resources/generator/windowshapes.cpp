#include "windowshapes.h"

#include "engine/windows.h"
#include "settings/indexmaps.h"

namespace {

// 30 ms at 8000 Hz: the frame length of the first-run settings.
const int frameLength = 240;

} // namespace

QVector<WindowShape> windowShapes()
{
    // Each item's picture shows the window the analysis applies for that
    // item, so the preview never promises a shape the frames do not get.
    QVector<WindowShape> shapes;
    for (int i = 0; i < windowItemCount(); ++i) {
        const WindowItem &item = windowItem(i);
        shapes.push_back({QString::fromLatin1(item.picture), QString::fromLatin1(item.label),
                          createWindow(frameLength, item.type)});
    }
    return shapes;
}
