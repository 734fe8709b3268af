#include "audio/terminationsignals.h"

#include "audio/wavfile.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace TerminationSignals {

namespace {

// What the handler writes to: the GUI thread's notifier, and the watchdog.
int g_guiPipe[2] = {-1, -1};
int g_watchPipe[2] = {-1, -1};
std::atomic<bool> g_answered{false};

void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe means a wake-up is on its way already.
    (void)!::write(g_guiPipe[1], &byte, 1);
    (void)!::write(g_watchPipe[1], &byte, 1);
    errno = saved;
}

bool makePipe(int fds[2], bool readBlocks)
{
    if (fds[0] >= 0)
        return true;
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    if (!readBlocks)
        ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return true;
}

// The GUI thread cannot leave in order: what the takes hold is made
// readable as it is on disk and left listed, and the program ends.
[[noreturn]] void leaveAtOnce(const char *why)
{
    const QStringList files = LiveTakes::filesHeld();
    for (const QString &file : files) {
        const WavSizes w = readWavSizes(file);
        if (w.hasData() && !w.complete())
            patchWavSizes(file);
        std::fprintf(stderr,
                     "quelvo: %s: the recording in %s keeps the audio on disk, with sizes that match it; the next "
                     "start completes it.\n",
                     why, file.toLocal8Bit().constData());
    }
    if (files.isEmpty())
        std::fprintf(stderr, "quelvo: %s.\n", why);
    std::fflush(stderr);
    ::_exit(1);
}

void watch()
{
    using namespace std::chrono;
    char byte;
    while (::read(g_watchPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    const auto signalled = steady_clock::now();
    while (!g_answered && steady_clock::now() - signalled < milliseconds(kAnswerMs))
        std::this_thread::sleep_for(milliseconds(20));
    if (!g_answered)
        leaveAtOnce("the studio did not answer a termination signal");
    std::this_thread::sleep_until(signalled + milliseconds(kLeaveMs));
    leaveAtOnce("the studio did not end in time after a termination signal");
}

} // namespace

bool finishOn(QObject *context, std::function<void()> close)
{
    static bool watching = false;
    if (!makePipe(g_guiPipe, false) || !makePipe(g_watchPipe, true))
        return false;
    if (!watching) {
        watching = true;
        // Blocked in its read until a signal comes; the program's end ends it.
        std::thread(watch).detach();
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction before = {};
        // Ignored by whoever started the studio (nohup): it stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    auto *notifier = new QSocketNotifier(g_guiPipe[0], QSocketNotifier::Read, context);
    auto closing = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [closing, close] {
        char bytes[16];
        while (::read(g_guiPipe[0], bytes, sizeof bytes) > 0) {
        }
        g_answered = true;
        // Absorbed once leaving has begun: quitting again then would make
        // every later wait of the exit step return at once, its files
        // unfinished.
        if (*closing || LiveTakes::leaving())
            return;
        *closing = true;
        // Close stops the recording; quitting then waits, bounded, for the
        // file to be finished.
        close();
        QCoreApplication::quit();
    });
    return true;
}

} // namespace TerminationSignals
