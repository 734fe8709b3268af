// A second process for the settings tests. It inherits the parent's store
// location and ends with _Exit, skipping every destructor that runs at a
// normal end, so only what was already written to disk survives.
//
//   store_helper write-sync KEY VALUE     long-lived handle, synced, never freed
//   store_helper write-release KEY VALUE  handle freed after the write
//   store_helper open                     a handle on a new store, never freed
//   store_helper read KEY                 prints the stored value, or <absent>
#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

namespace {

void printLine(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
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
    } else if (mode == QLatin1String("read") && args.size() == 2) {
        SettingsManager manager;
        printLine(manager.settings()->value(args[1], QStringLiteral("<absent>")).toString());
        rc = 0;
    }
    std::_Exit(rc);
}
