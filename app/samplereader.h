#pragma once

#include <QAudioFormat>
#include <QVector>

class QAudioBuffer;

// The largest sample value a format can hold, or 0 for a format this program
// does not read (invalid, a codec other than "audio/pcm", an unlisted type or
// size). Unsigned 8-bit gives 255 and 32-bit float 1.00003.
double peakValue(const QAudioFormat &format);

// Appends the first channel of every whole frame in data[0 .. byteCount) to
// out, read by the format's type, size and byte order and scaled so the
// format's full scale is 1.0: signed samples are divided by peakValue,
// unsigned ones are centred (u - peak/2) and divided by peak/2, float ones
// are divided by peakValue. A truncated last frame is ignored, non-finite
// float samples read as 0. Returns the number of samples appended; a peak
// value of 0 or a channel count below 1 appends nothing.
int readSamples(const QAudioFormat &format, const void *data, int byteCount, QVector<double> &out);

// The same for a buffer's format and data, bounded by its byte count.
int readSamples(const QAudioBuffer &buffer, QVector<double> &out);
