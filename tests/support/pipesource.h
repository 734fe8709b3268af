#pragma once
// An input that stalls and wakes when a test says: a pipe source of the run's
// sound server, fed through its FIFO. It delivers what is written into the
// FIFO and nothing while nobody writes, and a capture that reads from it
// blocks inside the back end meanwhile.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QtEndian>
#include <QtMath>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// A pipe source of the run's server while this lives, 8 kHz mono.
class PipeSource
{
public:
    PipeSource(const QString &prefix, const QString &fifo)
        : m_name(QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid()))
    {
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-pipe-source", "source_name=" + m_name, "file=" + fifo,
                              "format=s16le", "rate=8000", "channels=1"});
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            m_module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
    }
    ~PipeSource()
    {
        if (!m_module.isEmpty())
            QProcess::execute("pactl", {"unload-module", m_module});
    }
    PipeSource(const PipeSource &) = delete;
    PipeSource &operator=(const PipeSource &) = delete;

    bool loaded() const { return !m_module.isEmpty(); }
    // The environment of a process that records from this source.
    QProcessEnvironment inputOf(QProcessEnvironment env) const
    {
        env.insert("PULSE_SOURCE", m_name);
        return env;
    }

private:
    QString m_name;
    QString m_module;
};

// Feeds a pipe source's FIFO 50 ms of a 500 Hz tone every 50 ms from a
// thread of its own, so the source stalls and wakes on this feeder's clock
// whatever the thread that records is doing (blocked, even).
class FifoFeeder
{
public:
    explicit FifoFeeder(const QString &fifo)
    {
        // The source holds the FIFO open for reading and writing: this never
        // blocks.
        m_fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
        if (m_fd >= 0)
            m_thread = std::thread([this] { run(); });
    }
    ~FifoFeeder()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FifoFeeder(const FifoFeeder &) = delete;
    FifoFeeder &operator=(const FifoFeeder &) = delete;

    bool opened() const { return m_fd >= 0; }
    // Feeds from now on, or stalls.
    void feed(bool on)
    {
        m_wakeFromMs = m_wakeUntilMs = -1;
        m_feeding = on;
    }
    // Stalls now and wakes `afterMs` from now for `forMs`, on this feeder's
    // own thread.
    void wakeLater(int afterMs, int forMs)
    {
        const qint64 now = nowMs();
        m_feeding = false;
        m_wakeUntilMs = now + afterMs + forMs;
        m_wakeFromMs = now + afterMs;
    }
    // The wake asked for has begun, and has ended.
    bool woken() const { return m_wakeFromMs >= 0 && nowMs() >= m_wakeFromMs; }
    bool wakeOver() const { return m_wakeUntilMs >= 0 && nowMs() >= m_wakeUntilMs; }

private:
    static qint64 nowMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void run()
    {
        QByteArray piece(400 * 2, '\0'); // 50 ms at 8 kHz
        qint64 n = 0;
        while (!m_quit) {
            const qint64 now = nowMs();
            if (m_feeding || (m_wakeFromMs >= 0 && now >= m_wakeFromMs && now < m_wakeUntilMs)) {
                for (int i = 0; i < 400; ++i, ++n)
                    qToLittleEndian<qint16>(qint16(8000 * qSin(2 * M_PI * 500 * n / 8000.0)), piece.data() + 2 * i);
                (void)!::write(m_fd, piece.constData(), size_t(piece.size()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_feeding{false};
    std::atomic<qint64> m_wakeFromMs{-1};
    std::atomic<qint64> m_wakeUntilMs{-1};
    std::thread m_thread;
};

} // namespace testsupport
