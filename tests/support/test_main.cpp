#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#ifdef QUELVO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Ends the program, naming the test, when one test runs past its bound:
// a test stuck where no event loop runs (a blocking call, a deadlock)
// fails instead of waiting for whoever runs it to give up. Event loops
// have bounds of their own (see dialog_driver.h, waitfor.h).
class TestBound : public ::testing::EmptyTestEventListener
{
public:
    explicit TestBound(int seconds) : m_bound(seconds), m_thread([this] { watch(); }) {}
    ~TestBound() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void OnTestStart(const ::testing::TestInfo &info) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = std::string(info.test_suite_name()) + "." + info.name();
        m_started = std::chrono::steady_clock::now();
        m_running = true;
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            m_wake.wait_for(lock, std::chrono::seconds(1));
            if (m_running && std::chrono::steady_clock::now() - m_started > m_bound) {
                std::fprintf(stderr, "\n%s still runs after %d s, its bound: the program ends here.\n",
                             m_name.c_str(), int(m_bound.count()));
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    const std::chrono::seconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_running = false;
    std::string m_name;
    std::chrono::steady_clock::time_point m_started;
    std::thread m_thread;
};

} // namespace

// The defaults that the sanitizers read before main; the environment's
// options still come first.
extern "C" {
#ifdef QUELVO_LSAN_OPTIONS
const char *__lsan_default_options()
{
    return QUELVO_LSAN_OPTIONS;
}
#endif
const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1";
}
const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
}

namespace {

// The number of threads the program has now, or -1 when it cannot tell.
int threadCount()
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int n = 0;
    while (const dirent *e = ::readdir(tasks))
        n += e->d_name[0] != '.';
    ::closedir(tasks);
    return n;
}

// Waits, at most `boundMs`, until no thread of the program has started or
// ended for `quietMs`. The audio back end's worker threads wind down on
// their own after the last test that used them; the leak check stops every
// thread of the program to read its stack, and a thread caught halfway
// through its end once crashed the checker itself.
void letThreadsSettle(int quietMs, int boundMs)
{
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(boundMs);
    int last = threadCount();
    auto quietSince = steady_clock::now();
    while (steady_clock::now() < until && steady_clock::now() - quietSince < milliseconds(quietMs)) {
        std::this_thread::sleep_for(milliseconds(20));
        const int now = threadCount();
        if (now != last) {
            last = now;
            quietSince = steady_clock::now();
        }
    }
}

bool makeFolder(const QString &path, bool ownerOnly = false)
{
    if (!QDir().mkpath(path))
        return false;
    return !ownerOnly || QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int runTests(int argc, char **argv)
{
    // Every program gets folders of its own, under scripts/test as in a
    // bare ctest or a run by hand: the user's home, settings, caches and
    // sound server are never touched, and programs run side by side. Paths
    // are resolved on first use, so the environment is set before the
    // application object exists.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quelvo-test-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder in %s\n", qPrintable(QDir::tempPath()));
        return 2;
    }
    struct Folder {
        const char *variable;
        const char *name;
        bool ownerOnly;
    };
    // The runtime folder must be the owner's alone, or Qt refuses it.
    const Folder folders[] = {
        {"HOME", "home", false},
        {"XDG_CONFIG_HOME", "config", false},
        {"XDG_CACHE_HOME", "cache", false},
        {"XDG_DATA_HOME", "data", false},
        {"XDG_RUNTIME_DIR", "runtime", true},
    };
    for (const Folder &f : folders) {
        const QString path = root.filePath(QLatin1String(f.name));
        if (!makeFolder(path, f.ownerOnly)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
            return 2;
        }
        qputenv(f.variable, QFile::encodeName(path));
    }
    // A child case that must see its parent's data (the studio's take list)
    // is handed the parent's data folder.
    if (!qEnvironmentVariableIsEmpty("QUELVO_SHARED_DATA_HOME"))
        qputenv("XDG_DATA_HOME", qgetenv("QUELVO_SHARED_DATA_HOME"));
    const QString work = root.filePath(QStringLiteral("work"));
    if (!makeFolder(work)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(work));
        return 2;
    }
    // Sound: scripts/test names its private server in PULSE_SERVER, which
    // clients use whatever the runtime folder. Without it they would look in
    // the new runtime folder, find nothing and start a server of their own
    // there, left running after the program: they are told not to, and the
    // tests that need a server say it is missing.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") && qEnvironmentVariableIsEmpty("PULSE_CLIENTCONFIG")) {
        const QString conf = root.filePath(QStringLiteral("pulse-client.conf"));
        QFile file(conf);
        if (file.open(QIODevice::WriteOnly) && file.write("autospawn = no\n") > 0) {
            file.close();
            qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(conf));
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    int rc = 0;
    {
        TestApplication app(argc, argv);
        if (!QDir::setCurrent(work)) {
            std::fprintf(stderr, "cannot enter %s\n", qPrintable(work));
            return 2;
        }
        ::testing::InitGoogleTest(&argc, argv);
        // A bound for one test, far above the slowest test on a machine busy
        // on every core; QUELVO_TEST_BOUND_S sets another.
        const int bound = qEnvironmentVariableIsSet("QUELVO_TEST_BOUND_S")
            ? qMax(1, qEnvironmentVariableIntValue("QUELVO_TEST_BOUND_S"))
            : 300;
        ::testing::UnitTest::GetInstance()->listeners().Append(new TestBound(bound));
        rc = RUN_ALL_TESTS();
        QDir::setCurrent(QDir::tempPath());
    }
#if defined(__SANITIZE_ADDRESS__)
    // The leak check, once the application is gone and the threads it left
    // are still: everything the tests allocated and never freed is found here
    // as at exit (statics are still alive, so nothing they hold is taken for
    // a leak), and the check at exit is then skipped.
    letThreadsSettle(500, 10000);
    __lsan_do_leak_check();
#endif
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    const int rc = runTests(argc, argv);
    // No static clean-up after the tests (the leak check above has run):
    // Qt's PulseAudio engine drops its server connection there without the
    // lock its own audio thread takes, and libpulse may then abort a
    // program whose tests all passed.
    std::fflush(nullptr);
    std::_Exit(rc);
}
