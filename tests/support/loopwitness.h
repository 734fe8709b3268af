#pragma once
// Whether code ran the event loop. Code that must never wait (a stop path,
// a destructor, leaving the program) is checked by order this way rather
// than by the milliseconds it took, which say more about the machine than
// about the code: a call queued before it must still be waiting after it.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <utility>

namespace testsupport {

// From its construction on, tells whether the event loop has delivered
// what was posted before: a nested loop, processEvents, sendPostedEvents.
class EventLoopWitness
{
public:
    EventLoopWitness() { arm(); }
    EventLoopWitness(const EventLoopWitness &) = delete;
    EventLoopWitness &operator=(const EventLoopWitness &) = delete;

    // Starts again from now.
    void arm()
    {
        m_ran = false;
        QMetaObject::invokeMethod(&m_target, [this] { m_ran = true; }, Qt::QueuedConnection);
    }
    bool loopRan() const { return m_ran; }

private:
    // Its queued calls go with it.
    QObject m_target;
    bool m_ran = false;
};

// Runs `call`; true when it returned without running the event loop.
template <typename Call>
bool runsNoEventLoop(Call &&call)
{
    EventLoopWitness witness;
    std::forward<Call>(call)();
    return !witness.loopRan();
}

} // namespace testsupport
