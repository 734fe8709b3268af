#include "audio/wavplaybackdevice.h"

#include "audio/wavfile.h"

#include <cstring>

WavPlaybackDevice::WavPlaybackDevice(WavFile *file, int frameBytes, QObject *parent)
    : QIODevice(parent), m_file(file), m_frame(qMax(1, frameBytes))
{
    m_file->setParent(this);
    m_end = m_file->dataLength() - m_file->dataLength() % m_frame;
    m_pos = qBound<qint64>(0, m_file->pos() - m_file->headerLength(), m_end);
    m_pos -= m_pos % m_frame;
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool WavPlaybackDevice::isSequential() const
{
    return true;
}

qint64 WavPlaybackDevice::size() const
{
    return bytesAvailable();
}

qint64 WavPlaybackDevice::bytesAvailable() const
{
    return (m_end - m_pos) + m_silenceLeft;
}

qint64 WavPlaybackDevice::position() const
{
    return m_pos;
}

qint64 WavPlaybackDevice::dataEnd() const
{
    return m_end;
}

bool WavPlaybackDevice::setPosition(qint64 offset)
{
    offset = qBound<qint64>(0, offset, m_end);
    offset -= offset % m_frame;
    if (!m_file->seek(m_file->headerLength() + offset))
        return false;
    m_pos = offset;
    return true;
}

void WavPlaybackDevice::setTrailingSilence(qint64 bytes)
{
    m_silenceLeft = qMax<qint64>(0, bytes - bytes % m_frame);
}

qint64 WavPlaybackDevice::silenceHandedOut() const
{
    return m_silenceOut;
}

void WavPlaybackDevice::resetSilence()
{
    m_silenceLeft = 0;
    m_silenceOut = 0;
}

bool WavPlaybackDevice::exhausted() const
{
    return m_pos >= m_end && m_silenceLeft == 0;
}

qint64 WavPlaybackDevice::readData(char *data, qint64 maxSize)
{
    const qint64 room = qMax<qint64>(0, maxSize) - qMax<qint64>(0, maxSize) % m_frame;
    if (room == 0)
        return 0;
    if (m_pos < m_end) {
        // An output must never get part of a frame: its stream takes whole
        // frames only, and a lone byte stalls it for good.
        const qint64 want = qMin(room, m_end - m_pos);
        qint64 got = m_file->read(data, want);
        if (got < 0)
            got = 0;
        got -= got % m_frame;
        if (got < want) {
            // The file shrank under us: its samples end here.
            m_end = m_pos + got;
            m_file->seek(m_file->headerLength() + m_end);
        }
        m_pos += got;
        if (got == room || m_pos < m_end)
            return got;
        data += got;
        const qint64 silence = qMin(room - got, m_silenceLeft);
        memset(data, 0, size_t(silence));
        m_silenceLeft -= silence;
        m_silenceOut += silence;
        return got + silence;
    }
    // The silence follows the last sample in the same read, so a stream
    // never holds a lone short tail that could run dry before it.
    const qint64 silence = qMin(room, m_silenceLeft);
    memset(data, 0, size_t(silence));
    m_silenceLeft -= silence;
    m_silenceOut += silence;
    return silence;
}

qint64 WavPlaybackDevice::writeData(const char *, qint64)
{
    return -1;
}
