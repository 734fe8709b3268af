#pragma once
// Every key of the store as the stores in the field hold it, written out
// letter by letter, misspellings included, with the code's constant for it,
// who writes it and what the dialogs write.

#include <QString>
#include <QStringList>
#include <QVariant>

#include "settings/settingskeys.h"

// Who writes the key first: a new store's first handle, the main window as
// it closes, nobody, or a dialog's Save and Restore.
enum class Writer { FirstRun, WindowAtClose, Nobody, Processing, Chart, Recorder };

struct StoredKey {
    const char *stored;   // the key, exactly as the store holds it
    const char *constant; // the code's name for it
    Writer writer;
    // As a dialog's Save writes it from an untouched dialog over an empty
    // store, which is the read default in the stored type; the first-run
    // value for the first-run keys; invalid where it depends on the machine.
    QVariant saved;
    // What Restore writes; invalid: Restore leaves the key alone.
    QVariant restored;
};

inline const QVariant kNone;

// The current folder's path, when the value is needed.
inline const QVariant kCurrentPath = QStringLiteral("<current path>");

inline const StoredKey kStoredKeys[] = {
    {"app/firstrun", SettingsKeys::AppFirstRun, Writer::FirstRun, true, kNone},
    {"view/showEnergyChart", SettingsKeys::ViewShowEnergyChart, Writer::FirstRun, true, kNone},
    {"view/showPitchChart", SettingsKeys::ViewShowPitchChart, Writer::FirstRun, true, kNone},
    {"view/showSpectrogram", SettingsKeys::ViewShowSpectrogram, Writer::FirstRun, true, kNone},
    {"view/showTerminal", SettingsKeys::ViewShowTerminal, Writer::FirstRun, true, kNone},
    {"view/defaultpath", SettingsKeys::ViewDefaultPath, Writer::FirstRun, kCurrentPath, kNone},

    {"mainwindow/size", SettingsKeys::MainWindowSize, Writer::WindowAtClose, kNone, kNone},
    {"mainwindow/pos", SettingsKeys::MainWindowPos, Writer::WindowAtClose, kNone, kNone},
    {"mainwindow/language", SettingsKeys::MainWindowLanguage, Writer::Nobody, kNone, kNone},
    {"processingsettings/tolerance", SettingsKeys::ProcessingTolerance, Writer::WindowAtClose, kNone, kNone},
    {"processingsettings/level", SettingsKeys::ProcessingLevel, Writer::WindowAtClose, kNone, kNone},

    {"processingsettings/currentTab", SettingsKeys::ProcessingCurrentTab, Writer::Processing, 0, kNone},
    {"processingsettings/activedcfilter", SettingsKeys::ProcessingDcFilter, Writer::Processing, true, true},
    {"processingsettings/activepreemphasisfilter", SettingsKeys::ProcessingPreEmphasisFilter, Writer::Processing,
     true, true},
    {"processingsettings/currentwindow", SettingsKeys::ProcessingWindow, Writer::Processing, 0, 0},
    {"processingsettings/windowtime", SettingsKeys::ProcessingWindowTime, Writer::Processing, 0.04, 0.04},
    {"processingsettings/windowshifttime", SettingsKeys::ProcessingWindowShiftTime, Writer::Processing, 0.02,
     0.02},
    {"processingsettings/buffertime", SettingsKeys::ProcessingBufferTime, Writer::Processing, 5, 5},
    {"processingsettings/method", SettingsKeys::ProcessingShortTimeMethod, Writer::Processing, 0, 0},
    {"processingsettings/pitchmehod", SettingsKeys::ProcessingPitchMethod, Writer::Processing, 0, 0},
    {"processingsettings/pitchmin", SettingsKeys::ProcessingPitchMin, Writer::Processing, 100, 100},
    {"processingsettings/pitchmax", SettingsKeys::ProcessingPitchMax, Writer::Processing, 500, 500},
    {"processingsettings/fftmethod", SettingsKeys::ProcessingFftMethod, Writer::Processing, 0, 0},
    {"processingsettings/fftsamples", SettingsKeys::ProcessingFftSamples, Writer::Processing, 512, 512},
    {"processingsettings/orderlpc", SettingsKeys::ProcessingOrderLpc, Writer::Processing, 13, 13},
    // Read as 15 when absent, restored as 10.
    {"processingsettings/ordercepstrum", SettingsKeys::ProcessingOrderCepstrum, Writer::Processing, 15, 10},
    {"processingsettings/orderfilterbanks", SettingsKeys::ProcessingOrderFilterBanks, Writer::Processing, 30, 30},

    // Save writes the flags as bools, Restore as the ints 0 and 1.
    {"chartSettings/currentTab", SettingsKeys::ChartCurrentTab, Writer::Chart, 0, kNone},
    {"chartSettings/energyLineColor", SettingsKeys::ChartEnergyLineColor, Writer::Chart, QStringLiteral("#000000"),
     QStringLiteral("#000000")},
    {"chartSettings/energyLineWidth", SettingsKeys::ChartEnergyLineWidth, Writer::Chart, 1, 1},
    {"chartSettings/energyXAxis", SettingsKeys::ChartEnergyXAxis, Writer::Chart, false, 0},
    {"chartSettings/energyYAxis", SettingsKeys::ChartEnergyYAxis, Writer::Chart, false, 0},
    {"chartSettings/energyXGrid", SettingsKeys::ChartEnergyXGrid, Writer::Chart, true, 1},
    {"chartSettings/energyYGrid", SettingsKeys::ChartEnergyYGrid, Writer::Chart, true, 1},
    {"chartSettings/pitchLineColor", SettingsKeys::ChartPitchLineColor, Writer::Chart, QStringLiteral("#000000"),
     QStringLiteral("#000000")},
    {"chartSettings/pitchLineWidth", SettingsKeys::ChartPitchLineWidth, Writer::Chart, 1, 1},
    {"chartSettings/pitchXAxis", SettingsKeys::ChartPitchXAxis, Writer::Chart, false, 0},
    {"chartSettings/pitchYAxis", SettingsKeys::ChartPitchYAxis, Writer::Chart, false, 0},
    {"chartSettings/pitchXGrid", SettingsKeys::ChartPitchXGrid, Writer::Chart, true, 1},
    {"chartSettings/pitchYGrid", SettingsKeys::ChartPitchYGrid, Writer::Chart, true, 1},
    {"chartSettings/spectrogramColorMap", SettingsKeys::ChartSpectrogramColorMap, Writer::Chart,
     QStringLiteral("Spectral"), QStringLiteral("Spectral")},
    {"chartSettings/spectrogramXAxis", SettingsKeys::ChartSpectrogramXAxis, Writer::Chart, true, 1},
    {"chartSettings/spectrogramYAxis", SettingsKeys::ChartSpectrogramYAxis, Writer::Chart, true, 1},
    {"chartSettings/muLaw", SettingsKeys::ChartMuLaw, Writer::Chart, 0, 0},

    // Their values are the back end's.
    {"recordersettings/device", SettingsKeys::RecorderDevice, Writer::Recorder, kNone, kNone},
    {"recordersettings/codec", SettingsKeys::RecorderCodec, Writer::Recorder, kNone, kNone},
    {"recordersettings/container", SettingsKeys::RecorderContainer, Writer::Recorder, kNone, kNone},
    {"recordersettings/samplerate", SettingsKeys::RecorderSampleRate, Writer::Recorder, kNone, kNone},
    {"recordersettings/folder", SettingsKeys::RecorderFolder, Writer::Recorder, kNone, kNone},
};

// The keys `writer` writes, sorted.
inline QStringList keysWrittenBy(Writer writer)
{
    QStringList keys;
    for (const StoredKey &k : kStoredKeys)
        if (k.writer == writer)
            keys << QLatin1String(k.stored);
    keys.sort();
    return keys;
}
