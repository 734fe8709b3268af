#pragma once

#include <QString>

class QSettings;

// Reads of numbers that a damaged or hand-edited store may hold as text,
// negative, huge or non-finite values. Whatever the store holds, the result
// lies in [minimum, maximum]: a value that does not convert reads as 0 and is
// then clamped, NaN reads as the default.

// A whole number: the stored value converted to double and truncated toward
// zero, so 2.7 gives 2 and -2.7 gives -2.
int storedInt(const QSettings *settings, const QString &key, int defaultValue, int minimum,
              int maximum);

double storedDouble(const QSettings *settings, const QString &key, double defaultValue,
                    double minimum, double maximum);

// A list index: a stored index outside [0, count) reads as the default.
int storedIndex(const QSettings *settings, const QString &key, int defaultValue, int count);
// The same, but a stored index outside [0, count) reads as `outOfRange`, while
// a missing key still reads as the default.
int storedIndex(const QSettings *settings, const QString &key, int defaultValue, int count,
                int outOfRange);
