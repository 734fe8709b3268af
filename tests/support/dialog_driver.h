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

// Polls `find` every 10 ms from whatever event loop runs (nested ones
// included) and calls `found` once with the first widget it gives. Polling
// stops when one is found, after `timeoutMs` (then `expired` runs), or when
// this goes.
template <typename T>
class WhenFound
{
public:
    WhenFound(std::function<T *()> find, std::function<void(T *)> found, int timeoutMs,
              std::function<void()> expired = {})
        : m_find(std::move(find))
        , m_found(std::move(found))
        , m_expired(std::move(expired))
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
        if (T *t = m_find()) {
            m_poll.stop();
            m_seen = true;
            m_found(t);
            return;
        }
        if (m_clock.elapsed() > m_timeoutMs) {
            m_poll.stop();
            if (m_expired)
                m_expired();
        }
    }

    std::function<T *()> m_find;
    std::function<void(T *)> m_found;
    std::function<void()> m_expired;
    int m_timeoutMs;
    QTimer m_poll;
    QElapsedTimer m_clock;
    bool m_seen = false;
};

// Calls `found` with the first visible top-level widget of type T as soon as
// one appears. Polling stops when it is found, after `timeoutMs`, or when
// this goes.
template <typename T>
class WhenShown : public WhenFound<T>
{
public:
    explicit WhenShown(std::function<void(T *)> found, int timeoutMs = 20000)
        : WhenFound<T>(&WhenShown::shown, std::move(found), timeoutMs)
    {
    }

private:
    static T *shown()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        }
        return nullptr;
    }
};

// Calls `act` with the active modal dialog or pop-up of type T as soon as it
// shows. If none shows within the timeout, the active modal dialog and pop-up
// are closed, so a failing test fails instead of hanging.
template <typename T>
class WhenActive : public WhenFound<T>
{
public:
    explicit WhenActive(std::function<void(T *)> act, int timeoutMs = 20000)
        : WhenFound<T>(&WhenActive::active, std::move(act), timeoutMs, &WhenActive::closeAll)
    {
    }

private:
    static T *active()
    {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible())
            return w;
        if (auto *w = qobject_cast<T *>(QApplication::activePopupWidget()); w && w->isVisible())
            return w;
        return nullptr;
    }

    static void closeAll()
    {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
        if (QWidget *p = QApplication::activePopupWidget())
            p->close();
    }
};
