#pragma once
// A test of one main window: the test builds it, and reaches its parts by
// object name.

#include <gtest/gtest.h>

#include <memory>

#include "app/mainwindow.h"
#include "tests/support/dialog_driver.h"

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
