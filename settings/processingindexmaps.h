#pragma once

#include "engine/vectors.h"

#include <QString>

// The processing dialog's combo-box indices and the engine's window type and
// pitch method they stand for. Plain data, so the store and everything built
// on it (the recorder, the analysis) read them without widgets; the chart
// dialog's colour maps, which name chart gradients, are in indexmaps.h.

// One item of the processing dialog's window list, in list order.
struct WindowItem {
    const char *label;   // the list's text
    WindowType type;     // the window the analysis applies for it
    const char *picture; // file name under ":/resources/windows/"
};

int windowItemCount();
// The item at `index`; any other index gives item 0 (Hamming).
const WindowItem &windowItem(const int &index);
// ":/resources/windows/" + the item's picture.
QString windowPicturePath(const int &index);

// 0 Hamming, 1 HannAlt, 2 Blackman, 3 BlackmanHarris, 4 Flat, 5 Gauss;
// any other index Hamming.
WindowType windowTypeFromIndex(const int &index);

// 0 Acf, 1 Amdf, 2 Cepstrum; any other index Amdf.
PitchMethod pitchMethodFromIndex(const int &index);
