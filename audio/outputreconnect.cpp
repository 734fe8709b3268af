#include "audio/outputreconnect.h"

#include "audio/soundserver.h"
#include "audio/steadyclock.h"

#include <QAudioDeviceInfo>
#include <QObject>
#include <QPointer>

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
// Qt's attempt may run late on a busy event loop.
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

// Watches the engine's losses; lives in the GUI thread with it.
class EngineWatch : public QObject
{
    Q_OBJECT
public:
    explicit EngineWatch(QObject *engine) : engine(engine)
    {
        connect(engine, SIGNAL(contextFailed()), this, SLOT(lost()), Qt::DirectConnection);
    }
    QPointer<QObject> engine;
    qint64 lostAtMs = -1;

private slots:
    void lost() { lostAtMs = steadyMs(); }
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
    if (engine && engine->metaObject()->indexOfMethod("prepare()") >= 0)
        watch = new EngineWatch(engine);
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
    // Two attempts at once would leave one connection running unowned.
    if (watch->lostAtMs >= 0 && steadyMs() - watch->lostAtMs < kEngineRetryMs + kRetryMarginMs)
        return OutputReconnect::Pending;
    if (!soundServerReachable())
        return OutputReconnect::ServerAway;
    // What Qt's engine does at its first use and in its own attempt; it
    // ends connected, or lost again (told through contextFailed).
    QMetaObject::invokeMethod(watch->engine, "prepare", Qt::DirectConnection);
    return watch->lostAtMs >= 0 && steadyMs() - watch->lostAtMs < kEngineRetryMs ? OutputReconnect::Pending
                                                                               : OutputReconnect::Reconnected;
}

#include "outputreconnect.moc"
