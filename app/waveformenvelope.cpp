/*
 * Reduces 16-bit samples, fed in any number of pieces, to at most two points per pixel column, and
 * reads those samples from a WAV file. add() tracks the open column's minimum and maximum with
 * their indices. Reaching the next column's first index (boundary) closes the column through
 * flush(), which appends both extremes in time order and widens the file's overall lowest and
 * highest. finish() must follow the last add() to close the final column before the bounds are
 * read.
 */
#include "app/waveformenvelope.h"

#include "audio/wavfile.h"
#include "audio/wavreader.h"

#include <QByteArray>
#include <QtEndian>

#include <limits>

WaveformEnvelope::WaveformEnvelope(qint64 sampleCount, int sampleRate, int columns)
    : m_sampleCount(qMax<qint64>(0, sampleCount)), m_rate(qMax(0, sampleRate)),
      m_columns(qMax(1, columns))
{
    m_next = boundary(1);
    // A column yields at most two points and a sample at most one, so this is the most ever
    // appended.
    const int points = int(qMin<qint64>(m_sampleCount, 2 * qint64(m_columns)));
    m_keys.reserve(points);
    m_values.reserve(points);
}

qint64 WaveformEnvelope::boundary(qint64 column) const
{
    // First index whose column is at least `column`: ceil(column * (N - 1) / W).
    if (column >= m_columns || m_sampleCount <= 1)
        return std::numeric_limits<qint64>::max();
    const qint64 span = m_sampleCount - 1;
    // Ceiling division, e.g. N = 11, W = 4: column 1 starts at 3, column 2 at 5, column 3 at 8;
    // column 4 never starts, so the last sample stays in column 3.
    return (column * span + m_columns - 1) / m_columns;
}

double WaveformEnvelope::keyOf(qint64 index) const
{
    return m_rate > 0 ? double(index) / m_rate : double(index);
}

void WaveformEnvelope::flush()
{
    if (!m_open)
        return;
    const auto push = [this](qint64 at, qint16 v) {
        m_keys.append(keyOf(at));
        m_values.append(v);
    };
    // Equal indices mean the column holds one sample or is flat, so one point is enough.
    if (m_minAt == m_maxAt) {
        push(m_minAt, m_min);
    } else if (m_minAt < m_maxAt) {
        push(m_minAt, m_min);
        push(m_maxAt, m_max);
    } else {
        push(m_maxAt, m_max);
        push(m_minAt, m_min);
    }
    m_lowest = m_any ? qMin(m_lowest, m_min) : m_min;
    m_highest = m_any ? qMax(m_highest, m_max) : m_max;
    m_any = true;
    m_open = false;
}

void WaveformEnvelope::add(const qint16 *samples, qint64 count)
{
    count = qMin(count, m_sampleCount - m_index);
    for (qint64 k = 0; k < count; ++k, ++m_index) {
        const qint16 v = samples[k];
        if (m_index >= m_next) {
            flush();
            // Loops because when columns outnumber samples some columns hold none and are skipped,
            // e.g. N = 3, W = 4 jumps from column 0 to column 2 at index 1.
            while (m_index >= m_next)
                m_next = boundary(++m_column + 1);
        }
        if (!m_open) {
            m_open = true;
            m_min = m_max = v;
            m_minAt = m_maxAt = m_index;
            continue;
        }
        if (v < m_min) {
            m_min = v;
            m_minAt = m_index;
        } else if (v > m_max) {
            m_max = v;
            m_maxAt = m_index;
        }
    }
}

void WaveformEnvelope::finish()
{
    flush();
}

double WaveformEnvelope::keyUpper() const
{
    const qint64 last = qMin(m_index, m_sampleCount) - 1;
    if (last < 0)
        return 1.0;
    if (last == 0)
        return m_rate > 0 ? 1.0 / m_rate : 1.0;
    return keyOf(last);
}

double WaveformEnvelope::valueLower() const
{
    if (!m_any)
        return -32768.0;
    if (m_lowest == m_highest)
        return m_lowest == -32768 ? -32768.0 : m_lowest - 1.0;
    return m_lowest;
}

double WaveformEnvelope::valueUpper() const
{
    if (!m_any)
        return 32767.0;
    if (m_lowest == m_highest)
        return m_lowest == -32768 ? -32767.0 : m_highest + 1.0;
    return m_highest;
}

bool envelopeFromFile(const QString &path, int columns, WaveformEnvelope *out)
{
    WavFile file;
    if (!file.open(path) || !isMonoPCMS16LE(file.fileFormat()))
        return false;
    const qint64 count = file.dataLength() / 2;
    WaveformEnvelope envelope(count, file.fileFormat().sampleRate(), columns);
    constexpr qint64 kChunkSamples = 1 << 17; // 256 KiB a read
    QVector<qint16> chunk(int(qMin(count, kChunkSamples)));
    qint64 left = count;
    while (left > 0) {
        const qint64 want = qMin(left, qint64(chunk.size()));
        const qint64 got = file.read(reinterpret_cast<char *>(chunk.data()), want * 2);
        if (got <= 0)
            break;
        const qint64 n = got / 2;
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            qFromLittleEndian<qint16>(chunk.constData(), n, chunk.data());
        envelope.add(chunk.constData(), n);
        left -= n;
        // An odd byte count means a cut last sample; the whole samples before it are kept and
        // reading stops.
        if (got % 2)
            break;
    }
    envelope.finish();
    *out = std::move(envelope);
    return true;
}
