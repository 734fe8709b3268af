// A second process for the window tests. It shares the test program's store
// location and working directory and ends with _Exit, skipping every
// destructor of a normal end, so only what the window itself put on disk
// survives.
//
//   window_helper change      shows the window, changes size, position, a
//                             view flag and both dials, closes it
//   window_helper report      builds the window and prints what it restored
//   window_helper record-fails presses Record with a recording file that
//                             cannot be written and prints what the user is told
//   window_helper record-silent the same from the default input into a file
//                             that can be written (run it without an audio
//                             server)
//   window_helper play-fails  loads a file and presses Play (run it without
//                             an audio server) and prints what the user is told
#include <QAction>
#include <QApplication>
#include <QDial>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "app/mainwindow.h"
#include "audio/recorder.h"
#include "settings/settingsmanager.h"
#include "window_support.h"

using namespace windowtest;

namespace {

void printLine(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString yes(bool b)
{
    return QLatin1String(b ? "true" : "false");
}

template <typename T>
T *part(MainWindow &w, const char *name)
{
    T *t = w.findChild<T *>(QLatin1String(name));
    if (!t) {
        printLine(QStringLiteral("missing=") + QLatin1String(name));
        std::_Exit(3);
    }
    return t;
}

int change()
{
    auto *w = new MainWindow; // never freed: the process ends with _Exit
    w->show();
    waitFor([w] { return w->isVisible(); }, 5000);
    w->resize(900, 600);
    w->move(100, 80);
    part<QAction>(*w, "actionShowEnergy")->trigger();
    ControlWidget *control = part<FolderWidget>(*w, "folderWidget")->controlWidget();
    control->pitchTolerance()->setValue(45);
    control->pitchLevel()->setValue(-60);
    printLine(QStringLiteral("closed=%1").arg(yes(w->close())));
    return 0;
}

int report()
{
    auto *w = new MainWindow;
    printLine(QStringLiteral("size=%1x%2").arg(w->width()).arg(w->height()));
    printLine(QStringLiteral("pos=%1,%2").arg(w->x()).arg(w->y()));
    printLine(QStringLiteral("energyChecked=%1").arg(yes(part<QAction>(*w, "actionShowEnergy")->isChecked())));
    printLine(QStringLiteral("energyShown=%1").arg(yes(!part<QWidget>(*w, "chartEnergy")->isHidden())));
    printLine(QStringLiteral("pitchChecked=%1").arg(yes(part<QAction>(*w, "actionShowPitch")->isChecked())));
    ControlWidget *control = part<FolderWidget>(*w, "folderWidget")->controlWidget();
    printLine(QStringLiteral("tolerance=%1").arg(control->pitchTolerance()->value()));
    printLine(QStringLiteral("level=%1").arg(control->pitchLevel()->value()));
    return 0;
}

// Closes the first message box that opens within `timeoutMs` and prints
// its title, text and buttons under `tag`.
bool answerBox(const QString &tag, int timeoutMs)
{
    QMessageBox *seen = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            poll.stop();
            seen = box;
            printLine(tag + QStringLiteral(".title=") + box->windowTitle());
            printLine(tag + QStringLiteral(".text=") + box->text());
            QStringList buttons;
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            printLine(tag + QStringLiteral(".buttons=") + buttons.join(QLatin1Char('|')));
            box->buttons().first()->click();
        }
    });
    poll.start(10);
    waitFor([&] { return seen != nullptr; }, timeoutMs);
    return seen != nullptr;
}

// `device` empty: the stored one.
int recordFails(const QString &file, const QString &device = QString())
{
    {
        SettingsManager store;
        store.settings()->setValue(SettingsKeys::RecorderFolder, file);
        // A rate that records, whatever an earlier test stored.
        store.settings()->setValue(SettingsKeys::RecorderSampleRate, 8000);
        if (!device.isEmpty())
            store.settings()->setValue(SettingsKeys::RecorderDevice, device);
    }
    auto *w = new MainWindow;
    w->show();
    QAction *record = part<QAction>(*w, "actionRecord");
    QTimer::singleShot(0, record, &QAction::trigger);
    if (!answerBox(QStringLiteral("record"), 20000))
        printLine(QStringLiteral("record.box=none"));
    waitFor([w] { return w->recorder()->state() == 0; }, 5000);
    printLine(QStringLiteral("record.state=%1").arg(w->recorder()->state()));
    printLine(QStringLiteral("record.iconIdle=%1")
                  .arg(yes(showsIcon(record->icon(), QStringLiteral(":/resources/icons/record.png")))));
    // A second box would follow within moments; a second of quiet shows none.
    printLine(QStringLiteral("record.secondBox=%1").arg(yes(answerBox(QStringLiteral("again"), 1000))));
    return 0;
}

int playFails()
{
    auto *w = new MainWindow;
    w->show();
    const QString file = QDir::current().filePath(QStringLiteral("helper_tone.wav"));
    writeToneWav(file, 8000, 1.0);
    auto *folder = part<FolderWidget>(*w, "folderWidget");
    printLine(QStringLiteral("load=%1").arg(folder->loadFile(file)));
    QAction *play = part<QAction>(*w, "actionPlay");
    play->trigger();
    printLine(QStringLiteral("play.iconReady=%1")
                  .arg(yes(showsIcon(play->icon(), QStringLiteral(":/resources/icons/play.png")))));
    const QList<QLabel *> labels = w->statusBar()->findChildren<QLabel *>();
    for (QLabel *l : labels)
        if (!l->text().isEmpty())
            printLine(QStringLiteral("play.status=") + l->text());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    int rc = 2;
    if (mode == QLatin1String("change"))
        rc = change();
    else if (mode == QLatin1String("report"))
        rc = report();
    else if (mode == QLatin1String("record-fails"))
        rc = recordFails(QStringLiteral("/nonexistent-folder/rec.wav"));
    else if (mode == QLatin1String("record-silent"))
        rc = recordFails(QDir::current().filePath(QStringLiteral("silent.wav")), QStringLiteral("default:"));
    else if (mode == QLatin1String("play-fails"))
        rc = playFails();
    std::_Exit(rc);
}
