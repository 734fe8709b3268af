/*
 * Keeps the colour-map list as one table and answers every lookup from it, sending any index out
 * of range to item 0.
 */
#include "settings/indexmaps.h"

namespace {

const ColorMapItem kColorMapItems[] = {
    {"Spectral", QCPColorGradient::gpSpectrum, "spectral_colormap.png"},
    {"Jet", QCPColorGradient::gpJet, "jet_colormap.png"},
    {"Grey", QCPColorGradient::gpGrayscale, "gray_colormap.png"},
    {"Hot", QCPColorGradient::gpHot, "hot_colormap.png"},
    {"Cold", QCPColorGradient::gpCold, "cool_colormap.png"},
    {"Hues", QCPColorGradient::gpHues, "cooper_colormap.png"},
};
// The count follows the table, so adding a row needs no other change here.
const int kColorMapItemCount = int(sizeof kColorMapItems / sizeof kColorMapItems[0]);

} // namespace

int colorMapItemCount()
{
    return kColorMapItemCount;
}

const ColorMapItem &colorMapItem(const int &index)
{
    // Both negative and too-large indices give item 0.
    return kColorMapItems[index >= 0 && index < kColorMapItemCount ? index : 0];
}

QString colorMapPicturePath(const int &index)
{
    return QStringLiteral(":/resources/colormaps/") + QLatin1String(colorMapItem(index).picture);
}

QCPColorGradient::GradientPreset colorGradientFromIndex(const int &index)
{
    return colorMapItem(index).preset;
}
