#pragma once

#include <QtCore/qtestsupport_core.h>

#include <functional>

namespace testsupport {

// Runs the event loop until `done` holds or `timeoutMs` has passed; gives
// whether it holds. Qt's own loop: it looks at `done` between passes, so a
// stream of events never keeps it from noticing.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// Lets every event already posted (a language change, a layout request, a
// deferred delete) reach its receiver, without waiting for anything else.
inline void deliverPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testsupport
