#pragma once

#include <QDialog>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include "settings/settingskeys.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/printers.h"
#include "tests/support/process.h"
#include "tests/support/store.h"

using testsupport::clearInitialisedStore;
using testsupport::clearStore;
using testsupport::rawStore;

// The helper program's path (see store_helper.cpp).
QString storeHelperPath();

// Runs the helper program; it shares this program's store.
inline testsupport::ProgramRun runStoreHelper(const QStringList &args,
                                              const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    return testsupport::runProgram(storeHelperPath(), args, env);
}

// What another process reads from disk under `key`: "<absent>" when none.
inline QString storedOnDisk(const char *key)
{
    return runStoreHelper({QStringLiteral("read"), QString::fromLatin1(key)}).out.trimmed();
}

// Makes the `edits`, presses Restore, then Close, from inside the dialog's
// own loop: Restore writes and leaves the dialog open, Close rejects it.
inline void restoreThenClose(QDialog &dialog, const std::function<void()> &edits = {})
{
    bool stayedOpen = false;
    const int result = execDriven(dialog, [&] {
        if (edits)
            edits();
        part<QPushButton>(dialog, "restoreButton")->click();
        stayedOpen = dialog.isVisible();
        part<QPushButton>(dialog, "closeButton")->click();
    });
    EXPECT_TRUE(stayedOpen) << "Restore closed the dialog";
    EXPECT_EQ(result, QDialog::Rejected);
}
