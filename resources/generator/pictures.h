#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

#include <qcustomplot.h>

// A colour-map strip: the gradient the spectrogram is drawn with, from its
// lowest value at the left to its highest at the right.
QImage renderColorMap(QCPColorGradient::GradientPreset preset, int width, int height);

// A window function's coefficients plotted as an SVG polyline on a light
// frame, in 0 .. 1 on the vertical axis.
QByteArray windowSvg(const QVector<double> &coefficients, int width, int height);

// A level meter with its threshold line, the mark of level estimation.
QByteArray levelsSvg(int side);

// The start-up picture. The start-up message is written over its top-left
// corner in black, so that corner stays light.
QImage renderSplash(int width, int height);
