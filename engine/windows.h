#pragma once

#include "engine/vectors.h"

#include <QVector>

// Analysis windows. The window type is a WindowType value passed as an int,
// as the structures store it; unknown values give an all-zero window.

// n coefficients of the window `type`; n <= 0 gives an empty vector. The
// windows symmetric over n - 1 (Blackman, Blackman-Harris, Gauss) are {1}
// at n = 1.
QVector<double> createWindow(const int &n, const int &type);

// frame[k] *= window[k] for every k of the window; the rest of the frame is
// left alone. An empty window, or a frame shorter than the window, changes
// nothing.
void applyWindow(const QVector<double> &window, QVector<double> &frame);
