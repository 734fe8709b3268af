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
#include <QCoreApplication>
#include <QTemporaryDir>

#include <tests/support/burstrecording.h>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: burst_capture RATE PIECE_S [SECONDS [held]]\n");
        return 2;
    }
    const int rate = args[1].toInt();
    const double piece = args[2].toDouble();
    const double seconds = args.size() > 3 ? args[3].toDouble() : 6.0;
    const bool held = args.size() > 4 && args[4] == "held";

    QTemporaryDir dir;
    const testsupport::BurstTake t = testsupport::recordBursts(dir.path(), rate, seconds, piece, held);
    if (!t.problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(t.problem));
        return 1;
    }
    std::printf("rate %5d  pieces %.2f s  fed %.2f s  file %.2f s  delivered %.2f s  told missed %.2f s  "
                "beeps %zu, %.3f-%.3f s apart  first buffer %lld ms  %s%s\n",
                rate, piece, seconds, double(t.file.frames) / rate, double(t.delivered.frames) / rate,
                t.toldMissedUs / 1e6, t.file.beepStarts.size(), t.file.shortestGap() / double(rate),
                t.file.longestGap() / double(rate), t.firstBufferMs, t.finished ? "finished" : "NOT FINISHED",
                t.errors.isEmpty() ? "" : qPrintable("  said: " + t.errors.join(" | ")));
    return 0;
}
