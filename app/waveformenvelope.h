#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

// The picture of a whole file at a given width: for every pixel column the
// smallest and the largest sample that falls into it, each kept as the real
// sample at its real time, in time order. Drawn as a line, it covers in each
// column exactly what one point per sample would, with at most two points a
// column, so a file of any length costs memory in proportion to the width.
//
// Columns follow the key axis 0 .. key of the last sample: sample i of N lies
// in column floor(i * columns / (N - 1)), the last sample in the last column.
class WaveformEnvelope
{
public:
    WaveformEnvelope() = default;
    // sampleRate 0 has no time axis: keys then count samples.
    WaveformEnvelope(qint64 sampleCount, int sampleRate, int columns);

    // Samples in order, in as many pieces as the caller likes; samples past
    // the announced count are ignored.
    void add(const qint16 *samples, qint64 count);
    // Closes the last column; call once after the last add().
    void finish();

    const QVector<double> &keys() const { return m_keys; }
    const QVector<double> &values() const { return m_values; }
    qint64 sampleCount() const { return m_sampleCount; }
    qint64 samplesSeen() const { return m_index; }
    int columns() const { return m_columns; }
    int sampleRate() const { return m_rate; }

    // Always a usable range (lower < upper): an empty file gives 0 .. 1 and
    // full scale, a single sample or a constant file a small span around it.
    double keyLower() const { return 0.0; }
    double keyUpper() const;
    double valueLower() const;
    double valueUpper() const;

    double keyOf(qint64 index) const;

private:
    qint64 boundary(qint64 column) const;
    void flush();

    qint64 m_sampleCount = 0;
    int m_rate = 0;
    int m_columns = 1;
    qint64 m_index = 0;
    qint64 m_column = 0;
    qint64 m_next = 0; // first sample index of the next column
    bool m_open = false;
    qint16 m_min = 0, m_max = 0;
    qint64 m_minAt = 0, m_maxAt = 0;
    bool m_any = false;
    qint16 m_lowest = 0, m_highest = 0;
    QVector<double> m_keys;
    QVector<double> m_values;
};

// Reads the sample data of a mono 16-bit PCM WAV file in bounded chunks and
// reduces it to `columns` columns. False (and `out` untouched) when the file
// cannot be read as such a file.
bool envelopeFromFile(const QString &path, int columns, WaveformEnvelope *out);
