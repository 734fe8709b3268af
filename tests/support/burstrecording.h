#pragma once
// One take of a BurstSource through the studio's Recorder: the pattern fed
// in pieces while it records, then what the file and the delivered buffers
// kept of it, and what the recorder told. The tests and the figures of
// bench/audio share it.

#include "audio/capturetap.h"
#include "audio/recorder.h"
#include "audio/wavfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <tests/support/audiotest.h>
#include <tests/support/burstsource.h>

#include <cmath>
#include <vector>

namespace testsupport {

struct BurstTake {
    BurstSource::Kept file;
    BurstSource::Kept delivered;
    qint64 fedFrames = 0;
    qint64 toldMissedUs = 0; // audioMissed, all of it
    qint64 firstBufferMs = -1;
    QStringList errors;
    bool finished = false;
    QString problem; // why the take could not be made; empty when it was
};

inline std::vector<qint16> wavSamples(const QString &path)
{
    WavFile wav;
    std::vector<qint16> s;
    if (!wav.open(path))
        return s;
    s.resize(size_t(wav.dataLength() / 2));
    wav.read(reinterpret_cast<char *>(s.data()), qint64(s.size()) * 2);
    return s;
}

// Records `seconds` of the pattern fed in `pieceSeconds` pieces at `rate`
// from a pipe source of the current server, into `folder`. With
// `heldClock` the recorder's watchdog time stands still, so a source quiet
// between long pieces is not judged stalled. `holdCaptureMs` holds the
// capture's streaming thread that long a second into the pattern. Every
// wait is bounded.
inline BurstTake recordBursts(const QString &folder, int rate, double seconds, double pieceSeconds, bool heldClock,
                              int holdCaptureMs = 0)
{
    BurstTake t;
    const QString name = QStringLiteral("bursts-%1-%2").arg(rate).arg(pieceSeconds);
    BurstSource source("quelvo_bursts", QDir(folder).filePath(name + ".fifo"), rate);
    if (!source.feeding()) {
        t.problem = QStringLiteral("cannot load a pipe source on the sound server");
        return t;
    }
    const QByteArray previousSource = qgetenv("PULSE_SOURCE");
    qputenv("PULSE_SOURCE", source.name().toLatin1());
    const QString path = QDir(folder).filePath(name + ".wav");
    audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, path);
    {
        Recorder recorder;
        if (heldClock)
            recorder.setClock([] { return qint64(1000000); });
        recorder.initialize();
        std::vector<qint16> delivered;
        QElapsedTimer sinceRecord;
        QObject::connect(&recorder, &Recorder::bufferReady, [&](const QAudioBuffer &b) {
            if (t.firstBufferMs < 0)
                t.firstBufferMs = sinceRecord.elapsed();
            const qint16 *s = b.constData<qint16>();
            delivered.insert(delivered.end(), s, s + b.frameCount());
        });
        QObject::connect(&recorder, &Recorder::audioMissed, [&](qint64 us) { t.toldMissedUs += us; });
        QObject::connect(&recorder, &Recorder::errorOccurred, [&](const QString &m) { t.errors << m; });
        QObject::connect(&recorder, &Recorder::finished, [&] { t.finished = true; });
        sinceRecord.start();
        recorder.record();
        // The first use of GStreamer in a fresh home can take seconds.
        audiotest::waitFor([&] { return !delivered.empty() || !t.errors.isEmpty(); }, 20000);
        if (!delivered.empty() && t.errors.isEmpty()) {
            source.startPattern(seconds, pieceSeconds);
            t.fedFrames = qint64(std::llround(seconds * rate));
            if (holdCaptureMs > 0) {
                audiotest::waitFor([] { return false; }, 1000);
                CaptureTap::holdCaptureForTesting(holdCaptureMs);
            }
            // Fed at real-time pace: the bound is for a machine that stalls.
            audiotest::waitFor([&] { return source.patternFed() || recorder.state() == 0; },
                               int(seconds * 1000) + 30000);
            // Until the last piece is in or told missed, or (after a loss
            // that goes untold) a little after.
            audiotest::waitFor(
                [&] {
                    const qint64 kept = BurstSource::kept(delivered.data(), qint64(delivered.size()), rate).frames;
                    return recorder.state() == 0 || kept + t.toldMissedUs * rate / 1000000 >= t.fedFrames;
                },
                int(pieceSeconds * 1000) + holdCaptureMs + 3000);
        } else {
            t.problem = QStringLiteral("no audio came from the pipe source: ") + t.errors.join("; ");
        }
        // The source is fed silence until the take is finished: an idle
        // pipe source would keep it from finishing.
        recorder.stop();
        audiotest::waitFor([&] { return t.finished || Recorder::unfinishedFiles() == 0; },
                           Recorder::kFinishTimeoutMs + 10000);
        t.delivered = BurstSource::kept(delivered.data(), qint64(delivered.size()), rate);
    }
    const std::vector<qint16> s = wavSamples(path);
    t.file = BurstSource::kept(s.data(), qint64(s.size()), rate);
    if (previousSource.isNull())
        qunsetenv("PULSE_SOURCE");
    else
        qputenv("PULSE_SOURCE", previousSource);
    return t;
}

} // namespace testsupport
