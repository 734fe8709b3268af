#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QProcess>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

// Drives modal dialogs from inside their own event loops.

// The child widget of `dialog` with object name `name`; a missing one fails
// the test and gives nullptr.
template <typename T>
T *part(QWidget &dialog, const char *name)
{
    T *w = dialog.findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Runs `action` once `dialog`'s exec() loop runs, and returns exec()'s
// result. A watchdog rejects every open dialog after `timeoutMs`, so a test
// that fails to close one fails instead of hanging.
inline int execDriven(QDialog &dialog, const std::function<void()> &action, int timeoutMs = 30000)
{
    bool fired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&fired] {
        fired = true;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
        }
    });
    watchdog.start(timeoutMs);
    QTimer::singleShot(0, &dialog, action);
    const int result = dialog.exec();
    if (fired)
        ADD_FAILURE() << "a dialog was still open after " << timeoutMs << " ms";
    return result;
}

// Calls `found` with the first visible top-level widget of type T as soon as
// one appears (polled from whatever event loop runs, nested ones included).
// Polling stops when it is found, after `timeoutMs`, or when this goes.
template <typename T>
class WhenShown
{
public:
    explicit WhenShown(std::function<void(T *)> found, int timeoutMs = 20000)
        : m_found(std::move(found))
        , m_timeoutMs(timeoutMs)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_clock.start();
        m_poll.start(10);
    }

    bool seen() const { return m_seen; }

private:
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                m_poll.stop();
                m_seen = true;
                m_found(t);
                return;
            }
        }
        if (m_clock.elapsed() > m_timeoutMs)
            m_poll.stop();
    }

    std::function<void(T *)> m_found;
    int m_timeoutMs;
    QTimer m_poll;
    QElapsedTimer m_clock;
    bool m_seen = false;
};
