// Milliseconds on a steady clock since its first reading: the default clock
// of the recorder's watchdog and of the player's heard position, which the
// tests replace with their own.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

inline qint64 steadyMs()
{
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}
