// Start-up of the studio: the whole program from launch until its window has
// been shown (and closed again), and the window's construction alone.
// Both run with a store of their own; the GStreamer registry is warmed by an
// untimed first start.
#include "app/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Runs the built program once, to completion, with its own config and working folders and with the
// quit-after-show variable set to 1. It succeeds only when the process exits normally with code 0
// within 60 s; a crash, a hang or a non-zero code all give false.
bool startOnce(const QTemporaryDir &config, const QTemporaryDir &work)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QUELVO_QUIT_AFTER_SHOW", "1");
    // A platform the caller chose is kept; otherwise offscreen, so the run needs no display.
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work.path());
    // The child's error output goes to this process's stderr, while its standard output stays in
    // the QProcess unread.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(QUELVO_EXECUTABLE), QStringList());
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_StartupToShownWindow(benchmark::State &state)
{
    QTemporaryDir config;
    QTemporaryDir work;
    // This untimed start also makes a program that cannot start skip the benchmark before any
    // figure is taken.
    if (!startOnce(config, work)) {
        state.SkipWithError("the program did not start and close");
        return;
    }
    for (auto _ : state) {
        if (!startOnce(config, work)) {
            state.SkipWithError("the program did not start and close");
            return;
        }
    }
}
BENCHMARK(BM_StartupToShownWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WindowConstructAndShow(benchmark::State &state)
{
    QTemporaryDir config;
    // Unlike startOnce, this changes this process's own environment, so every MainWindow below
    // uses the temporary store.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    for (auto _ : state) {
        MainWindow window;
        window.show();
        // One pass of the event loop lets the show events run inside the timed part.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.isVisible());
        // Only close() is left untimed; the window's destruction at the end of each pass is still
        // timed.
        state.PauseTiming();
        window.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowConstructAndShow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
