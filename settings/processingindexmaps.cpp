#include "settings/processingindexmaps.h"

namespace {

// The labels are those of the list, misnomers included: "Bartlet" gives the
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

WindowType windowTypeFromIndex(const int &index)
{
    return windowItem(index).type;
}

PitchMethod pitchMethodFromIndex(const int &index)
{
    return index >= 0 && index < kPitchMethodCount ? kPitchMethods[index] : kPitchMethodOtherwise;
}
