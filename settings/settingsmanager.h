#pragma once

#include <QString>

class QSettings;

// One handle on the user's settings store (organisation "lunabrek",
// application "qlv", native format, user scope). Every user builds its own;
// all handles of a process see each other's writes at once. A new store gets
// its first-run values from the first handle that finds it uninitialised.
class SettingsManager
{
public:
    SettingsManager();
    // Writes what is pending to disk and releases the handle.
    ~SettingsManager();

    SettingsManager(const SettingsManager &) = delete;
    SettingsManager &operator=(const SettingsManager &) = delete;

    QSettings *settings() const;

    // Writes pending values to disk. Call it after each group of writes:
    // long-lived handles are never destroyed before the process ends, and
    // values still waiting in memory then would be lost.
    void sync();

    void defineFirstRunConfiguration();

private:
    QSettings *m_settings;
};

// The file recordings go to when none is stored: "test.wav" in the current
// directory at the moment of the call.
QString defaultRecordingPath();
