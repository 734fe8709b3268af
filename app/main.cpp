#include "app/mainwindow.h"
#include "audio/livetakes.h"
#include "audio/terminationsignals.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace {

int runStudio(int argc, char **argv)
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

        // SIGTERM, SIGHUP and SIGINT end the program as Close does: a running
        // recording is stopped and its file finished first.
        TerminationSignals::finishOn(&window, [&window] { window.close(); });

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
    // Finished takes and retired outputs are released while the application
    // still exists; a take that could not be finished on the way out (its
    // message went to standard error) makes the exit status non-zero.
    return LiveTakes::finishLeaving(result);
}

} // namespace

int main(int argc, char **argv)
{
    const int status = runStudio(argc, argv);
    // Once the application is gone, nothing of the studio's is left to
    // finish, and the process ends without static clean-up: Qt's PulseAudio
    // engine drops its server connection there without the lock its own
    // audio thread takes, and libpulse may then abort the process (exit
    // status 134) after a take that was finished.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}
