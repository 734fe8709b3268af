#pragma once
// A test of one main window: the test builds it, and reaches its parts by
// object name.

#include <gtest/gtest.h>

#include <memory>

#include "app/mainwindow.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/process.h"

class WindowFixture : public ::testing::Test
{
public:
    // The window's child `name` of type T; a missing one fails the test.
    template <typename T>
    T *part(const char *name)
    {
        return ::part<T>(*window, name);
    }

    std::unique_ptr<MainWindow> window;
};

#ifdef QUELVO_WINDOW_HELPER
// What the window helper (tests/app/window_helper.cpp) prints in `mode`; it
// shares this program's store and folder. One that fails fails the test.
inline QString runWindowHelper(const QString &mode,
                               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    const testsupport::ProgramRun run = testsupport::runProgram(QStringLiteral(QUELVO_WINDOW_HELPER), {mode}, env);
    EXPECT_EQ(run.exitCode, 0) << mode.toStdString() << ": " << run.err.toStdString();
    return run.out;
}
#endif
