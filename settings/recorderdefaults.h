#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a recording uses when the user has chosen nothing: shared by the
// recorder and the recorder settings dialog so both agree on one answer.
struct RecorderDefaults {
    QString device;
    QString codec;
    QString container;
    int sampleRate = 0;
};

// What the audio back end offers for recording.
struct RecorderBackendLists {
    QStringList devices;
    QStringList codecs;
    QStringList containers;
    QList<int> sampleRates; // as the back end reports them, possibly none
};

// Lists what the given recorder's back end supports. Any object that lists as
// QAudioRecorder does will do: the recorder and the recorder dialog pass
// theirs and link Qt Multimedia themselves, so the store stays free of it.
template <typename Lister>
RecorderBackendLists queryRecorderBackend(const Lister &recorder)
{
    RecorderBackendLists lists;
    lists.devices = recorder.audioInputs();
    lists.codecs = recorder.supportedAudioCodecs();
    lists.containers = recorder.supportedContainers();
    // For the default encoder settings.
    lists.sampleRates = recorder.supportedAudioSampleRates();
    return lists;
}

// The rates offered when the audio back end reports none (PulseAudio through
// GStreamer reports an empty list).
QList<int> standardSampleRates();

// The rates to offer: those of the back end's own list that the studio
// records and plays (isSupportedSampleRate), or the standard rates when
// none is left.
QList<int> offeredSampleRates(const QList<int> &backendRates);

// First listed device; "audio/x-raw" in "audio/x-wav" when both are listed
// (the first-listed pair is often incompatible), else the first entries; the
// first offered rate. Empty lists give empty texts, never a crash.
RecorderDefaults recorderDefaults(const QStringList &devices, const QStringList &codecs,
                                  const QStringList &containers, const QList<int> &backendRates);

RecorderDefaults recorderDefaults(const RecorderBackendLists &lists);
