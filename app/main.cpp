#include "app/mainwindow.h"
#include "audio/unfinishedfiles.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSplashScreen>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGTERM, SIGHUP and SIGINT end the program as Close does: a running
// recording is stopped and its file finished. The handler only writes a
// byte; the event loop does the rest.
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // Nothing to do if the pipe is full: a quit is on its way already.
    (void)!::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool catchTerminationSignals()
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    for (int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int result = 0;
    {
        QPixmap pixmap(QStringLiteral(":/resources/splahscreen.jpg"));
        QSplashScreen splash(pixmap);
        splash.showMessage(QStringLiteral("Loading libraries..."), Qt::AlignLeft, Qt::black);
        splash.show();
        app.processEvents();

        MainWindow window(nullptr);
        // Shown first: finish() waits (up to a second) for the window to be on
        // screen before it closes the splash.
        window.show();
        splash.finish(&window);

        std::unique_ptr<QSocketNotifier> notifier;
        if (catchTerminationSignals()) {
            notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
                char bytes[16];
                while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
                }
                // Close stops the recording and stores the settings; quitting
                // then waits, bounded, for the file to be finished.
                window.close();
                QCoreApplication::quit();
            });
        }

        // For start-up timing only: close (and so store the settings) as soon
        // as the shown window has been painted.
        if (qEnvironmentVariableIntValue("QUELVO_QUIT_AFTER_SHOW") == 1)
            QTimer::singleShot(0, &window, &QWidget::close);
        // For the exit and signal tests: press Record once the window is up.
        if (qEnvironmentVariableIntValue("QUELVO_RECORD_AT_START") == 1) {
            if (auto *record = window.findChild<QAction *>(QStringLiteral("actionRecord")))
                QTimer::singleShot(0, record, &QAction::trigger);
        }
        result = app.exec();
    }
    // Every audio object goes while the application still exists: finished
    // captures and retired outputs are released now, not by static clean-up
    // after main, in an order the sound back end does not expect.
    UnfinishedFiles::releaseFinished();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
