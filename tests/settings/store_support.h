#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <ostream>

#include "settings/settingskeys.h"

// A handle on the same store SettingsManager opens, for setting up and
// checking the store behind the code under test.
inline QSettings &rawStore()
{
    static QSettings store(QString::fromLatin1(SettingsKeys::Organization),
                           QString::fromLatin1(SettingsKeys::Application));
    return store;
}

// Empties the store, first-run marker included, and writes that to disk.
inline void clearStore()
{
    rawStore().clear();
    rawStore().sync();
}

// Marks the store as initialised so that no first-run values appear.
inline void clearInitialisedStore()
{
    clearStore();
    rawStore().setValue(SettingsKeys::AppFirstRun, true);
    rawStore().sync();
}

// The helper program's path and the environment it runs in.
QString storeHelperPath();

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
