/*
 * Turns raw PCM bytes into doubles at a full scale of 1. peakValue gives the divisor for a format,
 * or 0 to refuse it. readSamples checks the format, counts whole frames and picks one conversion
 * lambda per type and size. readFrames then walks the frames with that lambda, so the per-sample
 * loop has no branches. Only the first channel of each frame is read, and results are appended
 * after what out already holds.
 */
#include "app/samplereader.h"

#include <QAudioBuffer>
#include <QtEndian>

#include <cmath>
#include <cstring>

double peakValue(const QAudioFormat &format)
{
    // An invalid or non-PCM format gives 0, which readSamples treats as a refusal.
    if (!format.isValid())
        return 0;
    if (format.codec() != QLatin1String("audio/pcm"))
        return 0;
    const int size = format.sampleSize();
    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
        // Any other size gives 0, so readSamples only ever sees sample sizes of 1, 2 or 4 bytes.
        return size == 8 ? 127.0 : size == 16 ? 32767.0 : size == 32 ? 2147483647.0 : 0.0;
    case QAudioFormat::UnSignedInt:
        return size == 8 ? 255.0 : size == 16 ? 65535.0 : size == 32 ? 4294967295.0 : 0.0;
    case QAudioFormat::Float:
        return size == 32 ? 1.00003 : 0.0;
    default:
        return 0;
    }
}

namespace {

template <typename T>
T load(const uchar *p, bool bigEndian)
{
    // The byte order comes from the format, so the same lambdas read either order.
    return bigEndian ? qFromBigEndian<T>(p) : qFromLittleEndian<T>(p);
}

// One template per sample layout keeps the per-sample loop free of switches.
template <typename Convert>
void readFrames(const uchar *p, int frames, int frameBytes, double *out, Convert convert)
{
    // p steps a whole frame at a time, so at each step the lambda reads only the first channel's
    // bytes.
    for (int i = 0; i < frames; ++i, p += frameBytes)
        out[i] = convert(p);
}

} // namespace

int readSamples(const QAudioFormat &format, const void *data, int byteCount, QVector<double> &out)
{
    const double peak = peakValue(format);
    const int channels = format.channelCount();
    // The peak check covers every refused format before any size is used.
    if (peak == 0 || channels < 1 || !data || byteCount <= 0)
        return 0;
    // peakValue accepted only 8, 16 or 32 bits, so sampleBytes is 1, 2 or 4 and frameBytes is
    // positive.
    const int sampleBytes = format.sampleSize() / 8;
    const int frameBytes = sampleBytes * channels;
    // Integer division drops a partial frame. For example, 1001 bytes of 16-bit stereo, with
    // 4-byte frames, give 250 frames and ignore the last byte.
    const int frames = byteCount / frameBytes;
    if (frames <= 0)
        return 0;

    // Appending after the existing size lets a caller collect several buffers in one vector.
    const int start = out.size();
    out.resize(start + frames);
    double *dst = out.data() + start;
    const uchar *p = static_cast<const uchar *>(data);
    const bool big = format.byteOrder() == QAudioFormat::BigEndian;
    // For 8-bit unsigned samples, half is 127.5, so 0 reads -1, 255 reads +1 and 128 reads about
    // 0.004.
    const double half = peak / 2;

    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
        // With a divisor of 32767, the most negative 16-bit value reads slightly below -1, at
        // about -1.00003.
        if (sampleBytes == 1)
            readFrames(p, frames, frameBytes, dst, [=](const uchar *s) { return qint8(*s) / peak; });
        else if (sampleBytes == 2)
            readFrames(p, frames, frameBytes, dst, [=](const uchar *s) { return load<qint16>(s, big) / peak; });
        else
            readFrames(p, frames, frameBytes, dst, [=](const uchar *s) { return load<qint32>(s, big) / peak; });
        break;
    case QAudioFormat::UnSignedInt:
        // Centred on the middle of the range so full scale reads as +-1 like
        // the signed formats; dividing by the whole peak would read 6 dB low.
        if (sampleBytes == 1)
            readFrames(p, frames, frameBytes, dst, [=](const uchar *s) { return (*s - half) / half; });
        else if (sampleBytes == 2)
            readFrames(p, frames, frameBytes, dst, [=](const uchar *s) { return (load<quint16>(s, big) - half) / half; });
        else
            readFrames(p, frames, frameBytes, dst, [=](const uchar *s) { return (load<quint32>(s, big) - half) / half; });
        break;
    // Other types returned 0 from peakValue and left above, so only float samples reach this
    // branch.
    default: // Float, 32-bit: the only size peakValue accepts
        readFrames(p, frames, frameBytes, dst, [=](const uchar *s) {
            // The bits are loaded as an integer in the format's byte order and then reinterpreted
            // as a float.
            const quint32 bits = load<quint32>(s, big);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            // A NaN would stay in the filters' state and spoil every later frame.
            return std::isfinite(f) ? f / peak : 0.0;
        });
        break;
    }
    return frames;
}

int readSamples(const QAudioBuffer &buffer, QVector<double> &out)
{
    // An invalid buffer appends nothing.
    if (!buffer.isValid())
        return 0;
    return readSamples(buffer.format(), buffer.constData(), buffer.byteCount(), out);
}
