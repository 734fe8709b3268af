#pragma once

#include "settings/processingindexmaps.h"

#include <QString>

#include <qcustomplot.h>

// The combo-box indices of the processing and chart dialogs and what they
// stand for: the engine's window type and pitch method (in
// processingindexmaps.h, free of widgets), the spectrogram's gradient, and
// the pictures the dialogs show for them. Each mapping exists once; the
// dialogs, the main window, the resource generator and the tests all read
// these tables.

// One item of the chart dialog's colour-map list, in list order.
struct ColorMapItem {
    const char *label;                       // the list's text
    QCPColorGradient::GradientPreset preset; // the spectrogram's gradient
    const char *picture;                     // file name under ":/resources/colormaps/"
};

int colorMapItemCount();
// The item at `index`; any other index gives item 0 (Spectral).
const ColorMapItem &colorMapItem(const int &index);
// ":/resources/colormaps/" + the item's picture.
QString colorMapPicturePath(const int &index);

// 0 gpSpectrum, 1 gpJet, 2 gpGrayscale, 3 gpHot, 4 gpCold, 5 gpHues; any
// other index gpSpectrum.
QCPColorGradient::GradientPreset colorGradientFromIndex(const int &index);
