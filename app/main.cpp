#include "app/mainwindow.h"

#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
    // For start-up timing only: close (and so store the settings) as soon as
    // the shown window has been painted.
    if (qEnvironmentVariableIntValue("QUELVO_QUIT_AFTER_SHOW") == 1)
        QTimer::singleShot(0, &window, &QWidget::close);
    return app.exec();
}
