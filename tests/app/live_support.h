#pragma once
// Shared by the live analysis tests: generated signals, audio buffers cut
// from them, the charts' data and the processing dialog driven as a user
// would.
#include "app/mainwindow.h"
#include "settings/processsettingsdialog.h"
#include "tests/support/dialog_driver.h"
#include "window_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAudioBuffer>
#include <QAudioFormat>
#include <QComboBox>
#include <QVector>
#include <QtEndian>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <tests/support/audiotest.h>

namespace livetest {

inline QAudioFormat pcm16(int rate)
{
    return audiotest::monoS16(rate);
}

// Full scale 1.0; written as 16-bit samples.
inline QVector<qint16> toSamples(const QVector<double> &x)
{
    QVector<qint16> s(x.size());
    for (int i = 0; i < x.size(); ++i)
        s[i] = qint16(std::lround(std::max(-1.0, std::min(1.0, x[i])) * 32767));
    return s;
}

inline QVector<double> sine(int rate, double seconds, double frequency, double amplitude)
{
    QVector<double> x(int(rate * seconds));
    for (int i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin(2 * M_PI * frequency * i / rate);
    return x;
}

// A vowel-like signal: a fundamental with falling harmonics, a slow swell
// and a little noise, so energy, pitch and spectra all change over time.
inline QVector<double> voice(int rate, double seconds, double f0, unsigned seed = 7)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0, 0.002);
    QVector<double> x(int(rate * seconds));
    for (int i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        double v = 0;
        for (int h = 1; h <= 6 && h * f0 < rate / 2.0; ++h)
            v += std::sin(2 * M_PI * h * f0 * t) / (h * h);
        x[i] = (0.25 + 0.15 * std::sin(2 * M_PI * 0.7 * t)) * v + noise(gen);
    }
    return x;
}

inline QAudioBuffer bufferOf(const QVector<qint16> &s, int from, int count, int rate)
{
    count = std::max(0, std::min(count, s.size() - from));
    QByteArray bytes(count * 2, '\0');
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(s[from + i], bytes.data() + 2 * i);
    return QAudioBuffer(bytes, pcm16(rate));
}

// Hands the signal to the window in buffers of `bufferSamples`.
inline void feed(MainWindow &w, const QVector<qint16> &s, int bufferSamples, int rate)
{
    for (int from = 0; from < s.size(); from += bufferSamples)
        w.analyseBuffer(bufferOf(s, from, bufferSamples, rate));
}

inline QVector<double> graphValues(const QCustomPlot *chart)
{
    QVector<double> v;
    if (chart->graphCount() == 0)
        return v;
    for (auto it = chart->graph(0)->data()->constBegin(); it != chart->graph(0)->data()->constEnd(); ++it)
        v << it->value;
    return v;
}

inline bool allFinite(const QVector<double> &v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

// Every value is a pitch (finite, above 0) or a gap (NaN).
inline bool pitchesOrGaps(const QVector<double> &v)
{
    for (double x : v)
        if (!std::isnan(x) && !(std::isfinite(x) && x > 0))
            return false;
    return true;
}

// The median of the values that are not gaps.
inline double median(QVector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    if (v.isEmpty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline QVector<double> last(const QVector<double> &v, int n)
{
    return v.mid(std::max(0, v.size() - n));
}

// Opens the processing dialog through its menu entry, sets the three method
// lists and presses Save (or Restore then Close when `restoreAndClose`).
// False when the dialog did not show; one that does not go within the
// driver's bounds fails the test and is closed.
inline bool runProcessingDialog(MainWindow &w, int shortTime, int pitch, int spectral,
                                bool restoreAndClose = false)
{
    WhenActive<ProcessSettingsDialog> answer([&](ProcessSettingsDialog *dialog) {
        auto *shortTimeList = part<QComboBox>(*dialog, "shortTimeMethodCombobox");
        auto *pitchList = part<QComboBox>(*dialog, "pitchMethodCombobox");
        auto *spectralList = part<QComboBox>(*dialog, "spectrogramMethod");
        auto *restore = part<QAbstractButton>(*dialog, "restoreButton");
        auto *close = part<QAbstractButton>(*dialog, "closeButton");
        auto *save = part<QAbstractButton>(*dialog, "saveButton");
        if (!shortTimeList || !pitchList || !spectralList || !restore || !close || !save) {
            dialog->reject();
            return;
        }
        shortTimeList->setCurrentIndex(shortTime);
        pitchList->setCurrentIndex(pitch);
        spectralList->setCurrentIndex(spectral);
        if (restoreAndClose) {
            restore->click();
            close->click();
        } else {
            save->click();
        }
    });
    w.findChild<QAction *>(QStringLiteral("actionProcessSettings"))->trigger();
    return answer.seen();
}

} // namespace livetest
