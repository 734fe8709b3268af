// A second process for the settings tests. It inherits the parent's store
// location and ends with _Exit, skipping every destructor that runs at a
// normal end, so only what was already written to disk survives.
//
//   store_helper write-sync KEY VALUE     long-lived handle, synced, never freed
//   store_helper write-release KEY VALUE  handle freed after the write
//   store_helper open                     a handle on a new store, never freed
//   store_helper read KEY                 prints the stored value, or <absent>
//   store_helper recorder-dialog          builds the recorder dialog on the real
//                                         back end, presses Restore and Save,
//                                         prints what it listed and stored
#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QTimer>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

#include "settings/recordersettingsdialog.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

namespace {

void printLine(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int recorderDialog()
{
    auto *dialog = new RecorderSettingsDialog(nullptr);
    const auto count = [dialog](const char *name) {
        return dialog->findChild<QComboBox *>(QLatin1String(name))->count();
    };
    printLine(QStringLiteral("devices=%1").arg(count("deviceComboBox")));
    printLine(QStringLiteral("codecs=%1").arg(count("codecComboBox")));
    printLine(QStringLiteral("containers=%1").arg(count("containerComboBox")));
    printLine(QStringLiteral("rates=%1").arg(count("sampleRateComboBox")));
    dialog->findChild<QPushButton *>(QStringLiteral("restoreButton"))->click();
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
    });
    printLine(QStringLiteral("result=%1").arg(dialog->exec()));
    delete dialog;
    SettingsManager manager;
    const auto stored = [&manager](const char *key) {
        return manager.settings()->value(QLatin1String(key), QStringLiteral("<absent>")).toString();
    };
    printLine(QStringLiteral("device=") + stored(SettingsKeys::RecorderDevice));
    printLine(QStringLiteral("codec=") + stored(SettingsKeys::RecorderCodec));
    printLine(QStringLiteral("container=") + stored(SettingsKeys::RecorderContainer));
    printLine(QStringLiteral("samplerate=") + stored(SettingsKeys::RecorderSampleRate));
    printLine(QStringLiteral("folder=") + stored(SettingsKeys::RecorderFolder));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    int rc = 2;
    if (mode == QLatin1String("write-sync") && args.size() == 3) {
        auto *manager = new SettingsManager; // long-lived: never freed
        manager->settings()->setValue(args[1], args[2]);
        manager->sync();
        rc = 0;
    } else if (mode == QLatin1String("write-release") && args.size() == 3) {
        auto *manager = new SettingsManager;
        manager->settings()->setValue(args[1], args[2]);
        delete manager;
        rc = 0;
    } else if (mode == QLatin1String("open")) {
        new SettingsManager; // long-lived: never freed
        rc = 0;
    } else if (mode == QLatin1String("recorder-dialog")) {
        rc = recorderDialog();
    } else if (mode == QLatin1String("read") && args.size() == 2) {
        SettingsManager manager;
        printLine(manager.settings()->value(args[1], QStringLiteral("<absent>")).toString());
        rc = 0;
    }
    std::_Exit(rc);
}
