// The witness tells a call that ran the event loop, in any of its forms,
// from one that did not, whatever time either took.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/loopwitness.h"

namespace {

using testsupport::EventLoopWitness;
using testsupport::runsNoEventLoop;

TEST(EventLoopWitness, TellsCallsThatRunTheEventLoop)
{
    struct Case {
        const char *name;
        std::function<void()> call;
        bool runsLoop;
    } cases[] = {
        {"nothing", [] {}, false},
        {"a blocking sleep", [] { QThread::msleep(20); }, false},
        {"a timer started, not run", [] { QTimer::singleShot(0, [] {}); }, false},
        {"processEvents", [] { QCoreApplication::processEvents(); }, true},
        {"sendPostedEvents", [] { QCoreApplication::sendPostedEvents(); }, true},
        {"a nested loop",
         [] {
             QEventLoop loop;
             QTimer::singleShot(0, &loop, &QEventLoop::quit);
             loop.exec();
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runsNoEventLoop(c.call), !c.runsLoop);
    }
}

TEST(EventLoopWitness, ArmingAgainForgetsWhatWentBefore)
{
    EventLoopWitness witness;
    QCoreApplication::processEvents();
    ASSERT_TRUE(witness.loopRan());
    witness.arm();
    EXPECT_FALSE(witness.loopRan());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(witness.loopRan());
}

TEST(EventLoopWitness, AGoneWitnessLeavesNothingQueued)
{
    {
        EventLoopWitness witness;
    }
    // Its queued call went with it: nothing runs on a dead witness here.
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
