#include "settings/indexmaps.h"

namespace {

// The labels are those of the lists, misnomers included: "Bartlet" gives the
// Blackman window, "Blackman" Blackman-Harris and "Kaiser" the flat window.
const WindowItem kWindowItems[] = {
    {"Hamming", Hamming, "hamming.svg"},
    {"Hann", HannAlt, "hann.svg"},
    {"Bartlet", Blackman, "bartlet.svg"},
    {"Blackman", BlackmanHarris, "blackman.svg"},
    {"Kaiser", Flat, "kaiser.svg"},
    {"Gauss", Gauss, "gauss.svg"},
};
const int kWindowItemCount = int(sizeof kWindowItems / sizeof kWindowItems[0]);

const ColorMapItem kColorMapItems[] = {
    {"Spectral", QCPColorGradient::gpSpectrum, "spectral_colormap.png"},
    {"Jet", QCPColorGradient::gpJet, "jet_colormap.png"},
    {"Grey", QCPColorGradient::gpGrayscale, "gray_colormap.png"},
    {"Hot", QCPColorGradient::gpHot, "hot_colormap.png"},
    {"Cold", QCPColorGradient::gpCold, "cool_colormap.png"},
    {"Hues", QCPColorGradient::gpHues, "cooper_colormap.png"},
};
const int kColorMapItemCount = int(sizeof kColorMapItems / sizeof kColorMapItems[0]);

const PitchMethod kPitchMethods[] = {Acf, Amdf, Cepstrum};
const int kPitchMethodCount = int(sizeof kPitchMethods / sizeof kPitchMethods[0]);
// The method an unknown index falls back to.
const PitchMethod kPitchMethodOtherwise = Amdf;

} // namespace

int windowItemCount()
{
    return kWindowItemCount;
}

const WindowItem &windowItem(const int &index)
{
    return kWindowItems[index >= 0 && index < kWindowItemCount ? index : 0];
}

QString windowPicturePath(const int &index)
{
    return QStringLiteral(":/resources/windows/") + QLatin1String(windowItem(index).picture);
}

int colorMapItemCount()
{
    return kColorMapItemCount;
}

const ColorMapItem &colorMapItem(const int &index)
{
    return kColorMapItems[index >= 0 && index < kColorMapItemCount ? index : 0];
}

QString colorMapPicturePath(const int &index)
{
    return QStringLiteral(":/resources/colormaps/") + QLatin1String(colorMapItem(index).picture);
}

WindowType windowTypeFromIndex(const int &index)
{
    return windowItem(index).type;
}

PitchMethod pitchMethodFromIndex(const int &index)
{
    return index >= 0 && index < kPitchMethodCount ? kPitchMethods[index] : kPitchMethodOtherwise;
}

QCPColorGradient::GradientPreset colorGradientFromIndex(const int &index)
{
    return colorMapItem(index).preset;
}
