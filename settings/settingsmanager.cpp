/*
 * Wraps one QSettings handle. The constructor opens the store and seeds first-run values when the
 * marker key is absent. sync flushes to disk and warns when writing fails, and the destructor
 * syncs before releasing the handle.
 */
#include "settings/settingsmanager.h"

#include "settings/settingskeys.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

SettingsManager::SettingsManager()
    : m_settings(new QSettings(QString::fromLatin1(SettingsKeys::Organization),
                               QString::fromLatin1(SettingsKeys::Application)))
{
    // The key's presence is the test, not its value: "false" still counts.
    if (!m_settings->contains(SettingsKeys::AppFirstRun))
        defineFirstRunConfiguration();
}

SettingsManager::~SettingsManager()
{
    // Flushing first keeps pending writes from being dropped with the handle.
    sync();
    delete m_settings;
}

QSettings *SettingsManager::settings() const
{
    return m_settings;
}

void SettingsManager::sync()
{
    m_settings->sync();
    // The status is only known after sync has tried to write, so it is checked here.
    if (m_settings->status() != QSettings::NoError)
        qWarning().noquote() << "Settings could not be written to" << m_settings->fileName();
}

void SettingsManager::defineFirstRunConfiguration()
{
    qDebug() << "Define first run configuration";
    m_settings->setValue(SettingsKeys::AppFirstRun, true);
    m_settings->setValue(SettingsKeys::ViewShowEnergyChart, true);
    m_settings->setValue(SettingsKeys::ViewShowPitchChart, true);
    m_settings->setValue(SettingsKeys::ViewShowSpectrogram, true);
    m_settings->setValue(SettingsKeys::ViewShowTerminal, true);
    m_settings->setValue(SettingsKeys::ViewDefaultPath, QDir::currentPath());
    // Seeded values reach disk now, even if this handle lives until the process ends.
    sync();
}

QString defaultRecordingPath()
{
    // The current directory is read at each call, so it follows later directory changes.
    return QDir::currentPath() + QStringLiteral("/test.wav");
}
