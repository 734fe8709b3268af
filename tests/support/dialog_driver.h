#pragma once
// Drives modal dialogs, message boxes and pop-up menus from inside their own
// event loops, as a user would answer them.
//
// Every driver has a bound. A dialog that never shows, or that is still
// open after it was answered, fails the test with a message naming it, and
// the driver closes it so the code under test returns and the test goes on:
// a test that misses its bound fails, it never hangs.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "tests/support/waitfor.h"

namespace testsupport {

// How long a dialog may take to show, and to go once it was answered. Far
// above what a run on a machine busy on every core needs (a file dialog
// under the sanitizers shows within a few seconds there), far below the
// test program's own bound.
constexpr int kDialogShowsWithinMs = 60000;
constexpr int kDialogGoesWithinMs = 30000;

// The widget as a failure message names it: its class, then its title, or
// its entries for a menu, or its object name.
inline std::string describe(const QWidget *w)
{
    if (!w)
        return "no widget";
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (auto *menu = qobject_cast<const QMenu *>(w); menu && menu->title().isEmpty()) {
        QStringList entries;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                entries << a->text();
        text += QStringLiteral(" [%1]").arg(entries.join(QStringLiteral(", ")));
    } else if (!w->windowTitle().isEmpty()) {
        text += QStringLiteral(" \"%1\"").arg(w->windowTitle());
    } else if (auto *menu = qobject_cast<const QMenu *>(w)) {
        text += QStringLiteral(" \"%1\"").arg(menu->title());
    } else if (!w->objectName().isEmpty()) {
        text += QStringLiteral(" (%1)").arg(w->objectName());
    }
    return text.toStdString();
}

// Closes the innermost pop-up or modal widget: a dialog is rejected, so its
// exec() returns, anything else is closed. Gives what it closed, or null.
inline QWidget *closeInnermost()
{
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return popup;
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
        else
            modal->close();
        return modal;
    }
    return nullptr;
}

} // namespace testsupport

// The child of `parent` with object name `name`; a missing one fails the
// test and gives nullptr.
template <typename T>
T *part(const QObject &parent, const char *name)
{
    T *t = parent.findChild<T *>(QLatin1String(name));
    EXPECT_NE(t, nullptr) << name;
    return t;
}

// Runs `action` once `dialog`'s exec() loop runs, and returns exec()'s
// result. A dialog still open after `timeoutMs` fails the test and is
// rejected, with every other dialog still open.
inline int execDriven(QDialog &dialog, const std::function<void()> &action,
                      int timeoutMs = testsupport::kDialogGoesWithinMs)
{
    QStringList closed;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&closed] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
                closed << QString::fromStdString(testsupport::describe(d));
                d->reject();
            }
        }
    });
    watchdog.start(timeoutMs);
    QTimer::singleShot(0, &dialog, action);
    const int result = dialog.exec();
    if (!closed.isEmpty())
        ADD_FAILURE() << closed.join(QStringLiteral(", ")).toStdString() << " still open after " << timeoutMs
                      << " ms: closed";
    return result;
}

// Polls `find` every 10 ms from whatever event loop runs (nested ones
// included) and calls `answer` once with the first widget it gives.
// - Nothing found within `showsWithinMs`: the test fails naming `what`, and
//   the innermost modal widget or pop-up, whatever it is, is closed; one of
//   the awaited kind that shows later still is closed at once.
// - The widget answered but still open `goesWithinMs` later: the test fails
//   naming it, and it is closed (with whatever it opened above itself).
// Polling ends once the answered widget has gone, or when this goes.
template <typename T>
class WhenFound
{
public:
    WhenFound(std::function<T *()> find, std::function<void(T *)> answer, const char *what,
              int showsWithinMs = testsupport::kDialogShowsWithinMs,
              int goesWithinMs = testsupport::kDialogGoesWithinMs)
        : m_find(std::move(find))
        , m_answer(std::move(answer))
        , m_what(what)
        , m_showsWithinMs(showsWithinMs)
        , m_goesWithinMs(goesWithinMs)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_clock.start();
        m_poll.start(10);
    }
    WhenFound(const WhenFound &) = delete;
    WhenFound &operator=(const WhenFound &) = delete;

    // The awaited widget showed and was answered.
    bool seen() const { return m_seen; }

private:
    enum class State { Waiting, Answered, Late, Done };

    void poll()
    {
        if (m_inAnswer)
            return; // an answer that runs an event loop of its own
        switch (m_state) {
        case State::Waiting:
            if (T *t = m_find()) {
                m_seen = true;
                m_target = t;
                m_inAnswer = true;
                m_answer(t);
                m_inAnswer = false;
                m_state = State::Answered;
                m_clock.restart();
            } else if (m_clock.elapsed() > m_showsWithinMs) {
                QWidget *closed = testsupport::closeInnermost();
                ADD_FAILURE() << "no " << m_what << " showed within " << m_showsWithinMs << " ms"
                              << (closed ? "; closed " + testsupport::describe(closed) + " instead" : "");
                m_state = State::Late;
            }
            return;
        case State::Answered:
            if (!m_target || !m_target->isVisible()) {
                m_state = State::Done;
                m_poll.stop();
            } else if (m_clock.elapsed() > m_goesWithinMs) {
                if (!m_reported) {
                    ADD_FAILURE() << testsupport::describe(m_target) << " was still open " << m_goesWithinMs
                                  << " ms after it was answered: closed";
                    m_reported = true;
                }
                // Whatever it opened above itself goes first.
                testsupport::closeInnermost();
            }
            return;
        case State::Late:
            if (T *t = m_find()) {
                ADD_FAILURE() << testsupport::describe(t) << " showed after its bound: closed";
                if (auto *d = qobject_cast<QDialog *>(t))
                    d->reject();
                else
                    t->close();
            }
            return;
        case State::Done:
            return;
        }
    }

    std::function<T *()> m_find;
    std::function<void(T *)> m_answer;
    const char *m_what;
    int m_showsWithinMs;
    int m_goesWithinMs;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QPointer<T> m_target;
    State m_state = State::Waiting;
    bool m_seen = false;
    bool m_inAnswer = false;
    bool m_reported = false;
};

