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
//   window_helper stall-stop-record pending|question WAKE_MS
//                             records from the pipe source whose FIFO is
//                             QUELVO_RECORDER_FIFO, stalls it, presses Record
//                             twice at once and answers the question about
//                             the take's file with Replace (at once, or only
//                             once the stopped take was given up) and any
//                             other question with Cancel; then wakes the
//                             source for WAKE_MS, prints "answered" once its event loop
//                             runs again and leaves as the studio does, on
//                             a signal
//   window_helper quit-then-signal records from the default input, presses
//                             Ctrl+Q and raises SIGTERM 10 ms later, and
//                             leaves as the studio does
#include <QAction>
#include <QApplication>
#include <QDial>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "app/mainwindow.h"
#include "audio/recorder.h"
#include "audio/livetakes.h"
#include "audio/terminationsignals.h"
#include "settings/settingsmanager.h"
#include "tests/support/pipesource.h"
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
    // The failed take is given up on, and what it made is judged.
    waitFor([] { return Recorder::unfinishedFiles() == 0; }, 20000);
    printLine(QStringLiteral("record.file=%1").arg(QLatin1String(QFileInfo::exists(file) ? "kept" : "none")));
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

// Stores a recording at 8 kHz from `device` into `file`.
void storeRecording(const QString &device, const QString &file)
{
    SettingsManager store;
    QSettings *s = store.settings();
    s->setValue(SettingsKeys::RecorderDevice, device);
    s->setValue(SettingsKeys::RecorderCodec, QStringLiteral("audio/x-raw"));
    s->setValue(SettingsKeys::RecorderContainer, QStringLiteral("audio/x-wav"));
    s->setValue(SettingsKeys::RecorderSampleRate, 8000);
    s->setValue(SettingsKeys::RecorderFolder, file);
}

// The window as the studio's main() sets it up: a signal closes it.
MainWindow *studioWindow()
{
    auto *w = new MainWindow;
    w->show();
    TerminationSignals::finishOn(w, [w] { w->close(); });
    return w;
}

// Leaves as the studio's main() does and gives its exit status.
int leaveAsTheStudio(QApplication &app)
{
    return LiveTakes::finishLeaving(app.exec());
}

// Counts the buffers the window's recorder hands on.
struct BufferCount {
    explicit BufferCount(Recorder *recorder)
    {
        QObject::connect(recorder, &Recorder::bufferReady, recorder, [this] {
            ++buffers;
            last.restart();
        });
        last.start();
    }
    int buffers = 0;
    QElapsedTimer last;
};

int stallStopRecord(QApplication &app, const QString &timing, int wakeMs)
{
    const QString file = QDir::current().filePath(QStringLiteral("test.wav"));
    storeRecording(QStringLiteral("pulseaudio:"), file);
    testsupport::FifoFeeder feeder(qEnvironmentVariable("QUELVO_RECORDER_FIFO"));
    if (!feeder.opened()) {
        printLine(QStringLiteral("fifo=none"));
        return 4;
    }
    MainWindow *w = studioWindow();
    QAction *record = part<QAction>(*w, "actionRecord");
    const BufferCount count(w->recorder());
    feeder.feed(true);
    record->trigger();
    if (!waitFor([&] { return count.buffers >= 50; }, 30000)) {
        printLine(QStringLiteral("flowing=false"));
        return 5;
    }
    // Stalled: nothing has come for half a second.
    feeder.feed(false);
    waitFor([&] { return count.last.hasExpired(500); }, 10000);
    printLine(QStringLiteral("stalled"));

    // Every box that opens: the question about the take's own file gets
    // Replace (in the question timing only once the stopped take was given
    // up, with the box still open), any other question Cancel, an error box
    // Accept.
    QElapsedTimer asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box->windowTitle() != QLatin1String("Replace Recording")) {
            printLine(QStringLiteral("box=") + box->text());
            box->buttons().first()->click();
            return;
        }
        const bool ours = box->text().startsWith(file + QLatin1Char(' '));
        if (ours && timing == QLatin1String("question")) {
            if (!asked.isValid())
                asked.start();
            const bool givenUp = Recorder::unfinishedFiles() == 0;
            if (!givenUp && !asked.hasExpired(20000))
                return;
        }
        printLine(QStringLiteral("asked=") + box->text());
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QLatin1String(ours ? "Replace" : "Cancel"))
                b->click();
    });
    answer.start(10);
    record->trigger(); // Stop
    record->trigger(); // Record again, at once
    printLine(QStringLiteral("state=%1").arg(w->recorder()->state()));
    // The stopped take is given up, and what that brings is answered.
    waitFor([] { return Recorder::unfinishedFiles() == 0; }, 20000);
    waitFor([] { return false; }, 1000);
    feeder.wakeLater(500, wakeMs);
    printLine(QStringLiteral("waking"));
    bool ran = false;
    waitFor([&] { return feeder.wakeOver(); }, 20000);
    QTimer::singleShot(500, [&ran] { ran = true; });
    waitFor([&] { return ran; }, 20000);
    printLine(QStringLiteral("answered=%1").arg(yes(ran)));
    printLine(QStringLiteral("final.state=%1").arg(w->recorder()->state()));
    const int status = leaveAsTheStudio(app);
    printLine(QStringLiteral("exit=%1").arg(status));
    return status;
}

int quitThenSignal(QApplication &app)
{
    storeRecording(QStringLiteral("pulseaudio:"), QDir::current().filePath(QStringLiteral("quit-signal.wav")));
    MainWindow *w = studioWindow();
    const BufferCount count(w->recorder());
    part<QAction>(*w, "actionRecord")->trigger();
    if (!waitFor([&] { return count.buffers >= 20; }, 30000)) {
        printLine(QStringLiteral("flowing=false"));
        return 5;
    }
    QTimer::singleShot(0, w, [w] {
        part<QAction>(*w, "actionExit")->trigger();
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(::getpid(), SIGTERM);
        }).detach();
    });
    const int status = leaveAsTheStudio(app);
    printLine(QStringLiteral("exit=%1").arg(status));
    return status;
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
    else if (mode == QLatin1String("stall-stop-record"))
        rc = stallStopRecord(app, app.arguments().value(2), app.arguments().value(3).toInt());
    else if (mode == QLatin1String("quit-then-signal"))
        rc = quitThenSignal(app);
    std::_Exit(rc);
}
