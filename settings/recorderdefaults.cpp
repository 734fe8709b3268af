/*
 * Picks what a recording uses when nothing is chosen. The rates offered are the back end's rates
 * that pass isSupportedSampleRate, or the standard list when none pass. The defaults are the first
 * device, the raw codec in the WAV container when both are listed, and the first offered rate. The
 * second recorderDefaults only unpacks the lists.
 */
#include "settings/recorderdefaults.h"

#include "settings/samplerates.h"

namespace {
const QString kRawCodec = QStringLiteral("audio/x-raw");
const QString kWavContainer = QStringLiteral("audio/x-wav");
}

QList<int> standardSampleRates()
{
    return {8000, 11025, 16000, 22050, 32000, 44100, 48000};
}

QList<int> offeredSampleRates(const QList<int> &backendRates)
{
    // Only rates the studio can also play back are offered.
    QList<int> rates;
    for (int rate : backendRates)
        if (isSupportedSampleRate(rate))
            rates.append(rate);
    // Example: a back end reporting {500, 2000000} keeps neither, so 8000 is offered first. The
    // result is never empty.
    return rates.isEmpty() ? standardSampleRates() : rates;
}

RecorderDefaults recorderDefaults(const QStringList &devices, const QStringList &codecs,
                                  const QStringList &containers, const QList<int> &backendRates)
{
    RecorderDefaults d;
    d.device = devices.value(0);
    // Both must be listed: the raw codec without the WAV container falls back to the first
    // entries.
    if (codecs.contains(kRawCodec) && containers.contains(kWavContainer)) {
        d.codec = kRawCodec;
        d.container = kWavContainer;
    } else {
        d.codec = codecs.value(0);
        d.container = containers.value(0);
    }
    // Never 0, since the offered list is never empty.
    d.sampleRate = offeredSampleRates(backendRates).value(0);
    return d;
}

RecorderDefaults recorderDefaults(const RecorderBackendLists &lists)
{
    return recorderDefaults(lists.devices, lists.codecs, lists.containers, lists.sampleRates);
}
