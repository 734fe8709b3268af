/*
 * Reads numbers from the store and keeps them within a range. boundedDouble converts the stored
 * value to double, replaces NaN with the default and clamps it. storedInt truncates toward zero
 * after that clamp. storedIndex instead rejects anything outside 0 to count minus 1 and returns
 * outOfRange, which the short form sets to the default.
 */
#include "settings/storedvalue.h"

#include <QSettings>
#include <QVariant>

#include <cmath>

namespace {

double boundedDouble(const QSettings *settings, const QString &key, double defaultValue,
                     double minimum, double maximum)
{
    const double value = settings->value(key, defaultValue).toDouble();
    // NaN fails both comparisons below, so without this test it would pass unclamped.
    if (std::isnan(value))
        return defaultValue;
    // Example: minimum 1, maximum 10, stored 12.7 gives 10; storedInt of 3.9 gives 3.
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

} // namespace

int storedInt(const QSettings *settings, const QString &key, int defaultValue, int minimum,
              int maximum)
{
    // Truncate and clamp in double: converting an out-of-range double to int
    // is undefined.
    return static_cast<int>(std::trunc(boundedDouble(settings, key, defaultValue, minimum, maximum)));
}

double storedDouble(const QSettings *settings, const QString &key, double defaultValue,
                    double minimum, double maximum)
{
    return boundedDouble(settings, key, defaultValue, minimum, maximum);
}

int storedIndex(const QSettings *settings, const QString &key, int defaultValue, int count)
{
    return storedIndex(settings, key, defaultValue, count, defaultValue);
}

int storedIndex(const QSettings *settings, const QString &key, int defaultValue, int count,
                int outOfRange)
{
    const double value = settings->value(key, defaultValue).toDouble();
    // Written negated so NaN also returns outOfRange. With count 3, a stored 2.5 gives 2 and a
    // stored 3 gives outOfRange.
    if (!(value >= 0.0 && value < count))
        return outOfRange;
    return static_cast<int>(value);
}
