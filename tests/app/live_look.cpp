// Looks at the live charts as a user sees them: loads the WAV file given on
// the command line, plays it and saves a picture of the whole window after
// each of the given numbers of seconds, then closes.
//   app_live_look file.wav out-prefix 1.5 3
#include "app/folderwidget.h"
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s file.wav out-prefix seconds...\n", argv[0]);
        return 2;
    }
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    auto *folder = window.findChild<FolderWidget *>();
    if (!folder || folder->loadFile(args[1]) != 1) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(args[1]));
        return 1;
    }
    window.findChild<QAction *>(QStringLiteral("actionPlay"))->trigger();
    double latest = 0;
    for (int i = 3; i < args.size(); ++i) {
        const double at = args[i].toDouble();
        latest = std::max(latest, at);
        const QString out = args[2] + QStringLiteral("-%1.png").arg(i - 2);
        QTimer::singleShot(int(at * 1000), &window, [&window, out] {
            if (!window.grab().save(out))
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        });
    }
    QTimer::singleShot(int(latest * 1000) + 200, &window, &QWidget::close);
    return app.exec();
}
