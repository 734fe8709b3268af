#pragma once
// The settings store behind the code under test, for setting it up and
// looking into it.

#include <QSettings>
#include <QString>

#include "settings/settingskeys.h"

namespace testsupport {

// A handle on the same store SettingsManager opens.
inline QSettings &rawStore()
{
    static QSettings store(QString::fromLatin1(SettingsKeys::Organization),
                           QString::fromLatin1(SettingsKeys::Application));
    return store;
}

// Empties the store, first-run marker included, and writes that to disk.
// The first sync takes in keys that other processes wrote, so they go too.
inline void clearStore()
{
    rawStore().sync();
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

} // namespace testsupport
