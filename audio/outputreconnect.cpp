#include "audio/outputreconnect.h"

#include "audio/soundserver.h"
#include "audio/steadyclock.h"

#include <QAbstractEventDispatcher>
#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

// Qt's hook table (qhooks_p.h): every QObject made and destroyed is told to
// the functions in slots 3 and 4. It is how debugging tools find objects
// that nobody holds a pointer to, like Qt's PulseAudio engine.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

enum HookIndex { HookDataSize = 1, QtVersion = 2, AddQObject = 3, RemoveQObject = 4 };
using ObjectHook = void (*)(QObject *);

const char kEngineClass[] = "QPulseAudioEngine";
// Qt's attempt after a loss is a single-shot timer of the engine's thread.
const char kRetryTimerClass[] = "QSingleShotTimer";
// Where that timer cannot be told apart, its attempt is judged by the
// clock, and it may run late on a busy event loop.
constexpr qint64 kRetryMarginMs = 1500;

// The objects made since start-up, until the engine has been found: the
// engine is made with the first use of Qt's audio devices, which the first
// player makes.
std::mutex g_lock;
std::vector<QObject *> *g_made = nullptr;
ObjectHook g_previousAdd = nullptr;
ObjectHook g_previousRemove = nullptr;
bool g_hooked = false;
std::thread::id g_guiThread;

void objectMade(QObject *object)
{
    // Only the GUI thread's: those are whole whenever the GUI thread looks.
    if (std::this_thread::get_id() == g_guiThread) {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_made)
            g_made->push_back(object);
    }
    if (g_previousAdd)
        g_previousAdd(object);
}

void objectGone(QObject *object)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_made)
            g_made->erase(std::remove(g_made->begin(), g_made->end(), object), g_made->end());
    }
    if (g_previousRemove)
        g_previousRemove(object);
}

const bool kHookInstalled = [] {
    // Only a table laid out as Qt 5's, with both slots free or chained.
    if (qtHookData[QtVersion] < 0x050000 || qtHookData[QtVersion] >= 0x060000 || qtHookData[HookDataSize] <= RemoveQObject)
        return false;
    g_guiThread = std::this_thread::get_id();
    g_made = new std::vector<QObject *>;
    g_previousAdd = reinterpret_cast<ObjectHook>(qtHookData[AddQObject]);
    g_previousRemove = reinterpret_cast<ObjectHook>(qtHookData[RemoveQObject]);
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&objectMade);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&objectGone);
    g_hooked = true;
    return true;
}();

// The name Qt's engine gives its connection: how the server lists it.
QByteArray engineClientName()
{
    return "QtPulseAudio:" + QByteArray::number(QCoreApplication::applicationPid());
}

// Watches the engine's losses and Qt's attempt after each; lives in the
// GUI thread with it.
class EngineWatch : public QObject
{
    Q_OBJECT
public:
    explicit EngineWatch(QObject *engine) : engine(engine) {}

    // False when the engine tells no losses: its attempts could not be
    // known, so it must not be asked to connect.
    bool watchLosses()
    {
        return bool(connect(engine, SIGNAL(contextFailed()), this, SLOT(lost()), Qt::DirectConnection));
    }

    // Qt's own attempt after the last loss has not run yet.
    bool retryPending()
    {
        findRetry();
        if (m_retryKnown)
            return !m_retry.isNull();
        return m_lostAtMs >= 0 && steadyMs() - m_lostAtMs < kEngineRetryMs + kRetryMarginMs;
    }

    QPointer<QObject> engine;

private slots:
    // Runs inside the engine's loss, before it sets its attempt: the
    // dispatcher's children now are those that are not the attempt.
    void lost()
    {
        m_lostAtMs = steadyMs();
        m_retry = nullptr;
        m_retryKnown = false;
        m_before.clear();
        if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(thread()))
            for (QObject *child : d->children())
                m_before << child;
        m_looking = true;
        QMetaObject::invokeMethod(this, "findRetry", Qt::QueuedConnection);
    }

    // After the loss: the one new single-shot timer of Qt's retry interval.
    // It goes once it has fired, which is when the attempt has run.
    void findRetry()
    {
        if (!m_looking)
            return;
        m_looking = false;
        QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(thread());
        if (!d)
            return;
        for (QObject *child : d->children()) {
            if (qstrcmp(child->metaObject()->className(), kRetryTimerClass) != 0
                || std::find(m_before.cbegin(), m_before.cend(), child) != m_before.cend())
                continue;
            for (const QAbstractEventDispatcher::TimerInfo &t : d->registeredTimers(child)) {
                if (t.interval == kEngineRetryMs) {
                    m_retry = child;
                    m_retryKnown = true;
                    return;
                }
            }
        }
    }

private:
    qint64 m_lostAtMs = -1;
    QVector<QPointer<QObject>> m_before;
    QPointer<QObject> m_retry;
    bool m_retryKnown = false;
    bool m_looking = false;
};

EngineWatch *engineWatch()
{
    static EngineWatch *watch = nullptr;
    static bool looked = false;
    if (looked)
        return watch;
    // The engine comes with the first use of Qt's audio devices.
    QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    looked = true;
    Q_UNUSED(kHookInstalled);
    if (!g_hooked)
        return nullptr;
    QObject *engine = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (QObject *o : *g_made) {
            if (qstrcmp(o->metaObject()->className(), kEngineClass) == 0) {
                engine = o;
                break;
            }
        }
        // Found or not, nothing more is watched. Hooks set over ours stay,
        // and ours then only hand on.
        if (qtHookData[AddQObject] == reinterpret_cast<quintptr>(&objectMade)
            && qtHookData[RemoveQObject] == reinterpret_cast<quintptr>(&objectGone)) {
            qtHookData[AddQObject] = reinterpret_cast<quintptr>(g_previousAdd);
            qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(g_previousRemove);
        }
        delete g_made;
        g_made = nullptr;
    }
    if (!engine || engine->metaObject()->indexOfMethod("prepare()") < 0)
        return nullptr;
    watch = new EngineWatch(engine);
    if (!watch->watchLosses()) {
        delete watch;
        watch = nullptr;
    }
    return watch;
}

} // namespace

void watchOutputServer()
{
    engineWatch();
}

OutputReconnect reconnectOutputServer()
{
    EngineWatch *watch = engineWatch();
    if (!watch || !watch->engine)
        return OutputReconnect::Impossible;
    // A loss the engine has been told of but has not handled yet is handled
    // now: it lets go of that connection and sets its own attempt.
    QCoreApplication::sendPostedEvents(watch->engine, QEvent::MetaCall);
    if (!watch->engine)
        return OutputReconnect::Impossible;
    const QByteArray name = engineClientName();
    const SoundServerSurvey server = surveySoundServer(name);
    if (!server.answers)
        return OutputReconnect::ServerAway;
    // The engine's connection is left as it is: a sink that comes later
    // reaches it by itself, and a reconnect cannot bring one.
    if (server.outputDevices == 0)
        return OutputReconnect::NoOutputDevice;
    if (server.clientsNamed > 0)
        return OutputReconnect::Connected;
    // Two attempts at once would leave one connection running unowned.
    if (watch->retryPending())
        return OutputReconnect::Pending;
    // What Qt's engine does at its first use and in its own attempt; it
    // ends connected, or without a connection and telling nobody.
    QMetaObject::invokeMethod(watch->engine, "prepare", Qt::DirectConnection);
    return surveySoundServer(name).clientsNamed > 0 ? OutputReconnect::Reconnected : OutputReconnect::ServerAway;
}

#include "outputreconnect.moc"
