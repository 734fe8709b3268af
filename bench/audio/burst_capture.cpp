// How much of a bursty input a take keeps: a pipe source of the current
// sound server (PULSE_SERVER) is fed a beep pattern in large pieces at
// real-time pace while the recorder records it; the program then counts the
// pattern's samples in the file and in the delivered buffers, and prints one
// line per case. Not a benchmark: bench/audio/bursts.sh runs it on a server
// of its own.
//
//   burst_capture RATE PIECE_S [SECONDS [held]]     e.g. burst_capture 8000 0.5 6
//
// With "held" the recorder's watchdog clock stands still, so pieces longer
// than its stall time-out (a pause of the input that long) are recorded too.
#include "audio/recorder.h"
#include "audio/wavfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <tests/support/audiotest.h>
#include <tests/support/burstsource.h>

#include <cstdio>
#include <vector>

namespace {

using testsupport::BurstSource;

// Runs the event loop until `done` or `ms` passed.
bool waitFor(const std::function<bool()> &done, int ms)
{
    return audiotest::waitFor(done, ms);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: burst_capture RATE PIECE_S [SECONDS]\n");
        return 2;
    }
    const int rate = args[1].toInt();
    const double piece = args[2].toDouble();
    const double seconds = args.size() > 3 ? args[3].toDouble() : 6.0;
    const bool held = args.size() > 4 && args[4] == "held";

    QTemporaryDir dir;
    BurstSource source("quelvo_burst_bench", dir.filePath("source.fifo"), rate);
    if (!source.feeding()) {
        std::fprintf(stderr, "cannot load a pipe source on the sound server\n");
        return 1;
    }
    qputenv("PULSE_SOURCE", source.name().toLatin1());
    const QString path = dir.filePath("take.wav");
    audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, path);

    Recorder recorder;
    if (held)
        recorder.setClock([] { return qint64(1000000); });
    recorder.initialize();
    std::vector<qint16> delivered;
    qint64 missedUs = 0;
    qint64 firstBufferMs = -1;
    QElapsedTimer sinceRecord;
    QStringList errors;
    QObject::connect(&recorder, &Recorder::bufferReady, [&](const QAudioBuffer &b) {
        if (firstBufferMs < 0)
            firstBufferMs = sinceRecord.elapsed();
        const qint16 *s = b.constData<qint16>();
        delivered.insert(delivered.end(), s, s + b.frameCount());
    });
    QObject::connect(&recorder, &Recorder::audioMissed, [&](qint64 us) { missedUs += us; });
    QObject::connect(&recorder, &Recorder::errorOccurred, [&](const QString &m) { errors << m; });
    bool finished = false;
    QObject::connect(&recorder, &Recorder::finished, [&] { finished = true; });

    sinceRecord.start();
    recorder.record();
    if (!waitFor([&] { return !delivered.empty() || !errors.isEmpty(); }, 20000) || delivered.empty()) {
        std::fprintf(stderr, "no audio arrived: %s\n", qPrintable(errors.join("; ")));
        return 1;
    }
    // A little steady flow first, as a real input gives.
    waitFor([] { return false; }, 300);
    source.startPattern(seconds, piece);
    waitFor([&] { return source.patternFed() || recorder.state() == 0; }, int(seconds * 1000) + 20000);
    // What the last piece brought, and a little more.
    waitFor([&] { return recorder.state() == 0; }, int(piece * 1000) + 1000);
    recorder.stop();
    waitFor([&] { return finished || Recorder::unfinishedFiles() == 0; }, 15000);

    WavFile wav;
    std::vector<qint16> file;
    if (wav.open(path)) {
        file.resize(size_t(wav.dataLength() / 2));
        wav.read(reinterpret_cast<char *>(file.data()), qint64(file.size()) * 2);
    }
    const BurstSource::Kept inFile = BurstSource::kept(file.data(), qint64(file.size()), rate);
    const BurstSource::Kept seen = BurstSource::kept(delivered.data(), qint64(delivered.size()), rate);
    std::printf("rate %5d  pieces %.2f s  fed %.2f s  file %.2f s  delivered %.2f s  told missed %.2f s  "
                "beeps %zu, %.3f-%.3f s apart  first buffer %lld ms  %s%s\n",
                rate, piece, seconds, double(inFile.frames) / rate, double(seen.frames) / rate, missedUs / 1e6,
                inFile.beepStarts.size(), inFile.shortestGap() / double(rate), inFile.longestGap() / double(rate),
                firstBufferMs, finished ? "finished" : "NOT FINISHED",
                errors.isEmpty() ? "" : qPrintable("  said: " + errors.join(" | ")));
    return 0;
}