namespace testsupport {

// The first visible top-level widget of type T.
template <typename T>
T *shownTopLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

// The active modal dialog or pop-up, when it is of type T.
template <typename T>
T *activeModalOrPopup()
{
    if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible())
        return w;
    if (auto *w = qobject_cast<T *>(QApplication::activePopupWidget()); w && w->isVisible())
        return w;
    return nullptr;
}

// The active modal widget, of whatever kind.
inline QWidget *activeModal()
{
    QWidget *w = QApplication::activeModalWidget();
    return w && w->isVisible() ? w : nullptr;
}

// A WhenFound that looks with `find`.
template <typename T, T *(*find)()>
class DialogDriver : public WhenFound<T>
{
public:
    explicit DialogDriver(std::function<void(T *)> answer, int showsWithinMs = kDialogShowsWithinMs,
                          int goesWithinMs = kDialogGoesWithinMs)
        : WhenFound<T>(find, std::move(answer),
                       std::is_same<T, QWidget>::value ? "modal widget" : T::staticMetaObject.className(),
                       showsWithinMs, goesWithinMs)
    {
    }
};

} // namespace testsupport

// Answers the first visible top-level widget of type T.
template <typename T>
using WhenShown = testsupport::DialogDriver<T, &testsupport::shownTopLevel<T>>;

// Answers the active modal dialog or pop-up of type T.
template <typename T>
using WhenActive = testsupport::DialogDriver<T, &testsupport::activeModalOrPopup<T>>;

// Answers the first modal widget, of whatever kind, that becomes active.
using WhenModal = testsupport::DialogDriver<QWidget, &testsupport::activeModal>;

// Closes every pop-up and dialog still open `ms` after it was made, and
// fails the test if it had to: a bound on a whole step that opens several.
class DialogWatchdog
{
public:
    explicit DialogWatchdog(int ms) : m_ms(ms)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *p = QApplication::activePopupWidget()) {
                m_closed << QString::fromStdString(testsupport::describe(p));
                p->close();
            }
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
                    m_closed << QString::fromStdString(testsupport::describe(d));
                    d->reject();
                }
            }
        });
        m_timer.start(ms);
    }
    ~DialogWatchdog()
    {
        EXPECT_TRUE(m_closed.isEmpty()) << m_closed.join(QStringLiteral(", ")).toStdString() << " still open after "
                                        << m_ms << " ms: closed";
    }
    DialogWatchdog(const DialogWatchdog &) = delete;
    DialogWatchdog &operator=(const DialogWatchdog &) = delete;

private:
    QTimer m_timer;
    int m_ms;
    QStringList m_closed;
};

// Chooses the entry with the given text as the user would (active entry,
// Return), or dismisses the menu (Escape) when `text` is empty. A missing
// entry fails the test and closes the menu.
inline void chooseInMenu(QMenu *menu, const QString &text)
{
    if (text.isEmpty()) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return;
    }
    for (QAction *a : menu->actions()) {
        if (a->text() == text) {
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    }
    ADD_FAILURE() << "no entry \"" << text.toStdString() << "\" in " << testsupport::describe(menu);
    menu->close();
}

// Answers a file dialog with `path` through the dialog's own accept path.
// selectFile() leaves the name field alone while the field has the focus,
// which it takes when the dialog activates, and accepting a folder enters
// it and leaves the dialog open; so the name is typed into the field and
// the dialog accepted only once it reports that very file as selected. A
// dialog that does not, within the bound, fails the test and is rejected.
inline bool answerFileDialog(QFileDialog *dialog, const QString &path,
                             int withinMs = testsupport::kDialogGoesWithinMs)
{
    const QFileInfo target(path);
    const QString folder = QDir(target.absolutePath()).canonicalPath();
    dialog->setDirectory(target.absolutePath());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name) {
        ADD_FAILURE() << testsupport::describe(dialog) << " has no name field: rejected";
        dialog->reject();
        return false;
    }
    const auto chosen = [&] {
        if (name->text() != target.fileName())
            name->setText(target.fileName());
        const QStringList files = dialog->selectedFiles();
        return files.size() == 1 && QFileInfo(files[0]).fileName() == target.fileName()
            && QDir(QFileInfo(files[0]).absolutePath()).canonicalPath() == folder;
    };
    if (!testsupport::waitFor(chosen, withinMs)) {
        ADD_FAILURE() << testsupport::describe(dialog) << " selected \""
                      << dialog->selectedFiles().join(QStringLiteral("\", \"")).toStdString() << "\", not \""
                      << path.toStdString() << "\", after " << withinMs << " ms: rejected";
        dialog->reject();
        return false;
    }
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it as protected
    return true;
}
